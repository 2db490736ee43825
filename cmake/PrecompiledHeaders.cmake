# Precompiled headers: the Qt, standard library and GoogleTest headers that nearly every file
# includes are parsed once per tree instead of once per file (about half of a test file's
# compile time went to parsing them). Two precompiled sets, each built by a target of its own
# and reused by the others: one for the libraries, benchmarks and fuzz targets, one for the
# tests with GoogleTest and QtTest besides.
#
# A reused set must have been compiled with the definitions and options its users are compiled
# with (the compilers refuses it when one of them is missing or differs, -Winvalid-pch, an error with
# QUILLET_WARNINGS_AS_ERRORS), so the hosts are built on what quillet_platform is built on,
# which every library, test, benchmark and fuzz target is built on too. A user may add
# definitions that the headers do not read, as the tests' paths to their helper programs.
option(QUILLET_PRECOMPILED_HEADERS "Precompile the headers that nearly every file includes" ON)

set(quillet_pch_library_headers
    <algorithm> <chrono> <cmath> <functional> <map> <memory> <optional> <utility> <vector>
    <QApplication> <QByteArray> <QColor> <QCoreApplication> <QDir> <QEvent> <QFile>
    <QFileInfo> <QFont> <QGuiApplication> <QHash> <QIcon> <QJsonArray> <QJsonDocument>
    <QJsonObject> <QKeyEvent> <QLabel> <QList> <QMenu> <QObject> <QPainter> <QPointer> <QSet>
    <QString> <QStringList> <QStringView> <QTextBlock> <QThread> <QTimer> <QUrl> <QUuid>
    <QVariant> <QVBoxLayout> <QWidget>)
set(quillet_pch_test_headers
    ${quillet_pch_library_headers}
    <gtest/gtest.h> <gmock/gmock.h>
    <QElapsedTimer> <QImage> <QLineEdit> <QProcess> <QPushButton> <QScrollBar> <QSignalSpy>
    <QTemporaryDir> <QTest> <QTextCursor> <QToolButton>)

# quillet_precompiled_headers_host(name LIBS ... HEADERS ...): the target that compiles a set.
function(quillet_precompiled_headers_host name)
    cmake_parse_arguments(ARG "" "" "LIBS;HEADERS;OPTIONS" ${ARGN})
    set(source ${CMAKE_BINARY_DIR}/${name}.cpp)
    if(NOT EXISTS ${source})
        file(WRITE ${source} "// Compiles the precompiled headers that other targets reuse.\n")
    endif()
    add_library(${name} OBJECT ${source})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    quillet_configure_target(${name})
    target_compile_options(${name} PRIVATE ${ARG_OPTIONS})
    target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
endfunction()

# quillet_use_precompiled_headers(target [TEST]): reuses the libraries' set, or with TEST the
# tests' set (compiled with the options of the tests' code, see quillet_configure_test_code).
function(quillet_use_precompiled_headers target)
    cmake_parse_arguments(ARG "TEST" "" "" ${ARGN})
    if(NOT QUILLET_PRECOMPILED_HEADERS)
        return()
    endif()
    if(ARG_TEST)
        target_precompile_headers(${target} REUSE_FROM quillet_pch_test)
        # A test's moc file is mostly empty (its own classes are moc'ed into its source), and
        # loading the tests' set costs a few seconds.
        get_target_property(binary_dir ${target} BINARY_DIR)
        set_source_files_properties(${binary_dir}/${target}_autogen/mocs_compilation.cpp
            TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    else()
        target_precompile_headers(${target} REUSE_FROM quillet_pch_library)
    endif()
endfunction()

if(QUILLET_PRECOMPILED_HEADERS)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        # clang refuses a precompiled set when a header it holds has another time than when it
        # was compiled, as when the set comes from ccache into another clone or a package
        # touched a system header; it should compare the contents then.
        add_compile_options(-fpch-validate-input-files-content)
    endif()
    quillet_precompiled_headers_host(quillet_pch_library
        LIBS quillet_platform_deps HEADERS ${quillet_pch_library_headers})
    if(QUILLET_BUILD_TESTS)
        find_package(GTest REQUIRED)
        quillet_precompiled_headers_host(quillet_pch_test
            LIBS quillet_platform_deps Qt6::Test GTest::gtest GTest::gmock
            OPTIONS ${QUILLET_TEST_CODE_OPTIONS} HEADERS ${quillet_pch_test_headers})
    endif()
endif()
