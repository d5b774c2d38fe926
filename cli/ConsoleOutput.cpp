#include "cli/ConsoleOutput.h"

#include <algorithm>
#include <climits>

namespace purgex {

namespace {

// A lone surrogate (a registry name may hold one) becomes U+FFFD in UTF-8, so
// the output stays valid UTF-8; in another code page, the default character.
std::string CodePageText(std::wstring_view text, UINT codePage) {
    if (text.empty() || text.size() > INT_MAX / 4) return {};
    const int length = static_cast<int>(text.size());
    const int needed = WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(needed > 0 ? needed : 0), '\0');
    if (needed > 0) WideCharToMultiByte(codePage, 0, text.data(), length, bytes.data(), needed, nullptr, nullptr);
    return bytes;
}

}  // namespace

std::string Utf8Text(std::wstring_view text) { return CodePageText(text, CP_UTF8); }

std::wstring WideText(std::string_view utf8) {
    // The UTF-16 length never exceeds the byte count, so checking the input's size covers both int
    // lengths.
    if (utf8.empty() || utf8.size() > INT_MAX) return {};
    const int length = static_cast<int>(utf8.size());
    const int needed = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    std::wstring text(static_cast<size_t>(needed > 0 ? needed : 0), L'\0');
    if (needed > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, text.data(), needed);
    return text;
}

TOutputStream::TOutputStream(HANDLE handle) : Handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {
    DWORD mode = 0;
    // GetConsoleMode fails for character devices that are not consoles, such as NUL; those take
    // the byte path.
    Console = Handle && (GetFileType(Handle) & ~FILE_TYPE_REMOTE) == FILE_TYPE_CHAR && GetConsoleMode(Handle, &mode);
}

void TOutputStream::Write(std::wstring_view text) {
    if (!Handle || text.empty()) return;
    std::wstring lines;
    lines.reserve(text.size() + text.size() / 16);
    for (wchar_t c : text) {
        if (c == L'\n') lines += L'\r';
        lines += c;
    }
    if (Console) {
        // In pieces: a console may refuse one very long write.
        constexpr size_t kPiece = 8192;
        for (size_t at = 0; at < lines.size(); at += kPiece) {
            const DWORD count = static_cast<DWORD>(std::min(kPiece, lines.size() - at));
            DWORD written = 0;
            if (!WriteConsoleW(Handle, lines.data() + at, count, &written, nullptr)) return;
        }
        return;
    }
    const std::string bytes = CodePage == CP_UTF8 ? Utf8Text(lines) : CodePageText(lines, CodePage);
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        const DWORD count = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        // A reader that has gone away: the rest goes nowhere, and the run goes on.
        if (!WriteFile(Handle, bytes.data() + done, count, &written, nullptr) || written == 0) return;
        done += written;
    }
}

}  // namespace purgex
