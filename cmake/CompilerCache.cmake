# Compiles through ccache where it is installed, so that a tree built again, another build
# folder or another clone of the project (CI clones into a folder of its own) takes what was
# compiled before from the cache. ccache then sees paths inside the checkout as relative ones
# (CCACHE_BASEDIR), and the debug information names the checkout as "." rather than its
# absolute path, so the same source compiles to the same object wherever the checkout lies.
# The precompiled headers are compiled into the tree just before the files that use them, which
# ccache takes only when told to be sloppy about them (its manual's advice for precompiled
# headers).
# Anything else on a compiler's command line that names a path inside the checkout (a
# definition holding a path, say) makes the files compiled with it miss the cache in another
# clone: keep such definitions on the one file that reads them.
option(QUILLET_CCACHE "Compile through ccache when it is installed" ON)

if(QUILLET_CCACHE)
    find_program(QUILLET_CCACHE_PROGRAM ccache)
    find_program(QUILLET_ENV_PROGRAM env)
endif()
if(QUILLET_CCACHE AND QUILLET_CCACHE_PROGRAM AND QUILLET_ENV_PROGRAM)
    set(quillet_ccache_launcher ${QUILLET_ENV_PROGRAM} CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        ${QUILLET_CCACHE_PROGRAM})
    # Plain variables: they hide a launcher left in the cache of an older build folder.
    set(CMAKE_C_COMPILER_LAUNCHER ${quillet_ccache_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${quillet_ccache_launcher})
endif()
add_compile_options(-fdebug-prefix-map=${PROJECT_SOURCE_DIR}=.)
