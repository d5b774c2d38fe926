// Where the console program's text goes: a console gets it through the console's
// own wide-character output, so that Hangul shows under every code page; a pipe
// or a file gets UTF-8, which is what management tools read and store, unless
// the command line chose the system's OEM or ANSI code page for a reader that
// decodes with one of those.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/UniqueHandle.h"
#include "core/TextRules.h"

namespace purgex {

std::string Utf8Text(std::wstring_view text);
std::wstring WideText(std::string_view utf8);

class TOutputStream {
public:
    // A standard handle, or a file the program opened. Null or invalid: the
    // text goes nowhere (no console and no redirection, as under some tools).
    explicit TOutputStream(HANDLE handle);

    // Writes the text with every "\n" as CR LF.
    void Write(std::wstring_view text);
    void WriteLine(std::wstring_view line) { Write(std::wstring(line) + L"\n"); }

    bool IsConsole() const { return Console; }
    // The code page of what goes to a pipe or a file (CP_UTF8 until set);
    // a character it lacks is written as the code page's default one, "?".
    void SetCodePage(UINT codePage) { CodePage = codePage; }

private:
    HANDLE Handle;
    bool Console = false;
    UINT CodePage = CP_UTF8;
};

// A text report written as it is made, to every stream given (the standard
// output, the log file), or kept to itself when there is none. Its lines carry
// names from the machine, so each is escaped: no name can end a line, begin a
// forged one or drive a terminal.
class TTextReport {
public:
    void AddStream(TOutputStream* stream) { Streams.push_back(stream); }
    void Line(std::wstring_view line) {
        const std::wstring shown = EscapeForTextOutput(line);
        for (TOutputStream* stream : Streams) stream->WriteLine(shown);
    }

private:
    std::vector<TOutputStream*> Streams;
};

}  // namespace purgex
