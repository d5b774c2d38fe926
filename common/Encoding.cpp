#include "Encoding.h"

#include <windows.h>

#include <climits>

namespace purgex {

std::optional<std::wstring> DecodeRecipeText(std::string_view bytes) {
    std::wstring text;
    bool ascii = true;
    for (char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return std::wstring(bytes.begin(), bytes.end());
    if (bytes.size() > INT_MAX) return std::nullopt;
    int length = static_cast<int>(bytes.size());
    int needed = MultiByteToWideChar(kRecipeCodePage, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
    if (needed <= 0) return std::nullopt;
    text.resize(static_cast<size_t>(needed));
    MultiByteToWideChar(kRecipeCodePage, MB_ERR_INVALID_CHARS, bytes.data(), length, text.data(), needed);
    return text;
}

std::wstring SystemErrorText(unsigned long error) {
    wchar_t* buffer = nullptr;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // std::to_wstring would bring the whole printf family into the programs.
    const std::string number = std::to_string(error);
    std::wstring text = length ? std::wstring(buffer, length) : L"Error " + std::wstring(number.begin(), number.end());
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
    return text;
}

}  // namespace purgex
