// What a shipped program does with an exception that nothing catches. The
// runtime's own handler writes the exception's type name, demangled, to the
// standard error and aborts; its demangler alone is a tenth of the program.
// This one writes the exception's message instead, where there is a standard
// error to write to, and aborts the same way. Defining it here keeps the
// runtime's out of the program.
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

void __verbose_terminate_handler() {
    static bool terminating = false;  // a second call: something failed in here
    if (!terminating) {
        terminating = true;
        if (std::exception_ptr current = std::current_exception()) {
            std::fputs("terminate called after an exception that nothing caught", stderr);
            try {
                std::rethrow_exception(current);
            } catch (const std::exception& failure) {
                std::fputs(": ", stderr);
                std::fputs(failure.what(), stderr);
            } catch (...) {
            }
        } else {
            std::fputs("terminate called without an active exception", stderr);
        }
        std::fputs("\n", stderr);
    }
    std::abort();
}

}  // namespace __gnu_cxx
