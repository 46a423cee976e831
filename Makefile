# Thin wrapper around CMake. `make` builds build/bin/{callord,weedout,dedupe,opdump}.
BUILD    ?= build
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
MAKEFLAGS += --no-print-directory

# The builds below run make with their own -j; they get none of this make's
# job slots, so that `make -jN` here neither warns nor doubles the jobs.
CMAKE_BUILD = MAKEFLAGS=--no-print-directory cmake --build

.PHONY: all configure check example clean install uninstall package tools

all: configure
	$(CMAKE_BUILD) "$(BUILD)" -j $(JOBS)

configure:
	@test -f "$(BUILD)/CMakeCache.txt" || cmake -S . -B "$(BUILD)" $(CMAKE_FLAGS)

# $(call test-tree,DIR,FLAGS): configures the tree DIR with FLAGS, builds it
# and runs every test. It configures every time, so that tools installed
# since the last configure (GoogleTest after a `make example`) are found
# and the flags given now take.
define test-tree
	cmake -S . -B "$(1)" $(2) >/dev/null
	$(CMAKE_BUILD) "$(1)" -j $(JOBS)
	cd "$(1)" && ctest --output-on-failure -j $(JOBS)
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

# The Debian package, built by the platform's tools from a copy of the tree
# under $(BUILD)/package/, left as $(BUILD)/opernam_<version>_<arch>.deb.
# MAINTAINER names the package's maintainer ("Name <address>"); without it,
# DEBFULLNAME and DEBEMAIL when both are set, else the project's default.
MAINTAINER ?= $(if $(and $(DEBFULLNAME),$(DEBEMAIL)),$(DEBFULLNAME) <$(DEBEMAIL)>)
export MAINTAINER
package:
	@sh tests/install-tools.sh package
	@JOBS=$(JOBS) sh debian/build-package.sh "$(BUILD)"

# Times the programs on the largest inputs they take, against the tools a
# keeper would use instead, in a Release tree of its own, and counts
# callord's instructions under callgrind.
BENCH_BUILD  ?= build-bench
BENCH_ROUNDS ?= 9
.PHONY: bench
bench:
	@sh tests/install-tools.sh bench
	@test -f "$(BENCH_BUILD)/CMakeCache.txt" || cmake -S . -B "$(BENCH_BUILD)" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	$(CMAKE_BUILD) "$(BENCH_BUILD)" -j $(JOBS) --target callord weedout dedupe
	@test -f "$(BENCH_BUILD)/tools/CMakeCache.txt" || cmake -S bench -B "$(BENCH_BUILD)/tools"
	$(CMAKE_BUILD) "$(BENCH_BUILD)/tools" -j $(JOBS)
	"$(BENCH_BUILD)/tools/make_inputs" "$(BENCH_BUILD)/inputs"
	"$(BENCH_BUILD)/tools/bench_run" "$(BENCH_BUILD)/bin" "$(BENCH_BUILD)/inputs" "$(BENCH_BUILD)/work" bench/weed.awk $(BENCH_ROUNDS)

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
	@test -f "$(FUZZ_BUILD)/CMakeCache.txt" || cmake -S . -B "$(FUZZ_BUILD)" -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DFUZZ=ON -DBUILD_TESTING=OFF $(CMAKE_FLAGS)
	$(CMAKE_BUILD) "$(FUZZ_BUILD)" -j $(JOBS) --target fuzz_targets
	sh fuzz/run.sh "$(FUZZ_BUILD)" $(FUZZ_SECONDS)

clean:
	rm -rf "$(BUILD)"
