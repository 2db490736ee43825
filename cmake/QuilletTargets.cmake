# Shared settings for every Quillet target.

function(quillet_configure_target target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    if(QUILLET_WARNINGS_AS_ERRORS)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    target_compile_definitions(${target} PRIVATE
        QT_NO_KEYWORDS
        QT_DISABLE_DEPRECATED_UP_TO=0x060400
    )
endfunction()

# quillet_add_library(name SOURCES ... LIBS ... [NO_PRECOMPILED_HEADERS])
# One static library per source folder; its headers are included as "folder/Header.h".
# NO_PRECOMPILED_HEADERS: for a library not built on quillet_platform (see
# cmake/PrecompiledHeaders.cmake).
function(quillet_add_library name)
    cmake_parse_arguments(ARG "NO_PRECOMPILED_HEADERS" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    quillet_configure_target(${name})
    if(NOT ARG_NO_PRECOMPILED_HEADERS)
        quillet_use_precompiled_headers(${name})
    endif()
endfunction()

# The code of the tests and their fakes is compiled without optimisation: it is glue around the
# code under test, which keeps the tree's optimisation, and optimising it took half of the
# tests' compile time. A tree may ask for other options (-DQUILLET_TEST_CODE_OPTIONS=-O2).
set(QUILLET_TEST_CODE_OPTIONS -O0 CACHE STRING "Compiler options for the code of the tests and their fakes")

# quillet_configure_test_code(target): a test, or a library of test fakes and fixtures.
function(quillet_configure_test_code target)
    target_compile_options(${target} PRIVATE ${QUILLET_TEST_CODE_OPTIONS})
    quillet_use_precompiled_headers(${target} TEST)
endfunction()
