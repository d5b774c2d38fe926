# How the shipped programs are built: with the win32-thread compiler, small, and
# importing only what they use, every import present on Windows XP SP3.
#
# The tests need the posix-thread compiler (GoogleTest takes std::mutex and
# std::condition_variable, some tests start std::thread), so that stays the
# project's compiler. The posix thread runtime, linked statically into a
# program, brings SetThreadContext, SuspendThread, SetSystemTime,
# AddVectoredExceptionHandler, GetTickCount64 and more into its imports, which
# it never calls: what an antivirus scanner flags in an elevated program, and
# what XP's kernel32 lacks. So the shipped programs, and copies of the libraries
# they link, are compiled and linked by the win32-thread compiler of the same
# GCC; the tests keep linking the posix-compiled libraries.
#
#   purgex_product_library(LIBRARY)  makes LIBRARY_product, LIBRARY built for the shipped programs
#   purgex_product_image(TARGET [WITHOUT_STRING_EXCEPTIONS])
#                                    builds the executable TARGET the way the shipped programs are built
#   purgex_ship_program(TARGET)      TARGET is shipped: build.allowed-imports checks its imports and headers

if(NOT PURGEX_PRODUCT_CXX_COMPILER)
    message(FATAL_ERROR "The toolchain file names no PURGEX_PRODUCT_CXX_COMPILER, the compiler of the shipped programs")
endif()
find_program(PURGEX_PRODUCT_CXX_COMPILER_PATH NAMES ${PURGEX_PRODUCT_CXX_COMPILER} REQUIRED)
execute_process(COMMAND ${PURGEX_PRODUCT_CXX_COMPILER_PATH} -dumpfullversion
                OUTPUT_VARIABLE purgex_product_version OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT purgex_product_version VERSION_EQUAL CMAKE_CXX_COMPILER_VERSION)
    message(FATAL_ERROR "${PURGEX_PRODUCT_CXX_COMPILER} is GCC ${purgex_product_version}, the project's compiler "
                        "GCC ${CMAKE_CXX_COMPILER_VERSION}: the shipped programs must come from the same GCC")
endif()
# CMake runs every compile and link of the shipped programs through this: the
# project compiler's command, run by the product compiler.
set(PURGEX_PRODUCT_COMPILER_LAUNCHER ${CMAKE_BINARY_DIR}/product-compiler.sh)
configure_file(${CMAKE_CURRENT_LIST_DIR}/product-compiler.sh.in ${PURGEX_PRODUCT_COMPILER_LAUNCHER} @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)

# Small: optimised for size, across the whole program, unused code dropped, and
# no run-time type information, which nothing of theirs asks for. -Oz rather
# than -Os, and no inlining before the whole program is seen: the early
# inliner copies the strings' and containers' small members into every caller
# before the link-time inliner can weigh them (8 KB of PurgexCli, 4 KB of
# Purgex.exe). Neither program does anything whose speed that could change
# noticeably: their time goes to the system's calls.
set(PURGEX_PRODUCT_OPTIMISATION -Oz -fno-early-inlining)
set(PURGEX_PRODUCT_COMPILE_OPTIONS ${PURGEX_PRODUCT_OPTIMISATION} -flto -flto-partition=one -ffunction-sections
                                   -fdata-sections -fno-rtti)
set(PURGEX_PRODUCT_LINK_OPTIONS ${PURGEX_PRODUCT_OPTIMISATION} -flto -flto-partition=one -Wl,--gc-sections -s)
# The win32-thread runtime has no monotonic clock: its std::chrono::steady_clock
# follows the wall clock, which the user or a time service may set back or
# forth. A shipped program that calls it fails to link, with an undefined
# reference to __wrap__ZNSt6chrono3_V212steady_clock3nowEv; take TSteadyClock
# (common/SteadyClock.h) instead.
list(APPEND PURGEX_PRODUCT_LINK_OPTIONS -Wl,--wrap=_ZNSt6chrono3_V212steady_clock3nowEv)
# The standard exceptions that carry a message (std::runtime_error,
# std::logic_error and their kin, std::system_error) keep it in a string of the
# library's old ABI, and constructing one brings both of its string
# implementations: over 80 KB. A program built WITHOUT_STRING_EXCEPTIONS
# constructs none: app/LibraryFailures.cpp replaces the library's own failure
# helpers, and one that still constructs such an exception fails to link, with
# an undefined reference to __wrap__ZNSs4_Rep9_S_createEjjRKSaIcE (derive from
# std::exception instead, as TPurgexError does). Only for a program none of
# whose code catches std::out_of_range, std::invalid_argument or their kin by
# name: the replaced helpers throw a std::exception with the same message.
set(PURGEX_WITHOUT_STRING_EXCEPTIONS_LINK_OPTIONS -Wl,--wrap=_ZNSs4_Rep9_S_createEjjRKSaIcE)
set(PURGEX_ALLOWED_IMPORTS ${CMAKE_CURRENT_LIST_DIR}/allowed-imports.txt)

function(purgex_product_flavour target)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER ${PURGEX_PRODUCT_COMPILER_LAUNCHER})
    target_compile_options(${target} PRIVATE ${PURGEX_PRODUCT_COMPILE_OPTIONS})
endfunction()

# A library of this project itself, as opposed to a system library, GoogleTest
# or an imported target.
function(purgex_is_project_library item out)
    set(${out} FALSE PARENT_SCOPE)
    if(NOT TARGET ${item})
        return()
    endif()
    get_target_property(imported ${item} IMPORTED)
    get_target_property(type ${item} TYPE)
    get_target_property(dir ${item} SOURCE_DIR)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${dir}" NORMALIZE inside)
    if(NOT imported AND type STREQUAL "STATIC_LIBRARY" AND inside)
        set(${out} TRUE PARENT_SCOPE)
    endif()
