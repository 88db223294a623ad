# The Debian package: cpack -G DEB in the build folder makes qivparser_VERSION_ARCH.deb of
# what cmake --install installs, placed under /usr. Its dependencies are the libraries the
# programs link, as dpkg-shlibdeps finds them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qivparser)
set(CPACK_PACKAGE_VENDOR "The QivParser developers")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CONTACT "The QivParser developers <dev@qivparser.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "player and debugger for .qiv visual-novel scripts")
# Lines of at most 79 characters, as Debian asks: CPack keeps the lines as they are.
set(CPACK_PACKAGE_DESCRIPTION "QivParser plays stories written as .qiv scripts, a small visual-novel
language: backgrounds, characters in their poses, pictures and buttons,
narration typed out in a text window, choice menus, music and sounds, and
variables kept between playthroughs. Readers can save and load, skip what
they have read and look back over the history.

Around the story it shows a debugger for the story's author: a console that
logs what the story does and runs typed commands, the script with
breakpoints and stepping, and the variables, the call stack, the labels and
the characters. qivparser --check finds a script's problems without playing
it, and qivparser --explore plays every path of a story and reports what
goes wrong on each.

The package holds the example story and qivassets, the tool that made its
pictures and sounds.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Compresses the manual pages and writes the changelog once the files are staged.
set(CPACK_QIV_RELEASE_DATE ${QIV_RELEASE_DATE})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/DebianFiles.cmake)
include(CPack)
