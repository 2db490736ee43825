# Writes OUTPUT from the text of INPUTS ("|"-separated), joined by line breaks.
# With STRIP_CODE_ELEMENT, rules written for "code.hljs" and "code .hljs-..." become plain
# class rules (".hljs", ".hljs-..."), the form highlight.js's own theme sheets use.
# With COMMENTS_LAST, a style sheet's comments (its title and licence) move to its end: the
# theme reader takes a comment for part of the selector after it, and a sheet whose comment
# stands right before its ".hljs" rule would lose its background and text colours.
#   cmake -DOUTPUT=out -DINPUTS=a|b [-DSTRIP_CODE_ELEMENT=ON] [-DCOMMENTS_LAST=ON] -P BundleTextResource.cmake
string(REPLACE "|" ";" inputs "${INPUTS}")
set(content "")
foreach(input IN LISTS inputs)
    file(READ "${input}" part)
    if(NOT content STREQUAL "" AND NOT content MATCHES "\n$")
        string(APPEND content "\n")
    endif()
    string(APPEND content "${part}")
endforeach()
if(STRIP_CODE_ELEMENT)
    string(REGEX REPLACE "code ?\\.hljs" ".hljs" content "${content}")
endif()
if(COMMENTS_LAST)
    # Semicolons would split the list of comments; park them meanwhile.
    string(REPLACE ";" "@QUILLET_SEMICOLON@" content "${content}")
    set(comment_pattern "/\\*([^*]|\\*+[^*/])*\\*+/")
    string(REGEX MATCHALL "${comment_pattern}" comments "${content}")
    string(REGEX REPLACE "${comment_pattern}" "" content "${content}")
    string(REGEX REPLACE "\n+$" "" content "${content}")
    foreach(comment IN LISTS comments)
        string(APPEND content "\n${comment}")
    endforeach()
    string(APPEND content "\n")
    string(REPLACE "@QUILLET_SEMICOLON@" ";" content "${content}")
endif()
file(WRITE "${OUTPUT}.tmp" "${content}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
