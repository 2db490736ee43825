# Links with lld where it is installed: the test programs, each holding the libraries, link
# about three times faster than with the default linker.
include(CheckLinkerFlag)
option(QUILLET_LLD "Link with lld when it is installed" ON)
if(QUILLET_LLD)
    check_linker_flag(CXX -fuse-ld=lld QUILLET_HAVE_LLD)
    if(QUILLET_HAVE_LLD)
        add_link_options(-fuse-ld=lld)
    endif()
endif()

# Full debug information stays in a .dwo file beside each object instead of being copied into
# every program that links the object: the test programs each held some 60 MB of it, 4 GB in a
# tree, and writing it made every link slower. gdb and perf read the .dwo files from the tree;
# lld turns the name lists that GCC adds for them into one index per program (--gdb-index),
# which is smaller than the lists. (The sanitizer tree keeps line tables only, which the
# programs carry themselves.)
option(QUILLET_SPLIT_DEBUG_INFO "Keep debug information in .dwo files beside the objects (with lld)" ON)
if(QUILLET_SPLIT_DEBUG_INFO AND QUILLET_HAVE_LLD AND NOT QUILLET_SANITIZERS)
    add_compile_options(-gsplit-dwarf)
    add_link_options(-Wl,--gdb-index)
endif()
