# `cpack -G DEB` in a build folder makes the Debian package from the install rules: whatever a
# target installs (the app, its desktop entry, its icons, modules it loads) is in the package,
# and nothing else needs listing here.
set(CPACK_PACKAGE_NAME quillet)
set(CPACK_PACKAGE_VENDOR "Quillet")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Quillet lives in the system tray: a tray icon or a global hotkey shows and hides one editor\n"
    "window with split panes of text tabs, syntax highlighting, a Markdown preview and a\n"
    "clipboard history. Everything typed is kept across restarts.")
# A release sets the real address; ".invalid" never reaches anyone by mistake.
set(QUILLET_PACKAGE_MAINTAINER "Quillet maintainers <maintainers@quillet.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${QUILLET_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the linked libraries do not bring: Qt loads the plugins that draw the SVG icons at run
# time, so no library of the program names them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
# A spelling dictionary: without one, spell checking has nothing to check against. xdg-open
# opens the sidebar's other files and the links in their default applications; without it
# Quillet says that nothing can open them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hunspell-en-us | hunspell-dictionary, xdg-utils")

include(CPack)
