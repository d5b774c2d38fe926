// A failure that must leave its caller, carrying the text to show. It derives
// from std::exception, not std::runtime_error, whose message string would
// bring 80 KB of string code into the shipped programs (cmake/ProductImage.cmake).
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace purgex {

class TPurgexError : public std::exception {
public:
    explicit TPurgexError(std::wstring message) : Text(std::move(message)) {}
    const char* what() const noexcept override { return "Purgex failure"; }
    const std::wstring& Message() const noexcept { return Text; }

private:
    std::wstring Text;
};

}  // namespace purgex
