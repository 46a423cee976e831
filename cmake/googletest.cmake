# GoogleTest built in the tree from its sources (Debian package
# googletest, /usr/src/googletest) with the tree's compiler and C++
# library: for a cross target, or for libc++, with which the installed
# libgtest (built for libstdc++ on the host) cannot link. It gets the
# targets the installed one has.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
if(NOT EXISTS "${GTEST_SOURCE}/CMakeLists.txt")
  message(FATAL_ERROR "GTEST_SOURCE=${GTEST_SOURCE} holds no GoogleTest sources (Debian package googletest)")
endif()
add_subdirectory("${GTEST_SOURCE}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
# GoogleTest's own build names them GTest::gtest and GTest::gtest_main.
# Its sources are not held to the tree's warnings (g++ 12 warns on one for
# 32-bit targets).
target_compile_options(gtest PRIVATE -w)
target_compile_options(gtest_main PRIVATE -w)
set(GTest_FOUND TRUE)
