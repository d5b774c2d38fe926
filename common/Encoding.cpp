/*
 * Turns bytes and error codes into wide text: recipe bytes through one fixed code page whatever
 * the locale, error codes through the system's message table, with the bare number as the
 * fallback.
 */
#include "common/Encoding.h"

#include <windows.h>

#include <climits>

#include "core/TextRules.h"
#include "common/UniqueHandle.h"

namespace purgex {

std::optional<std::wstring> DecodeRecipeText(std::string_view bytes) {
    std::wstring text;
    bool ascii = true;
    for (char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    // ASCII bytes mean the same in the code page, so they are widened one by one. Empty input ends
    // here too, as MultiByteToWideChar would fail on a length of 0.
    if (ascii) return std::wstring(bytes.begin(), bytes.end());
    if (bytes.size() > INT_MAX) return std::nullopt;
    int length = static_cast<int>(bytes.size());
    // This first call only counts the characters, and gives 0 when a byte sequence is invalid.
    int needed = MultiByteToWideChar(kRecipeCodePage, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
    if (needed <= 0) return std::nullopt;
    text.resize(static_cast<size_t>(needed));
    MultiByteToWideChar(kRecipeCodePage, MB_ERR_INVALID_CHARS, bytes.data(), length, text.data(), needed);
    return text;
}

std::wstring SystemErrorText(unsigned long error) {
    // The buffer is the system's until LocalFree; held so that a throwing
    // string copy cannot leak it.
    TUniqueLocalMemory buffer;
    wchar_t* text = nullptr;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    buffer.Reset(text);
    std::wstring result = length && text ? std::wstring(text, length) : L"Error " + DecimalText(error);
    while (!result.empty() && (result.back() == L'\r' || result.back() == L'\n' || result.back() == L' '))
        result.pop_back();
    return result;
}

}  // namespace purgex
