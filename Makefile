# Thin wrapper around CMake. `make` builds build/bin/{callord,weedout,dedupe,opdump}.
BUILD    ?= build
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
MAKEFLAGS += --no-print-directory
space := $(subst ,, )

# The builds below run make with their own -j; they get none of this make's
# job slots, so that `make -jN` here neither warns nor doubles the jobs.
CMAKE_BUILD = MAKEFLAGS=--no-print-directory cmake --build

.PHONY: all configure check example clean install uninstall package tools help

all: configure
	$(CMAKE_BUILD) "$(BUILD)" -j $(JOBS)

help:
	@echo "make [all]         build the programs into $(BUILD)/bin/"
	@echo "make example       build, then run each program on a copy of the example station"
	@echo "make check         build and run every test (as root, install the test tools first);"
	@echo "                   PARTIAL=1 accepts a run without some of them"
	@echo "make check-asan    the tests again, with AddressSanitizer and UBSan, in $(ASAN_BUILD)/"
	@echo "make check-i386, check-s390x, check-arm64, check-armhf, check-libcxx"
	@echo "                   the tests on other targets and tool chains, each in build-<name>/"
	@echo "make compare-builds the programs of those trees against $(BUILD)/'s, byte for byte"
	@echo "make fuzz          run each fuzz target for FUZZ_SECONDS seconds (clang)"
	@echo "make bench         time the programs against their floors and peers, in $(BENCH_BUILD)/"
	@echo "make install       install into PREFIX (/usr/local), under DESTDIR if given"
	@echo "make uninstall     remove the files of the last install"
	@echo "make package       the Debian source package and .deb, into $(BUILD)/"
	@echo "make check-buildd  the package built from its .dsc as a Debian buildd does, in $(BUILDD_BUILD)/ (as root)"
	@echo "make windows       the Windows programs, cross-built into $(WINDOWS_BUILD)/bin/, and their zip"
	@echo "make check-windows their tests under wine (as root, installs wine first)"
	@echo "make tools         install the packages the tests need (as root)"
	@echo "make clean         remove every tree these make"
	@echo "Variables: BUILD, JOBS, CMAKE_FLAGS, PARTIAL, PREFIX, DESTDIR, MAINTAINER, WINDOWS_BUILD."

configure:
	$(call configure-tree,$(BUILD),$(CMAKE_FLAGS))

# $(call configure-tree,DIR,FLAGS): the one configure of every tree, run each
# time, so that the flags given now take on a tree configured before and
# tools installed since (GoogleTest after a `make example`) are found.
# $(call build-tree,DIR,FLAGS[,TARGETS]) configures and builds it;
# $(call test-tree,DIR,FLAGS) also runs every test. A run without every
# test tool ends by saying what it left out and fails, unless PARTIAL=1 is
# given.
configure-tree = cmake -S . -B "$(1)" $(2) >/dev/null
define build-tree
	$(call configure-tree,$(1),$(2))
	$(CMAKE_BUILD) "$(1)" -j $(JOBS) $(if $(3),--target $(3))
endef
define test-tree
	$(call build-tree,$(1),$(2))
	cd "$(1)" && ctest --output-on-failure -j $(JOBS)
	@PARTIAL=$(PARTIAL) sh tests/install-tools.sh report "$(1)"
endef

# Installs missing test tools first (as root), then builds and runs every test.
check: tools
	$(call test-tree,$(BUILD),$(CMAKE_FLAGS))

tools:
	@sh tests/install-tools.sh check

example: all
	@sh examples/run.sh "$(BUILD)"

# PREFIX sets the install prefix (default /usr/local); DESTDIR, passed on
# to cmake through the environment, stages the install under another root.
# `make uninstall` (with the same DESTDIR) removes the files of the last
# install from this build.
install: all
	cmake --install "$(BUILD)" $(if $(PREFIX),--prefix "$(PREFIX)")

