# Fails when a source file includes a header of a higher layer than its own.
# The layers, lowest first: each may include its own and every lower layer's headers.
#   cmake -DSOURCE_DIR=<repo>/src -P CheckLayering.cmake
set(layers platform model text clipboard sync editor browser search settings app)

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(violations "")
foreach(layer IN LISTS layers)
    list(FIND layers ${layer} own_rank)
    file(GLOB_RECURSE files "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cpp")
    foreach(file IN LISTS files)
        file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z]+/")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([a-z]+)/.*" "\\1" target "${line}")
            list(FIND layers ${target} target_rank)
            if(target_rank GREATER own_rank)
                file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
                string(STRIP "${line}" line)
                string(APPEND violations "  ${shown}: ${line}\n")
            endif()
        endforeach()
    endforeach()
endforeach()

if(violations)
    message(FATAL_ERROR "A lower layer includes a higher one (order: ${layers}):\n${violations}")
endif()
message(STATUS "Layering holds: ${layers}")
