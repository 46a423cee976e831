# A 64-bit time_t and 64-bit file offsets on every target, whatever the
# caller passes: 32-bit glibc targets (i386, armhf) have 32-bit ones unless
# asked, and their clock then fails from 19 January 2038 on, as do files
# past 2 GiB and 64-bit inode numbers; mingw-w64 has a 32-bit off_t. A target where they cannot be had
# stops the configure.
include(CheckCXXSourceCompiles)

if(CMAKE_SIZEOF_VOID_P EQUAL 4 OR WIN32)
  add_compile_definitions(_FILE_OFFSET_BITS=64 _TIME_BITS=64)
endif()

get_directory_property(CMAKE_REQUIRED_DEFINITIONS COMPILE_DEFINITIONS)
list(TRANSFORM CMAKE_REQUIRED_DEFINITIONS PREPEND -D)
check_cxx_source_compiles([=[
#include <sys/types.h>
#include <ctime>
static_assert(sizeof(std::time_t) == 8 && sizeof(off_t) == 8);
int main() { return 0; }
]=] OPERNAM_HAVE_64BIT_TIME_AND_OFFSETS)
unset(CMAKE_REQUIRED_DEFINITIONS)
if(NOT OPERNAM_HAVE_64BIT_TIME_AND_OFFSETS)
  message(FATAL_ERROR "${CMAKE_CXX_COMPILER} gives no 64-bit time_t and off_t for this target")
endif()
