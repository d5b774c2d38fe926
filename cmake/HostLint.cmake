# The recipe checks run on the build machine, also when the build is for
# Windows: purgex-lint is built for the host from the same sources into the
# build folder once, when the build is first configured, and brought up to date
# by the build whenever the rules change.
#   include(HostLint) sets the global properties PURGEX_HOST_LINT_PROGRAM, the
#   program, and PURGEX_HOST_LINT_DEPENDS, what a recipe check depends on; the
#   target purgex_host_lint builds it.
# PURGEX_HOST_LINT names a purgex-lint built elsewhere instead (the build's own
# checks reuse one between their clean builds).
set(PURGEX_HOST_LINT "" CACHE FILEPATH "A host purgex-lint to check recipes with; empty: build one in the build folder")

if(PURGEX_HOST_LINT)
    set_property(GLOBAL PROPERTY PURGEX_HOST_LINT_PROGRAM ${PURGEX_HOST_LINT})
    set_property(GLOBAL PROPERTY PURGEX_HOST_LINT_DEPENDS ${PURGEX_HOST_LINT})
    add_custom_target(purgex_host_lint)
    return()
endif()

set(host ${CMAKE_BINARY_DIR}/host-lint)
set_property(GLOBAL PROPERTY PURGEX_HOST_LINT_PROGRAM ${host}/purgex-lint)
set(build_host ${CMAKE_COMMAND} --build ${host} --target purgex-lint)
if(NOT EXISTS ${host}/CMakeCache.txt)
    message(STATUS "Building purgex-lint for this machine, for the recipe checks")
    # The host compiler, whatever this build crosses to.
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env --unset=CMAKE_TOOLCHAIN_FILE --unset=CC --unset=CXX --unset=CFLAGS
                --unset=CXXFLAGS --unset=CPPFLAGS --unset=LDFLAGS
                ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR} -B ${host} -G ${CMAKE_GENERATOR}
                -DCMAKE_BUILD_TYPE= -DBUILD_TESTING=OFF -DPURGEX_BENCHMARKS=OFF
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
        file(REMOVE ${host}/CMakeCache.txt)
        message(FATAL_ERROR "Cannot configure purgex-lint for this machine:\n${output}")
    endif()
endif()
execute_process(COMMAND ${build_host} --parallel 6 RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "Cannot build purgex-lint for this machine:\n${output}")
endif()

file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/core/* ${PROJECT_SOURCE_DIR}/lint/*)
set(stamp ${host}/purgex-lint.stamp)
set_property(GLOBAL PROPERTY PURGEX_HOST_LINT_DEPENDS ${stamp})
# Within the build, the host's make shares the build's job slots.
add_custom_command(OUTPUT ${stamp}
    COMMAND ${build_host}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${sources}
    COMMENT "Bringing purgex-lint for this machine up to date"
    VERBATIM)
add_custom_target(purgex_host_lint DEPENDS ${stamp})
