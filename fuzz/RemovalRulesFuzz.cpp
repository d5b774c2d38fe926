// The text rules of the registry, file and folder removal on texts drawn from
// the characters they care about: cutting a recovery value into its fields
// (with its own delimiter and with one the input chooses), splitting a file
// path into folder and mask, trimming a registry key path. What they give must
// put back together into what they were given, so that no step deletes below a
// folder or key that the recipe did not name.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "core/RemovalRules.h"

namespace {

using namespace purgex;

std::wstring Text(FuzzedDataProvider& input, size_t maxLength) {
    static constexpr wchar_t kAlphabet[] = L"ab\\:|=*.? CD검/\t";
    std::wstring text;
    for (char c : input.ConsumeRandomLengthString(maxLength))
        text += kAlphabet[static_cast<unsigned char>(c) % (sizeof kAlphabet / sizeof kAlphabet[0] - 1)];
    return text;
}

std::wstring Join(const std::vector<std::wstring>& fields, size_t count, std::wstring_view delimiter) {
    std::wstring joined;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) joined += delimiter;
        joined += fields[i];
    }
    return joined;
}

void CheckSplitString(std::wstring_view text, std::wstring_view delimiter) {
    std::vector<std::wstring> fields{L"stale"};
    SplitString(fields, text, delimiter);
    PURGEX_FUZZ_CHECK(!fields.empty());
    if (delimiter.empty()) {
        PURGEX_FUZZ_CHECK(fields.size() == 1 && fields[0] == text);
        return;
    }
    // Each field runs up to the first delimiter after it, so none holds one.
    for (const std::wstring& field : fields) PURGEX_FUZZ_CHECK(field.find(delimiter) == std::wstring::npos);
    if (Join(fields, fields.size(), delimiter) == text) {
        // The fields are the text's own pieces, cut at each delimiter found from
        // the left: the first one in each remainder.
        size_t at = 0;
        for (size_t i = 0; i + 1 < fields.size(); ++i) {
            PURGEX_FUZZ_CHECK(text.find(delimiter, at) == at + fields[i].size());
            at += fields[i].size() + delimiter.size();
        }
        return;
    }
    // Otherwise the text ends in a delimiter's start that no earlier one took:
    // that end is an empty last field, and the fields before it put back
    // together, with a delimiter, leave only that start of the text.
    PURGEX_FUZZ_CHECK(fields.size() >= 2 && fields.back().empty());
    std::wstring before = Join(fields, fields.size() - 1, delimiter);
    PURGEX_FUZZ_CHECK(text.starts_with(before));
    std::wstring_view end = text.substr(before.size());
    PURGEX_FUZZ_CHECK(!end.empty() && end.size() < delimiter.size() && delimiter.starts_with(end));
}

void CheckFolderAndMask(std::wstring_view path) {
    const TFolderAndMask split = SplitFolderAndMask(path);
    const std::wstring& folder = split.Folder;
    PURGEX_FUZZ_CHECK(split.Mask.find_first_of(L"\\:") == std::wstring::npos);
    PURGEX_FUZZ_CHECK(path.ends_with(split.Mask));
    if (folder + split.Mask != path) {
        // The folder's own backslash was dropped: never that of a root or of a
        // doubled backslash.
        PURGEX_FUZZ_CHECK(folder + L"\\" + split.Mask == path);
        PURGEX_FUZZ_CHECK(!folder.empty() && folder.back() != L':' && folder.back() != L'\\');
    } else {
        PURGEX_FUZZ_CHECK(folder.empty() || folder.back() == L'\\' || folder.back() == L':');
    }
    // The listing pattern is the path itself wherever the path names its folder
    // with a backslash: the files listed are those the recipe named.
    const std::wstring pattern = FolderWithBackslash(folder) + split.Mask;
    PURGEX_FUZZ_CHECK(pattern.size() > split.Mask.size() && pattern[pattern.size() - split.Mask.size() - 1] == L'\\');
    const size_t last = path.find_last_of(L"\\:");
    if (last != std::wstring_view::npos && path[last] == L'\\') PURGEX_FUZZ_CHECK(pattern == path);
}

void CheckTrimKeyPath(std::wstring_view keyPath, std::wstring_view subkey) {
    const std::wstring trimmed = TrimKeyPath(keyPath, subkey);
    const std::wstring withSeparator = L"\\" + std::wstring(subkey);
    if (subkey.empty() || (keyPath != subkey && !keyPath.ends_with(withSeparator))) {
        // A key path that does not spell out the subkey is opened as it stands.
        PURGEX_FUZZ_CHECK(trimmed == keyPath);
        return;
    }
    // Cut: what is opened and then deleted below is exactly the key the entry
    // spelled out, cut at a backslash of its own.
    PURGEX_FUZZ_CHECK(trimmed + std::wstring(subkey) == keyPath);
    PURGEX_FUZZ_CHECK(trimmed.empty() || trimmed.back() == L'\\');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::wstring delimiter = Text(input, 4);
    const std::wstring first = Text(input, 64);
    const std::wstring second = Text(input, 64);

    CheckSplitString(first, kRecoveryDelimiter);
    CheckSplitString(first, delimiter);
    if (auto entry = ParseRecoveryEntry(first)) {
        for (const std::wstring* field : {&entry->KeyPath, &entry->ValueName, &entry->Data})
            PURGEX_FUZZ_CHECK(field->find(kRecoveryDelimiter) == std::wstring::npos);
        PURGEX_FUZZ_CHECK(entry->WritesValue == !entry->ValueName.empty());
    }
    CheckFolderAndMask(first);
    CheckTrimKeyPath(first, second);
    CheckTrimKeyPath(first + L"\\" + second, second);
    return 0;
}
