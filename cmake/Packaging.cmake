# The Debian package: cpack (or "make package" at the top) writes kestrolyn_<version>_<arch>.deb
# from the install rules. Its runtime dependencies come from dpkg-shlibdeps on the programs,
# plus Qt's platform plugins, without which the window cannot open.

set(KESTROLYN_MAINTAINER "Kestrolyn maintainers <kestrolyn@quillmar.invalid>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrolyn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Quillmar)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "send print data to a printer unchanged")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KESTROLYN_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS cups)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The long description; CPack puts the summary above it and indents it as a control file wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Kestrolyn sends print data to a printer without rendering or converting it:
a file byte for byte, or the invocation of a macro stored in a PCL printer.
The destination is a printer of the print spooler (CUPS, as a raw document),
a parallel port, or a network printer over raw TCP (port 9100 unless given).

The package holds the window, kestrolyn, and its command-line face for
scripts, kestrolyn-send.")

include(CPack)
