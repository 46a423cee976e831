# The host's clang++ with LLVM's C++ library, libc++ (Debian packages
# clang, libc++-dev, libc++abi-dev), in place of g++ and libstdc++.
# Usage: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain/libcxx.cmake ...
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_FLAGS_INIT -stdlib=libc++)
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT -stdlib=libc++)
endforeach()
