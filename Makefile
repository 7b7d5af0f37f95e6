# Front door of the project: `make test` installs what is missing, builds and runs the tests.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: deps build test test-sanitize fuzz bench demo clean

deps:
	./scripts/install-deps.sh

build:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: deps build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The whole test suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer in
# a folder of its own; any report fails the test that caused it. Optimised a little and with
# line tables only, which halves the build time and still gives file:line in the reports.
# The packaging test is left out: its builds are made without the sanitizers, the same as
# those of `make test`.
SANITIZE_BUILD_DIR ?= build-sanitize
SANITIZE_FLAGS = -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
test-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
	  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined"
	cmake --build $(SANITIZE_BUILD_DIR) -j $(JOBS)
	cd $(SANITIZE_BUILD_DIR) && \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) --label-exclude packaging

# Runs each fuzz target (fuzz/) for FUZZ_SECONDS seconds, one after another, starting from
# the committed seeds; new inputs and any crash go into the fuzz build folder.
FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_SECONDS ?= 180
FUZZ_TARGETS = midi_reader:midi config_reader:config patch_loader:patch render:render
FUZZ_FLAGS = -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
fuzz:
	./scripts/install-deps.sh fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	  -DKELVRAN_FUZZ=ON -DCMAKE_CXX_FLAGS="$(FUZZ_FLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
	cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS)
	@set -e; for entry in $(FUZZ_TARGETS); do \
	  target=$${entry%%:*}; seeds=$${entry#*:}; \
	  corpus=$(FUZZ_BUILD_DIR)/corpus/$$target; artifacts=$(FUZZ_BUILD_DIR)/artifacts/$$target/; \
	  mkdir -p $$corpus $$artifacts; \
	  echo "== $$target for $(FUZZ_SECONDS) s"; \
	  ./$(FUZZ_BUILD_DIR)/bin/$${target}_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
	    -rss_limit_mb=2048 -close_fd_mask=3 -print_final_stats=1 \
	    -artifact_prefix=$$artifacts $$corpus fuzz/corpus/$$seeds; \
	done

# Times the engine in a release build of its own: the inner loops, the patch loading, and the
# songs of SONGS (not part of the project) rendered in one process, through libveltrona and
# by the veltrona program, one process per song, beside FluidSynth (installed here if it can
# be; optional).
BENCH_BUILD_DIR ?= build-bench
SONGS ?= ../shared/corpus/blupi
bench: deps
	./scripts/install-bench-deps.sh
	cmake -S . -B $(BENCH_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BENCH_BUILD_DIR) -j $(JOBS) --target veltrona bench_render bench_command \
	  bench_inner_loops bench_patch_loading bench_library
	./scripts/run-benchmarks.sh $(BENCH_BUILD_DIR) $(SONGS)

# Renders the project's demo song with the default instrument set; the build also makes the
# player window, kelvran.
demo: deps build
	./$(BUILD_DIR)/bin/veltrona -Ow -o demo.wav demo/demo-song.mid
	@echo
	@echo "The demo song is in $(CURDIR)/demo.wav"
	@echo "Play it in the player window: $(BUILD_DIR)/bin/kelvran demo/demo-song.mid"

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_BUILD_DIR) $(FUZZ_BUILD_DIR) $(BENCH_BUILD_DIR)