uninstall:
	cmake -DMANIFEST="$(BUILD)/install_manifest.txt" -P cmake/uninstall.cmake

# The Debian source package (.dsc, orig and debian tarballs) and the binary
# package with its .buildinfo and .changes, built by the platform's tools
# from a copy of the tree under $(BUILD)/package/ and left in $(BUILD)/.
# MAINTAINER names the package's maintainer ("Name <address>"); without it,
# DEBFULLNAME and DEBEMAIL when both are set, else the project's default.
MAINTAINER ?= $(if $(and $(DEBFULLNAME),$(DEBEMAIL)),$(DEBFULLNAME) <$(DEBEMAIL)>)
export MAINTAINER
package:
	@sh tests/install-tools.sh package
	@JOBS=$(JOBS) sh packaging/build-package.sh "$(BUILD)"

# The package built from its .dsc as Debian's build daemons build it: in a
# clean bookworm chroot (debootstrap --variant=buildd, kept as a tarball in
# BUILDD_BUILD) with the Build-Depends from Debian's archive, as a user
# with fakeroot, without network, terminal or /dev/fuse; again with
# /dev/fuse closed to the user and another PATH, language, zone and umask
# in a path with blanks, and without the tests: the same .deb each time.
# The .dsc, the buildd build's files and the logs are left in BUILDD_BUILD.
# As root.
BUILDD_BUILD ?= build-buildd
.PHONY: check-buildd
check-buildd:
	@sh tests/install-tools.sh buildd
	@sh packaging/check-buildd.sh "$(BUILDD_BUILD)"

# Times the programs on the largest inputs they take and on parts of them,
# each against its floor (the same system calls without its logic) and the
# tools a keeper would use instead, in a Release tree of its own; counts
# callord's instructions under callgrind, in that tree and as the package
# builds it; writes the table and the times by size as CSV and a plot.
BENCH_BUILD  ?= build-bench
BENCH_ROUNDS ?= 15
.PHONY: bench
bench:
	@sh tests/install-tools.sh bench
	$(call build-tree,$(BENCH_BUILD),-DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF $(CMAKE_FLAGS),callord weedout dedupe)
	@sh bench/package-build.sh "$(BENCH_BUILD)/package" $(JOBS)
	cmake -S bench -B "$(BENCH_BUILD)/tools" >/dev/null
	$(CMAKE_BUILD) "$(BENCH_BUILD)/tools" -j $(JOBS)
	"$(BENCH_BUILD)/tools/make_inputs" "$(BENCH_BUILD)/inputs"
	"$(BENCH_BUILD)/tools/bench_run" "$(BENCH_BUILD)/bin" "$(BENCH_BUILD)/package/bin" "$(BENCH_BUILD)/inputs" \
	    "$(BENCH_BUILD)/work" bench/weed.awk "$(BENCH_BUILD)" $(BENCH_ROUNDS)

# The whole test suite again, built with AddressSanitizer and
# UndefinedBehaviorSanitizer in a tree of its own.
ASAN_BUILD ?= build-asan
.PHONY: check-asan
check-asan: tools
	$(call test-tree,$(ASAN_BUILD),-DSANITIZE=ON $(CMAKE_FLAGS))

# Runs each libFuzzer target for FUZZ_SECONDS seconds, in a clang tree of
# its own, with the libFuzzer of the platform's clang (Debian packages clang
# and libclang-rt-dev).
FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 180
FUZZ_CXX     ?= clang++
.PHONY: fuzz
fuzz:
	@command -v $(FUZZ_CXX) >/dev/null || { echo "make fuzz needs $(FUZZ_CXX): apt-get install clang libclang-rt-dev" >&2; exit 1; }
	$(call build-tree,$(FUZZ_BUILD),-DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DFUZZ=ON -DBUILD_TESTING=OFF $(CMAKE_FLAGS),fuzz_targets)
	sh fuzz/run.sh "$(FUZZ_BUILD)" $(FUZZ_SECONDS)

