# Cross-build for 32-bit Windows with MinGW-w64. The posix-thread compilers give
# std::mutex, which GoogleTest needs, so the project's compiler is the posix one.
# The shipped programs are built with the win32-thread compiler instead (see
# cmake/ProductImage.cmake): the posix thread runtime, linked statically, would
# bring its thread-context, clock-setting and Vista-only imports into them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(PURGEX_PRODUCT_CXX_COMPILER i686-w64-mingw32-g++-win32)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
