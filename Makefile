# Set-up, build and tests on Debian 12. `make test` and `make run` do everything from a fresh machine.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo

.PHONY: deps configure build test run bench clean

deps:
	scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: configure
	cmake --build $(BUILD_DIR)

test: build
	scripts/run-tests.sh $(BUILD_DIR)

run: build
	$(BUILD_DIR)/src/app/quorvel

bench: build
	scripts/run-benchmarks.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)
