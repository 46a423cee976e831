# The Debian package: the three programs and their manual pages under /usr.
# Built with `make package` (cpack in the build directory).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME opernam)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Station tools maintainers <root@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keep a radio station's operator-name files")
set(CPACK_PACKAGE_DESCRIPTION
  "callord sorts the record file OPERNAM.DAT by last connection and screens
out implausible call signs; weedout drops stale operators from the text
export OPERNAM.ASC and writes a ditch report; dedupe removes repeated lines
from NEWOPER.STD. They work on the DOS files of the station's directory.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The library versions come from the built programs when dpkg-dev and file
# are there (cpack needs both for that); else the libraries are named plainly.
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(FILE_PROGRAM file)
if(DPKG_SHLIBDEPS AND FILE_PROGRAM)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()
include(CPack)