# The suite for other targets and tool chains, each in a tree of its own
# with GoogleTest built there from its sources (Debian package googletest):
# i386 (32 bits, run natively), s390x (big-endian), arm64 and armhf (the
# Raspberry Pi's 64-bit and 32-bit systems), these three run under
# qemu-user, and clang++ with libc++. Each installs its tools first (as
# root).
GTEST_SOURCE ?= /usr/src/googletest
I386_BUILD   ?= build-i386
S390X_BUILD  ?= build-s390x
ARM64_BUILD  ?= build-arm64
ARMHF_BUILD  ?= build-armhf
LIBCXX_BUILD ?= build-libcxx
toolchain   = -DCMAKE_TOOLCHAIN_FILE="$(CURDIR)/cmake/toolchain/$(1).cmake"
cross-flags = $(call toolchain,$(1)) -DGTEST_SOURCE="$(GTEST_SOURCE)" $(CMAKE_FLAGS)
# s390x, arm64 and armhf run under qemu-user, through which the harness
# starts the programs; the tests that start them any other way (a shell,
# tmux, a pseudo-terminal, a death test) say so and skip there.
CROSS = i386 s390x arm64 armhf libcxx
tree-i386   = $(I386_BUILD)
tree-s390x  = $(S390X_BUILD)
tree-arm64  = $(ARM64_BUILD)
tree-armhf  = $(ARMHF_BUILD)
tree-libcxx = $(LIBCXX_BUILD)
.PHONY: $(addprefix check-,$(CROSS)) compare-builds
$(addprefix check-,$(CROSS)): check-%:
	@sh tests/install-tools.sh $*
	$(call test-tree,$(tree-$*),$(call cross-flags,$*))

# The programs of the i386, s390x, arm64, armhf and libc++ trees against those of the
# amd64 g++ tree (BUILD), byte for byte, on the example station and on
# generated and random files, today, in 2038 and in 2040 (work files in
# COMPARE_DIR). It builds each tree first; run the checks above before it
# to install their tools.
COMPARE_DIR ?= build-compare
compare-builds:
	$(call build-tree,$(BUILD),$(CMAKE_FLAGS))
	$(call build-tree,$(I386_BUILD),$(call cross-flags,i386))
	$(call build-tree,$(S390X_BUILD),$(call cross-flags,s390x))
	$(call build-tree,$(ARM64_BUILD),$(call cross-flags,arm64))
	$(call build-tree,$(ARMHF_BUILD),$(call cross-flags,armhf))
	$(call build-tree,$(LIBCXX_BUILD),$(call cross-flags,libcxx))
	JOBS=$(JOBS) sh tests/cross/compare_builds.sh "$(COMPARE_DIR)" "$(BUILD)" "$(I386_BUILD)" "$(S390X_BUILD)" \
	    "$(ARM64_BUILD)" "$(ARMHF_BUILD)" "$(LIBCXX_BUILD)"

# The four programs as Windows console programs, cross-built with
# mingw-w64 (installed first, as root) into a tree of their own, linked
# statically: they need no DLL beyond Windows' own. Then the zip a Windows
# keeper unpacks: the programs, the Windows README (windows/README.txt), the
# licence, the manual pages as text and the example station, in
# $(WINDOWS_BUILD)/.
WINDOWS_BUILD ?= build-windows
windows-flags = $(call toolchain,mingw-w64) -DBUILD_TESTING=OFF
.PHONY: windows
windows:
	@sh tests/install-tools.sh windows
	$(call build-tree,$(WINDOWS_BUILD),$(windows-flags) $(CMAKE_FLAGS),callord weedout dedupe opdump)
	@sh windows/zip.sh "$(WINDOWS_BUILD)"

