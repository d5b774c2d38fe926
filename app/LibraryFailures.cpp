// How the standard library of the shipped programs, built
// WITHOUT_STRING_EXCEPTIONS (cmake/ProductImage.cmake), reports a failure of
// its own (a string or vector asked to grow past its limit, an index out of
// range). The library's helpers throw std::length_error, std::out_of_range and
// their kin, whose messages live in reference-counted strings of the library's
// old ABI: linking them brings that whole string implementation, and the new
// one besides, over 80 KB that nothing else uses. These throw an exception with
// the library's message, word for word, that every catch site of the program
// takes as it took those: it catches std::exception, or anything. The failures
// that carry no message keep their own types.
#include <cstdarg>
#include <cstddef>
#include <exception>
#include <new>
#include <typeinfo>

namespace purgex {
namespace {

class TLibraryFailure : public std::exception {
public:
    // `format` as the library writes it: "%s", "%zu" and "%%" are the only
    // conversions its messages use; anything else is kept as it stands.
    TLibraryFailure(const char* format, std::va_list arguments) noexcept {
        std::size_t length = 0;
        auto put = [&](char c) {
            if (length + 1 < sizeof Text) Text[length++] = c;
        };
        for (const char* p = format; *p; ++p) {
            if (p[0] == '%' && p[1] == 's') {
                for (const char* s = va_arg(arguments, const char*); *s; ++s) put(*s);
                ++p;
            } else if (p[0] == '%' && p[1] == 'z' && p[2] == 'u') {
                char digits[3 * sizeof(std::size_t)];
                int count = 0;
                for (std::size_t n = va_arg(arguments, std::size_t); count == 0 || n; n /= 10)
                    digits[count++] = static_cast<char>('0' + n % 10);
                while (count) put(digits[--count]);
                p += 2;
            } else if (p[0] == '%' && p[1] == '%') {
                put('%');
                ++p;
            } else {
                put(*p);
            }
        }
        Text[length] = '\0';
    }
    const char* what() const noexcept override { return Text; }

private:
    char Text[256];
};

[[noreturn]] void ThrowLibraryFailure(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    TLibraryFailure failure(format, arguments);
    va_end(arguments);
    throw failure;
}

}  // namespace
}  // namespace purgex

namespace std {

void __throw_bad_alloc() { throw bad_alloc(); }
void __throw_bad_array_new_length() { throw bad_array_new_length(); }
void __throw_bad_cast() { throw bad_cast(); }
void __throw_bad_exception() { throw bad_exception(); }
void __throw_bad_typeid() { throw bad_typeid(); }
void __throw_domain_error(const char* what) { purgex::ThrowLibraryFailure("%s", what); }
void __throw_invalid_argument(const char* what) { purgex::ThrowLibraryFailure("%s", what); }
void __throw_length_error(const char* what) { purgex::ThrowLibraryFailure("%s", what); }
void __throw_logic_error(const char* what) { purgex::ThrowLibraryFailure("%s", what); }
void __throw_out_of_range(const char* what) { purgex::ThrowLibraryFailure("%s", what); }
void __throw_overflow_error(const char* what) { purgex::ThrowLibraryFailure("%s", what); }
void __throw_range_error(const char* what) { purgex::ThrowLibraryFailure("%s", what); }
void __throw_runtime_error(const char* what) { purgex::ThrowLibraryFailure("%s", what); }
void __throw_underflow_error(const char* what) { purgex::ThrowLibraryFailure("%s", what); }

void __throw_out_of_range_fmt(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    purgex::TLibraryFailure failure(format, arguments);
    va_end(arguments);
    throw failure;
}

}  // namespace std