endfunction()

# Rewrites the link items in the list variable `var`: each library of this
# project becomes its product copy, made when needed.
function(purgex_product_links var)
    set(mapped "")
    foreach(item IN LISTS ${var})
        set(name "${item}")
        set(link_only FALSE)
        if(item MATCHES "^\\$<LINK_ONLY:(.+)>$")
            set(name "${CMAKE_MATCH_1}")
            set(link_only TRUE)
        endif()
        purgex_is_project_library("${name}" ours)
        if(ours)
            purgex_product_library(${name})
            set(name ${name}_product)
        endif()
        if(link_only)
            set(name "$<LINK_ONLY:${name}>")
        endif()
        list(APPEND mapped "${name}")
    endforeach()
    set(${var} "${mapped}" PARENT_SCOPE)
endfunction()

# Call it once LIBRARY and the libraries it links are complete: the copy takes
# their sources and settings as they are then.
function(purgex_product_library library)
    set(copy ${library}_product)
    if(TARGET ${copy})
        return()
    endif()
    purgex_is_project_library(${library} ours)
    if(NOT ours)
        message(FATAL_ERROR "purgex_product_library: ${library} is not a static library of this project")
    endif()
    get_target_property(dir ${library} SOURCE_DIR)
    get_target_property(sources ${library} SOURCES)
    set(absolute "")
    foreach(source IN LISTS sources)
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${dir}")
        list(APPEND absolute "${source}")
    endforeach()
    add_library(${copy} STATIC ${absolute})
    foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES COMPILE_DEFINITIONS
                     INTERFACE_COMPILE_DEFINITIONS COMPILE_OPTIONS INTERFACE_COMPILE_OPTIONS COMPILE_FEATURES
                     INTERFACE_COMPILE_FEATURES)
        get_target_property(value ${library} ${property})
        if(value)
            set_property(TARGET ${copy} PROPERTY ${property} "${value}")
        endif()
    endforeach()
    # Third-party headers stay system headers, outside our warnings, for the
    # copy's own sources too.
    get_target_property(system ${library} INTERFACE_SYSTEM_INCLUDE_DIRECTORIES)
    if(system)
        target_include_directories(${copy} SYSTEM PUBLIC ${system})
    endif()
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        get_target_property(items ${library} ${property})
        if(items)
            purgex_product_links(items)
            set_property(TARGET ${copy} PROPERTY ${property} "${items}")
        endif()
    endforeach()
    purgex_product_flavour(${copy})
endfunction()

# Call it once TARGET's sources and links are set.
function(purgex_product_image target)
    cmake_parse_arguments(ARG "WITHOUT_STRING_EXCEPTIONS" "" "" ${ARGN})
    purgex_product_flavour(${target})
    set_target_properties(${target} PROPERTIES CXX_LINKER_LAUNCHER ${PURGEX_PRODUCT_COMPILER_LAUNCHER})
    # The runtime's own terminate handler brings the demangler.
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/app/TerminateHandler.cpp)
    target_link_options(${target} PRIVATE ${PURGEX_PRODUCT_LINK_OPTIONS})
    if(ARG_WITHOUT_STRING_EXCEPTIONS)
        target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/app/LibraryFailures.cpp)
        target_link_options(${target} PRIVATE ${PURGEX_WITHOUT_STRING_EXCEPTIONS_LINK_OPTIONS})
    endif()
    get_target_property(items ${target} LINK_LIBRARIES)
    if(items)
        purgex_product_links(items)
        set_property(TARGET ${target} PROPERTY LINK_LIBRARIES "${items}")
    endif()
endfunction()

function(purgex_ship_program target)
    get_property(shipped GLOBAL PROPERTY PURGEX_SHIPPED_PROGRAMS)
    if(NOT shipped)
        cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL purgex_add_imports_test)
    endif()
    set_property(GLOBAL APPEND PROPERTY PURGEX_SHIPPED_PROGRAMS ${target})
endfunction()

# Run at the end of the top folder, when every shipped program is known. The
# control shows that the check can fail: a test program, built with the posix
# runtime, imports what the list leaves out.
function(purgex_add_imports_test)
    if(NOT BUILD_TESTING)
        return()
    endif()
    get_property(shipped GLOBAL PROPERTY PURGEX_SHIPPED_PROGRAMS)
    set(images "")
    foreach(program IN LISTS shipped)
        list(APPEND images $<TARGET_FILE:${program}>)
    endforeach()
    set(check ${PROJECT_SOURCE_DIR}/tools/check-build.sh)
    add_test(NAME build.allowed-imports COMMAND sh ${check} allowed-imports ${PURGEX_ALLOWED_IMPORTS} ${images})
    # PurgexCli loads neither the window system nor the shell at its start; the
    # window program, which needs both, shows that the check can fail.
    if(TARGET PurgexCli AND TARGET Purgex)
        add_test(NAME build.console-imports COMMAND sh ${check} console-imports $<TARGET_FILE:PurgexCli>)
        add_test(NAME build.console-imports-control COMMAND sh ${check} console-imports $<TARGET_FILE:Purgex>)
        set_tests_properties(build.console-imports-control PROPERTIES
            PASS_REGULAR_EXPRESSION "imports what a console program does without: user32\\.dll")
    endif()
    if(TARGET purgex_core_tests)
        add_test(NAME build.allowed-imports-control
                 COMMAND sh ${check} allowed-imports ${PURGEX_ALLOWED_IMPORTS} $<TARGET_FILE:purgex_core_tests>)
        set_tests_properties(build.allowed-imports-control PROPERTIES
            PASS_REGULAR_EXPRESSION "not allowed: kernel32\\.dll SetThreadContext")
    endif()
endfunction()