# The Windows programs' version resources and manifests, the zip's contents
# and its bytes under another umask and user, then the programs under wine,
# headless, in a Linux tree of its own (WINDOWS_TEST_BUILD) whose tests run them there, with a wine prefix of
# its own: every fixture case and the whole-program suites that apply, the
# fault cases on a test-only Windows tree built with the fault layer
# (WINDOWS_FAULT_BUILD; the shipped programs are checked to carry none of
# it), the console in a tmux pane, the Command Prompt lines of the Windows
# README typed in wine's cmd, and the comparison of their outputs with those
# of the Linux programs (BUILD).
WINDOWS_TEST_BUILD  ?= $(WINDOWS_BUILD)-wine
WINDOWS_FAULT_BUILD ?= $(WINDOWS_BUILD)-faults
WINE_PREFIX         ?= $(WINDOWS_TEST_BUILD)/prefix
WINDOWS_SUITES = fixture_test callord_run_test opdump_test weedout_run_test dedupe_test info_option_test \
	reliability_test windows_faults_test
.PHONY: check-windows
check-windows: windows
	@sh tests/install-tools.sh wine
	sh tests/windows/resources_check.sh "$(WINDOWS_BUILD)"
	sh tests/windows/zip_check.sh "$(WINDOWS_BUILD)"
	$(call build-tree,$(WINDOWS_FAULT_BUILD),$(windows-flags) \
		-DCMAKE_PROJECT_INCLUDE="$(CURDIR)/tests/windows/fault_layer.cmake" $(CMAKE_FLAGS),callord weedout dedupe share_holder)
	@! grep -l FAULT_OP "$(WINDOWS_BUILD)"/bin/*.exe || { echo "the programs above carry the fault layer" >&2; exit 1; }
	$(call build-tree,$(WINDOWS_TEST_BUILD),-DOPERNAM_WINDOWS_PROGRAMS="$(abspath $(WINDOWS_BUILD))/bin" \
		-DOPERNAM_WINDOWS_FAULT_PROGRAMS="$(abspath $(WINDOWS_FAULT_BUILD))/bin" \
		-DOPERNAM_WINE_PREFIX="$(abspath $(WINE_PREFIX))" $(CMAKE_FLAGS),$(WINDOWS_SUITES))
	$(call build-tree,$(BUILD),$(CMAKE_FLAGS),callord weedout dedupe opdump)
	sh tests/windows/wine_prefix.sh "$(WINE_PREFIX)"
	@# Wine itself now and then fails a program's start or end under load
	@# (status 1, the program's own work not begun or not ended as asked):
	@# a failed test runs once more; a fault of the programs fails twice.
	cd "$(WINDOWS_TEST_BUILD)" && ctest --output-on-failure --repeat until-pass:2 -j $(JOBS) -L '^($(subst $(space),|,$(strip $(WINDOWS_SUITES))))$$'
	sh tests/windows/console_test.sh "$(WINDOWS_TEST_BUILD)" "$(BUILD)" "$(WINDOWS_BUILD)"
	sh tests/windows/recipes_test.sh "$(WINDOWS_TEST_BUILD)" "$(WINDOWS_BUILD)"
	JOBS=$(JOBS) sh tests/cross/compare_builds.sh "$(WINDOWS_TEST_BUILD)/compare" "$(BUILD)" "$(WINDOWS_TEST_BUILD)"
	sh tests/windows/wine_prefix.sh "$(WINE_PREFIX)" stop

# Every tree the targets above make.
clean:
	rm -rf "$(BUILD)" "$(ASAN_BUILD)" "$(BENCH_BUILD)" "$(FUZZ_BUILD)" "$(BUILDD_BUILD)" "$(I386_BUILD)" \
		"$(S390X_BUILD)" "$(ARM64_BUILD)" "$(ARMHF_BUILD)" "$(LIBCXX_BUILD)" "$(COMPARE_DIR)" "$(WINDOWS_BUILD)" \
		"$(WINDOWS_TEST_BUILD)" "$(WINDOWS_FAULT_BUILD)"
