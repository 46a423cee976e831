# Thin wrapper around CMake. `make` builds build/bin/{callord,weedout,dedupe}.
BUILD    ?= build
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all configure check example clean install package tools

all: configure
	cmake --build $(BUILD) -j $(JOBS)

configure:
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

# Installs missing test tools first (as root), then builds and runs every test.
check: tools
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

tools:
	@sh tests/install-tools.sh

example: all
	@sh examples/run.sh $(BUILD)

# PREFIX sets the install prefix (default /usr/local); DESTDIR, passed on
# to cmake through the environment, stages the install under another root.
install: all
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

# The Debian package, in $(BUILD): opernam_<version>_<arch>.deb.
package: all
	cmake --build $(BUILD) --target package

clean:
	rm -rf $(BUILD)
