# i386 (32-bit x86) with Debian's cross compiler (g++-i686-linux-gnu). The
# programs and tests run on an amd64 host as they are, with the 32-bit C
# and C++ libraries of the host (libc6-i386, lib32stdc++6).
# Usage: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain/i386.cmake ...
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
