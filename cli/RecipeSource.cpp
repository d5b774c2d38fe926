/*
 * Reads a recipe file into memory and, as a separate step, examines recipe bytes for what would
 * keep them from being read as code page 949 text. Reading does not judge the content: an empty
 * file is read successfully, and it is RecipeBytesProblem that rejects it. The examination goes
 * from the whole file to its lines and reports only the first problem it meets.
 */
#include "cli/RecipeSource.h"

#include <windows.h>

#include "common/Encoding.h"
#include "core/RecipeReader.h"
#include "core/TextRules.h"
#include "common/UniqueHandle.h"

namespace purgex {

namespace {

// No recipe is anywhere near this; a larger file is something else.
constexpr unsigned long long kRecipeFileLimit = 64ull << 20;

std::wstring HexByte(unsigned char byte) {
    constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
    // The high four bits pick the first digit and the low four the second: 0xC7 gives 12 and 7, so
    // "0xC7". The unsigned parameter keeps both indexes within 0 to 15.
    return std::wstring(L"0x") + kDigits[byte >> 4] + kDigits[byte & 15];
}

// The first byte of `line` that does not begin a code page 949 character, by
// its offset in the line.
std::optional<size_t> FirstInvalidByte(std::string_view line) {
    size_t at = 0;
    while (at < line.size()) {
        if (static_cast<unsigned char>(line[at]) < 0x80) {
            ++at;
            continue;
        }
        // A byte of 0x80 or above must form a character with the byte after it. At the end of a
        // line there is none: for the bytes 41 B0 the scan passes 41 and returns offset 1.
        if (at + 1 < line.size() && DecodeRecipeText(line.substr(at, 2))) {
            at += 2;
            continue;
        }
        return at;
    }
    // Each character passed on its own; the caller then names the line without a byte.
    return std::nullopt;
}

}  // namespace

std::optional<std::wstring> RecipeBytesProblem(std::string_view bytes) {
    if (bytes.empty()) return std::wstring(L"the file is empty: it names nothing to remove");
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return std::wstring(L"the file begins with a UTF-8 byte-order mark: a recipe is code page 949 text");
    if (const size_t nul = bytes.find('\0'); nul != std::string_view::npos) {
        // A NUL that begins a line stands on the line after the ones before it.
        const std::string_view before = bytes.substr(0, nul);
        const size_t line =
            SplitRecipeLines(before).size() + (before.empty() || before.back() == '\r' || before.back() == '\n');
        return L"the file holds a NUL byte at byte offset " + DecimalText(nul) + L" (line " + DecimalText(line) +
               L"): the reader would stop there";
    }
    const std::vector<std::string_view> lines = SplitRecipeLines(bytes);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (DecodeRecipeText(lines[i])) continue;
        std::wstring problem = L"line " + DecimalText(i + 1) + L" is not code page 949 text";
        if (const std::optional<size_t> column = FirstInvalidByte(lines[i])) {
            // The lines are views into `bytes`, so the pointer difference is the line's own
            // offset. A line starting at offset 10 with a bad byte at index 3 is reported as
            // column 4, byte offset 13.
            const size_t offset = static_cast<size_t>(lines[i].data() - bytes.data()) + *column;
            problem += L": byte " + HexByte(static_cast<unsigned char>(lines[i][*column])) + L" at column " +
                       DecimalText(*column + 1) + L" (byte offset " + DecimalText(offset) + L")";
        }
        return problem;
    }
    return std::nullopt;
}

std::optional<std::string> ReadRecipeFile(const std::wstring& path, std::wstring& problem) {
    // Sharing for reading only keeps others from opening the file for writing while it is read
    // here.
    TUniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        problem = SystemErrorText(GetLastError());
        return std::nullopt;
    }
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file.Get(), &size)) {
        problem = SystemErrorText(GetLastError());
        return std::nullopt;
    }
    // Checked before the buffer is allocated; the limit also keeps the later casts to size_t and
    // DWORD from cutting the size.
    if (static_cast<unsigned long long>(size.QuadPart) > kRecipeFileLimit) {
        problem = L"the file is " + DecimalText(static_cast<unsigned long long>(size.QuadPart)) +
                  L" bytes long, more than any recipe";
        return std::nullopt;
    }
    std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD read = 0;
        if (!ReadFile(file.Get(), bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &read, nullptr)) {
            problem = SystemErrorText(GetLastError());
            return std::nullopt;
        }
        // The file ended before the size asked for earlier; the resize below drops the unread zero
        // bytes.
        if (read == 0) break;
        done += read;
    }
    bytes.resize(done);
    return bytes;
}

}  // namespace purgex
