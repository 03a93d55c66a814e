# The two commands of README.md: `make demo` and `make test`.
BUILD := build

.PHONY: deps build demo run test clean

deps:
	scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $$(nproc)

demo: build
	scripts/demo.sh

test: deps
	scripts/run-tests.sh

clean:
	rm -rf build build-asan
