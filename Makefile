# The two commands of the README, and a few more for developers.
BUILD ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-bench
OUT ?= out/quickstart
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build program run test test-fast test-asan bench fuzz golden-update clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DGRIDELLE_TESTS=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The program alone, in the same folder configured without the test suite
# (GoogleTest is not needed); `make build` and `make test` configure it back
# with the tests and reuse the program's objects.
program:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DGRIDELLE_TESTS=OFF >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target gridelle

run: program
	mkdir -p $(OUT)
	cp examples/quickstart/GridelleSettings.txt $(OUT)/
	cd $(OUT) && $(CURDIR)/$(BUILD)/gridelle </dev/null
	@echo
	@echo "Output files are in $(OUT)/"

# The whole suite, in the optimised build and then under AddressSanitizer
# and UndefinedBehaviorSanitizer.
test: test-fast test-asan

test-fast: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DGRIDELLE_SANITIZE=ON >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# The benchmark suite, in its own optimised build (not part of the tests):
# the generator against std::mt19937, then every scenario in a child process
# of its own, then the scale series, then the speed and memory targets, then
# the memory series of whole runs (the scale series' plot goes to
# $(BENCH_BUILD)/scale.svg, the memory series' to $(BENCH_BUILD)/memory.svg;
# BENCH_ARGS=--memory-series=10000 cuts the series short). Extra arguments go in
# BENCH_ARGS, for example BENCH_ARGS=--loci-scale=2 or
# BENCH_ARGS=--benchmark_filter=s2 (see bench/gridelle_bench.cpp).
bench:
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DGRIDELLE_BENCH=ON -DGRIDELLE_TESTS=OFF >/dev/null
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target gridelle_bench
	$(BENCH_BUILD)/bench/gridelle_bench --scale-svg=$(BENCH_BUILD)/scale.svg \
	  --memory-svg=$(BENCH_BUILD)/memory.svg $(BENCH_ARGS)

# Runs every fuzz target for FUZZ_SECONDS seconds each, from its corpus
# (new inputs go to $(FUZZ_BUILD)/corpus/<target>, failing ones to
# $(FUZZ_BUILD)/artifacts/<target>). The paths are absolute: the run targets
# work in scratch directories of their own.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_DIR = $(abspath $(FUZZ_BUILD))
fuzz:
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Debug -DGRIDELLE_FUZZ=ON -DGRIDELLE_TESTS=OFF >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	for t in $(FUZZ_DIR)/fuzz/*_fuzz; do \
	  n=$$(basename $$t _fuzz); mkdir -p $(FUZZ_DIR)/corpus/$$n $(FUZZ_DIR)/artifacts/$$n; \
	  $$t -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2560 \
	    -dict=$(CURDIR)/fuzz/keywords.dict -artifact_prefix=$(FUZZ_DIR)/artifacts/$$n/ \
	    $(FUZZ_DIR)/corpus/$$n $(CURDIR)/fuzz/corpus/$$n || exit 1; \
	done

golden-update: build
	tests/golden/update.sh

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD) out
