# Front door: every target installs what the build is missing first.
#   make test       build and run every test
#   make sanitize   the same under AddressSanitizer and UndefinedBehaviorSanitizer
#   make install PREFIX=<dir>   install libraries, headers, CMake package, .pc
#   make bench      run the benchmarks: JSON in build/bench.json, ratio table

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
# Many short repetitions, interleaved at random: a slow spell of a shared
# machine then falls on every figure and its floor alike.
BENCH_ARGS ?= --benchmark_repetitions=20 --benchmark_min_time=0.02 \
              --benchmark_enable_random_interleaving=true

.PHONY: all deps build test sanitize install bench clean

all: build

deps:
	scripts/install-deps

build: deps
	cmake --preset default
	cmake --build --preset default --parallel $(JOBS)

test: build
	ctest --preset default

sanitize: deps
	cmake --preset asan
	cmake --build --preset asan --parallel $(JOBS)
	ctest --preset asan

install: build
	cmake --install build --prefix "$(PREFIX)"

bench: build
	@echo "qn-bench: about a minute; its own report goes to build/bench.log"
	build/bench/qn-bench $(BENCH_ARGS) --benchmark_display_aggregates_only=true \
	  --benchmark_out=build/bench.json --benchmark_out_format=json \
	  > build/bench.log 2>&1 || { tail -n 5 build/bench.log; exit 1; }
	build/bench/qn-bench-table build/bench.json

clean:
	rm -rf build build-asan
