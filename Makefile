# The two commands of README.md: `make demo` and `make test`.
BUILD := build

.PHONY: deps build demo run screenshot test test-windows test-win32ui fuzz bench package clean

deps:
	scripts/install-deps.sh

# What demo, run, screenshot and package need: the programs, the files installed beside them
# and the demo's capture printer. The tests are built by make test alone (a test reads this
# line and checks that building these builds no test).
PRODUCT_TARGETS := kestrolyn kestrolyn-send kestrolyn_cups kestrolyn-screenshot capture-printer desktop_files

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $$(nproc) --target $(PRODUCT_TARGETS)

demo: build
	scripts/demo.sh

# The window for a person (needs a desktop, or run it under Xvfb).
run: build
	$(BUILD)/src/kestrolyn

screenshot: build
	scripts/screenshot.sh doc/screenshot.png

test: deps
	scripts/run-tests.sh

# The Windows stage alone: the core built with mingw-w64 and tested under Wine.
test-windows:
	scripts/test-windows.sh

# The window on Windows (kestrolyn.exe) under Wine on a private Xvfb display, driven from outside.
test-win32ui:
	scripts/test-win32ui.sh

# The Debian package of the build: $(BUILD)/kestrolyn_<version>_<arch>.deb
package: build
	cd $(BUILD) && cpack -G DEB

# A longer fuzzing run than the tests make: FUZZ_SECONDS per target.
FUZZ_SECONDS ?= 300
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DKESTROLYN_TESTS=OFF -DKESTROLYN_FUZZ=ON -DKESTROLYN_SANITIZE=ON \
	    -DFUZZ_SECONDS=$(FUZZ_SECONDS) >/dev/null
	cmake --build build-fuzz --target fuzz_strtoint fuzz_arguments fuzz_registry_read fuzz_ipname
	cd build-fuzz && ctest --output-on-failure --timeout 0

bench: build
	bench/run.sh

clean:
	rm -rf build build-asan build-fuzz build-tsan build-bench build-win build-logs
