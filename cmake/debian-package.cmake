# The Debian package, `cpack` in a build folder: whatever the install rules
# install, under /usr, the program stripped, with the shared libraries it
# links declared as its dependencies by dpkg-shlibdeps. debian-staging.cmake
# adds what Debian asks of a package besides.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME avto)
set(CPACK_PACKAGE_CONTACT "avto maintainers <maintainers@users.noreply.c-seed-bfa59fdb.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keyboard-driven register of vehicle technical passports")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "A single-user register of cars on an 80 x 25 text screen of framed windows\n"
       "and pop-up menus, with Russian texts in code page 866 drawn into any UTF-8\n"
       "terminal: records entered, corrected, deleted, browsed as a passport table\n"
       "and searched by any of ten fields, kept in a text file or on a PostgreSQL\n"
       "server. Without a terminal it checks a register file and exports and\n"
       "imports it as CSV.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The folders the install rules make are 0755 whatever the umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                                GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian-staging.cmake)
# The package holds what the build made and builds nothing itself: `make deb`
# builds first, and the test that packages the tests' build runs beside tests
# of the programs a build would relink.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
include(CPack)
