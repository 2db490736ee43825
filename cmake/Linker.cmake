# Links with lld where it is installed: the test programs, each holding the libraries with
# their debug information, link about three times faster than with the default linker.
include(CheckLinkerFlag)
option(QUILLET_LLD "Link with lld when it is installed" ON)
if(QUILLET_LLD)
    check_linker_flag(CXX -fuse-ld=lld QUILLET_HAVE_LLD)
    if(QUILLET_HAVE_LLD)
        add_link_options(-fuse-ld=lld)
    endif()
endif()
