# Fails when a source file includes a header of a higher layer than its own, or when a source
# file lies in a folder that no layer names (every folder of src that holds code must be placed).
# The layers, lowest first: each may include its own and every lower layer's headers. A layer is
# a folder of src; a file belongs to the layer named by its own folder. The layers of one
# top-level folder follow one another, so that the top-level folders too form one order in which
# every include goes downward.
#   cmake -DSOURCE_DIR=<repo>/src -P CheckLayering.cmake
set(layers
    platform/core
    platform/scheduling
    platform/files
    platform/json
    platform/preferences
    platform/spelling
    platform/kit
    platform/desktop
    platform/x11
    platform/pasteboard
    platform/portal
    platform/session
    model
    text
    editor/theme
    editor/view
    editor/highlight
    clipboard/store
    clipboard/tab
    sync
    sync/postgres
    preview
    preview/web
    workspace
    browser
    search
    settings
    app
)

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

# Each top-level folder's layers in one run: a folder whose layers lie on both sides of another
# folder's would let the two include each other.
set(finished_tops "")
set(previous_top "")
foreach(layer IN LISTS layers)
    string(REGEX REPLACE "/.*" "" top "${layer}")
    if(NOT "${top}" STREQUAL "${previous_top}")
        list(FIND finished_tops "${top}" finished)
        if(finished GREATER -1)
            message(FATAL_ERROR "The layers of ${top} are not next to one another: ${layer} comes after another folder's")
        endif()
        list(APPEND finished_tops "${previous_top}")
        set(previous_top "${top}")
    endif()
endforeach()

set(violations "")
set(unplaced "")
file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.c")
foreach(file IN LISTS files)
    get_filename_component(folder "${file}" DIRECTORY)
    list(FIND layers "${folder}" own_rank)
    if(own_rank LESS 0)
        string(APPEND unplaced "  ${file}\n")
        continue()
    endif()
    file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z]+/")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" target "${line}")
        get_filename_component(target_folder "${target}" DIRECTORY)
        list(FIND layers "${target_folder}" target_rank)
        string(STRIP "${line}" line)
        if(target_rank LESS 0)
            string(APPEND violations "  ${file}: ${line} (a folder of no layer)\n")
        elseif(target_rank GREATER own_rank)
            string(APPEND violations "  ${file}: ${line}\n")
        endif()
    endforeach()
endforeach()

string(REPLACE ";" " < " order "${layers}")
if(unplaced)
    message(FATAL_ERROR "Source files in a folder that is no layer (add the folder to the layers):\n${unplaced}")
endif()
if(violations)
    message(FATAL_ERROR "A lower layer includes a higher one (order: ${order}):\n${violations}")
endif()
message(STATUS "Layering holds: ${order}")
