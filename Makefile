# The two commands of README.md: `make demo` and `make test`.
BUILD := build

.PHONY: deps build demo run screenshot test clean

deps:
	scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $$(nproc)

demo: build
	scripts/demo.sh

# The window for a person (needs a desktop, or run it under Xvfb).
run: build
	$(BUILD)/src/kestrolyn

screenshot: build
	scripts/screenshot.sh

test: deps
	scripts/run-tests.sh

clean:
	rm -rf build build-asan
