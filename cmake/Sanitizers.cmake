# QUILLET_SANITIZERS=ON builds everything (the libraries, the app, the tests and the
# benchmarks) with AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer.
# QUILLET_FUZZ=ON (clang only) adds libFuzzer's coverage counters and the fuzz targets in
# tests/fuzz, and implies the sanitizers: a fuzzer finds far more with them. Every object of a
# program must carry the same instrumentation, so the flags go on the whole tree rather than on
# single targets.
option(QUILLET_SANITIZERS "Build with AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer" OFF)
option(QUILLET_FUZZ "Build the libFuzzer targets in tests/fuzz (clang only; implies QUILLET_SANITIZERS)" OFF)

if(QUILLET_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "QUILLET_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
    endif()
    set(QUILLET_SANITIZERS ON CACHE BOOL "" FORCE)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(QUILLET_SANITIZERS)
    set(quillet_sanitizer_flags
        -fsanitize=address,undefined
        # A fault stops the program that hit it instead of scrolling past in the log.
        -fno-sanitize-recover=all
        -fno-omit-frame-pointer
    )
    add_compile_options(${quillet_sanitizer_flags})
    # The sanitizers' reports need only the file and line of each frame; full debug information
    # only made this tree slower to compile and link.
    add_compile_options(-gline-tables-only)
    add_link_options(${quillet_sanitizer_flags})
    # Instrumented code is slower: the tests get more time before they count as hung.
    set(QUILLET_TEST_TIMEOUT_FACTOR 3)
    # What every test (and every program a test starts) runs with, so that ctest in this tree
    # needs nothing else. Leaks inside the libraries we build on are listed in the suppressions.
    # new_delete_type_mismatch=0: the Chromium inside Qt WebEngine deletes some of its objects
    # with another size than it allocated them with, which aborts any test that closes a web
    # view; in our code the usual cause, a delete through a base without a virtual destructor,
    # is already an error of the compiler (-Wdelete-non-virtual-dtor with -Werror).
    set(quillet_asan_options "check_initialization_order=1:new_delete_type_mismatch=0")
    set(QUILLET_SANITIZER_ENVIRONMENT
        "ASAN_OPTIONS=detect_leaks=1:${quillet_asan_options}"
        "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizers/lsan.supp:print_suppressions=0"
        "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizers/ubsan.supp"
    )
else()
    set(QUILLET_TEST_TIMEOUT_FACTOR 1)
    set(QUILLET_SANITIZER_ENVIRONMENT "")
endif()

# quillet_test_without_leak_check(test): the test still runs with AddressSanitizer and
# UndefinedBehaviorSanitizer, but without the leak check at its end. Only for a test whose
# leaks lie where no suppression can name them; say why beside the call.
function(quillet_test_without_leak_check test)
    if(QUILLET_SANITIZERS)
        set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0:${quillet_asan_options}")
    endif()
endfunction()
