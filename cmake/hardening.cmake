# Hardening for every build, not only the package: position-independent
# programs, a stack protector, stack clash and control-flow protection,
# fortified libc calls where the compiler optimises, and relocations made
# read-only after start with every symbol bound at once.
#
# Every function of ours then starts with endbr64, but on Debian 12 the
# programs carry no IBT/SHSTK property note: the C library's start files
# (Scrt1.o, crti.o, crtn.o) are built without it, so the linker leaves it
# out, as it does for every program of the platform. Forcing the note
# (-z ibt -z shstk) would claim it for start code that lacks endbr64.
include(CheckCXXCompilerFlag)
include(CheckPIESupported)

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
check_pie_supported()

add_compile_options(-fstack-protector-strong)
# Windows probes each new stack page itself, and its control-flow guard is
# no GCC flag; mingw-w64's GCC 12 stops with an internal error on stack
# clash protection.
set(probe_flags -fstack-clash-protection -fcf-protection)
if(WIN32)
  set(probe_flags)
endif()
foreach(flag ${probe_flags})
  string(MAKE_C_IDENTIFIER "HAVE${flag}" have_flag)
  check_cxx_compiler_flag(${flag} ${have_flag})
  if(${have_flag})
    add_compile_options(${flag})
  endif()
endforeach()

# _FORTIFY_SOURCE works only with optimisation; the sanitizer builds check
# the same calls themselves, and better. A level given from outside (the
# package's build flags) stands.
if(NOT SANITIZE AND NOT FUZZ AND NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>")
endif()

if(WIN32)
  # Windows programs: address-space randomisation (also above 4 GiB) and
  # no code run from data pages; the stack protector's run-time (libssp)
  # is linked in.
  add_link_options(-Wl,--dynamicbase -Wl,--high-entropy-va -Wl,--nxcompat -fstack-protector-strong)
else()
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
