// Placeholder expansion on any text, with a folder lookup that the input
// shapes: folders the system cannot report, a temporary folder that is only its
// backslash, folders that themselves hold placeholders or percent signs. The
// expansion must ask only for folders whose placeholder occurs at its turn, each
// at most once, and give what replacing them one after another, in table order,
// gives; checked against a plain model of those rules.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/FolderPlaceholders.h"
#include "FuzzCheck.h"

namespace {

using namespace purgex;

// What the system says for each folder, chosen by the input.
std::wstring ShapedFolder(int csidl, uint8_t shape) {
    std::wstring folder;
    switch (shape % 6) {
    case 0: folder = L"C:\\F" + std::to_wstring(csidl); break;
    case 1: break;  // the system cannot say
    case 2: folder = L"C:\\%TEMP%\\" + std::to_wstring(csidl); break;
    case 3: folder = L"%"; break;
    case 4: folder = L"D:\\검색\\%PROGRAM_FILES%"; break;
    case 5: folder = L"\\"; break;
    }
    if (csidl == -1 && shape % 2 == 0) folder += L'\\';  // the temporary folder's own backslash
    return folder;
}

// One placeholder's turn in the model: every occurrence replaced, searching on
// after each inserted folder.
std::wstring ModelTurn(std::wstring text, const TFolderPlaceholder& placeholder, std::wstring folder) {
    if (placeholder.Csidl == -1 && !folder.empty()) folder.pop_back();
    if (folder.empty()) return text;
    for (size_t at = text.find(placeholder.Text); at != std::wstring::npos;
         at = text.find(placeholder.Text, at + folder.size()))
        text.replace(at, placeholder.Text.size(), folder);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    std::map<int, std::wstring> folders;
    for (const TFolderPlaceholder& placeholder : kFolderPlaceholders)
        folders[placeholder.Csidl] = ShapedFolder(placeholder.Csidl, input.ConsumeIntegral<uint8_t>());
    // The folders' shapes come from the input's last bytes; the rest is the
    // text, one character per byte, bytes from 0x80 standing for Hangul syllables.
    std::wstring text;
    for (uint8_t byte : input.ConsumeRemainingBytes<uint8_t>())
        text += byte < 0x80 ? static_cast<wchar_t>(byte) : static_cast<wchar_t>(0xAC00 + byte);

    std::vector<int> asked;
    std::wstring expanded = ExpandFolderPlaceholders(text, [&](int csidl) {
        asked.push_back(csidl);
        return folders.at(csidl);
    });
    if (text.find(L'%') == std::wstring::npos) PURGEX_FUZZ_CHECK(expanded == text);

    // The model takes the placeholders in table order, each on the text as the
    // turns before left it, and asks for a folder only when its placeholder
    // occurs then.
    std::wstring model = text;
    size_t next = 0;
    for (const TFolderPlaceholder& placeholder : kFolderPlaceholders) {
        if (model.find(placeholder.Text) == std::wstring::npos) continue;
        PURGEX_FUZZ_CHECK(next < asked.size() && asked[next] == placeholder.Csidl);
        ++next;
        model = ModelTurn(model, placeholder, folders.at(placeholder.Csidl));
    }
    PURGEX_FUZZ_CHECK(next == asked.size());
    PURGEX_FUZZ_CHECK(expanded == model);
    return 0;
}
