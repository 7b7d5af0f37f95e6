# Front door of the project: `make test` installs what is missing, builds and runs the tests.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: deps build test demo clean

deps:
	./scripts/install-deps.sh

build:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: deps build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# Renders the project's demo song with the default instrument set.
demo: deps build
	./$(BUILD_DIR)/bin/veltrona -Ow -o demo.wav demo/demo-song.mid
	@echo
	@echo "The demo song is in $(CURDIR)/demo.wav"

clean:
	rm -rf $(BUILD_DIR)
