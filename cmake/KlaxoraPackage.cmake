# One Debian package, klaxora_<version>_<arch>.deb, of every component the areas install.
# Made by tools/package from a Release build; "cpack -G DEB" in any configured build tree
# works too. Its dependencies come from dpkg-shlibdeps (package dpkg-dev), which reads the
# libraries each installed program links, so the Qt 6 libraries are named only where
# Watchdesk is in the package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME klaxora)
set(CPACK_PACKAGE_VENDOR Norvane)
set(CPACK_PACKAGE_CONTACT "Norvane Klaxora <klaxora@norvane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Klaxora alarm handling: the Heraldon alarm server, the Watchdesk client and tools")
set(CPACK_PACKAGE_DESCRIPTION
    "Alarm Sources of a SCADA installation report their alarms to the alarm server Heraldon, \
which keeps every alarm's state, history and statistics and serves the operators' clients. \
Watchdesk is the operator's desktop alarm client. alarm-cli, feed-tail and source-sim are \
command-line tools. The Heraldon service is installed but neither enabled nor started.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)

# Every file under /etc is a conffile: an upgrade keeps an administrator's change and asks.
get_property(klaxora_conffiles GLOBAL PROPERTY KLAXORA_CONFFILES)
list(JOIN klaxora_conffiles "\n" klaxora_conffiles_text)
file(WRITE ${CMAKE_BINARY_DIR}/debian/conffiles "${klaxora_conffiles_text}\n")
foreach(script postinst prerm postrm)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/${script} ${CMAKE_BINARY_DIR}/debian/${script}
                   COPYONLY)
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_BINARY_DIR}/debian/conffiles ${CMAKE_BINARY_DIR}/debian/postinst
    ${CMAKE_BINARY_DIR}/debian/prerm ${CMAKE_BINARY_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

include(CPack)
