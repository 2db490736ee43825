# highlight.js, the extra grammars Quillet ships, the syntax themes and marked. The libraries
# come from the npm packages pinned in package.json; each file is copied into the build tree
# under the name the application loads it by, and compiled in under ":/highlight", ":/themes"
# and ":/markdown".

set(_hljs ${QUILLET_NODE_MODULES}/@highlightjs/cdn-assets)
set(_catppuccin ${QUILLET_NODE_MODULES}/@catppuccin/highlightjs/css)
set(_marked ${QUILLET_NODE_MODULES}/marked/lib/marked.umd.js)
foreach(_required ${_marked} ${_hljs}/highlight.min.js ${_hljs}/languages/powershell.min.js ${_catppuccin}/catppuccin-mocha.css)
    if(NOT EXISTS ${_required})
        message(FATAL_ERROR "${_required} is missing: the JavaScript packages are not installed.\n"
                            "Run scripts/install-deps.sh (or `npm ci` in ${PROJECT_SOURCE_DIR}) and configure again.")
    endif()
endforeach()

set(_generated ${CMAKE_CURRENT_BINARY_DIR}/generated)
set(_bundle_script ${CMAKE_CURRENT_SOURCE_DIR}/BundleTextResource.cmake)
set(_highlight_resources "")

# quillet_bundle_resource(<path under the resource root> INPUTS <files> [STRIP_CODE_ELEMENT])
# Style sheets (".css") get their comments moved to the end (see BundleTextResource.cmake).
function(quillet_bundle_resource path)
    cmake_parse_arguments(ARG "STRIP_CODE_ELEMENT" "" "INPUTS" ${ARGN})
    set(comments_last OFF)
    if(path MATCHES "\\.css$")
        set(comments_last ON)
    endif()
    set(output ${_generated}/${path})
    list(JOIN ARG_INPUTS "|" inputs)
    set(strip OFF)
    if(ARG_STRIP_CODE_ELEMENT)
        set(strip ON)
    endif()
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} -DINPUTS=${inputs} -DSTRIP_CODE_ELEMENT=${strip}
                -DCOMMENTS_LAST=${comments_last} -P ${_bundle_script}
        DEPENDS ${ARG_INPUTS} ${_bundle_script}
        COMMENT "Bundling resource ${path}"
        VERBATIM)
    set(_highlight_resources ${_highlight_resources} ${output} PARENT_SCOPE)
endfunction()

# The base build lacks PowerShell; its grammar registers itself with the hljs global.
quillet_bundle_resource(highlight/highlight.min.js INPUTS ${_hljs}/highlight.min.js ${_hljs}/languages/powershell.min.js)
quillet_bundle_resource(highlight/unroll-repeats.js
    INPUTS ${CMAKE_CURRENT_SOURCE_DIR}/highlight/unroll-repeats.js)
quillet_bundle_resource(highlight/highlight-tokens.js
    INPUTS ${CMAKE_CURRENT_SOURCE_DIR}/highlight/highlight-tokens.js)

# Every style sheet of the syntax theme table (editor/SyntaxThemeDefinition.h), by resource name.
foreach(_name atom-one-dark.min atom-one-light.min androidstudio.min intellij-light.min
              stackoverflow-dark.min stackoverflow-light.min tokyo-night-dark.min tokyo-night-light.min
              vs2015.min vs.min)
    quillet_bundle_resource(themes/${_name}.css INPUTS ${_hljs}/styles/${_name}.css)
endforeach()
quillet_bundle_resource(themes/gruvbox-dark.min.css INPUTS ${_hljs}/styles/base16/gruvbox-dark-medium.min.css)
quillet_bundle_resource(themes/gruvbox-light.min.css INPUTS ${_hljs}/styles/base16/gruvbox-light-medium.min.css)
quillet_bundle_resource(themes/solarized-dark.min.css INPUTS ${_hljs}/styles/base16/solarized-dark.min.css)
quillet_bundle_resource(themes/solarized-light.min.css INPUTS ${_hljs}/styles/base16/solarized-light.min.css)
quillet_bundle_resource(themes/catppuccin-mocha.min.css INPUTS ${_catppuccin}/catppuccin-mocha.css STRIP_CODE_ELEMENT)
quillet_bundle_resource(themes/catppuccin-latte.min.css INPUTS ${_catppuccin}/catppuccin-latte.css STRIP_CODE_ELEMENT)
quillet_bundle_resource(themes/quillet-dark.min.css INPUTS ${CMAKE_CURRENT_SOURCE_DIR}/themes/quillet-dark.min.css)
quillet_bundle_resource(themes/quillet-light.min.css INPUTS ${CMAKE_CURRENT_SOURCE_DIR}/themes/quillet-light.min.css)

# The browser build of marked defines the global "marked"; the page script runs after it.
quillet_bundle_resource(markdown/marked.min.js INPUTS ${_marked})
quillet_bundle_resource(markdown/compiled-rules.js INPUTS ${CMAKE_CURRENT_SOURCE_DIR}/markdown/compiled-rules.js)
quillet_bundle_resource(markdown/markdown-page.js INPUTS ${CMAKE_CURRENT_SOURCE_DIR}/markdown/markdown-page.js)

qt_add_resources(quillet_resources quillet_highlight
    PREFIX "/"
    BASE ${_generated}
    FILES ${_highlight_resources}
)
