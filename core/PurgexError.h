// A failure that must leave its caller, carrying the text to show.
#pragma once

#include <stdexcept>
#include <string>

namespace purgex {

class TPurgexError : public std::runtime_error {
public:
    explicit TPurgexError(std::wstring message)
        : std::runtime_error("Purgex failure"), Text(std::move(message)) {}
    const std::wstring& Message() const noexcept { return Text; }

private:
    std::wstring Text;
};

}  // namespace purgex
