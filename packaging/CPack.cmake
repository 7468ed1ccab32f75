# The Debian package: `cpack -G DEB` in the build folder gives zelquimo_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelquimo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Zelquimo <zelquimo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Consulta de medicamentos para farmácias")
set(CPACK_PACKAGE_DESCRIPTION "Referência de medicamentos para balconistas e prescritores: produtos, \
laboratórios, princípios ativos, similares, patologias e ação terapêutica, sobre um banco Firebird. \
Inclui um banco de exemplo.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# Libraries (Qt 6 Widgets, the Firebird client) come from dpkg-shlibdeps; the rest is loaded at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "firebird3.0-server-core, fonts-wine, fonts-liberation2, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA)
foreach(file conffiles postinst triggers)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/${file}.in ${CMAKE_BINARY_DIR}/packaging/debian/${file} @ONLY)
    list(APPEND CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/packaging/debian/${file})
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Some files go to fixed places (/opt, /etc/opt) whatever the prefix.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/tools-present.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/own-folders.cmake)
include(CPack)
