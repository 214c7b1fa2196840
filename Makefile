# Front door: every target installs what the build is missing first.
#   make demo       build the slab-shield example (and only what it needs),
#                   run it and draw its figure: build/slab-shield.svg, .png
#   make demo-3d [DEMO3D_SECONDS=20]   the three-dimensional benchmark with
#                   a dog-leg duct, every method that many CPU seconds; the
#                   pictures go to build/void-benchmark-*.svg and .png
#   make test       build and run every test
#   make sanitize   the same under AddressSanitizer and UndefinedBehaviorSanitizer
#   make tsan       the threaded tests and runs under ThreadSanitizer
#   make memcheck   the unit tests under valgrind's memcheck
#   make fuzz [FUZZ_SECONDS=60]   build the fuzz targets, run each that long
#   make install PREFIX=<dir>   install libraries, headers, CMake package, .pc
#   make bench      run the benchmarks: JSON in build/bench.json, ratio table
#   make bench BENCH_ARGS="--benchmark_filter=IStore"   a run of your own:
#                   JSON in build/bench-args.json, build/bench.json kept
#   make docs       the API reference of both libraries in build/docs/html
#                   (DOCS_WARN_AS_ERROR=YES fails on any Doxygen warning)
#   make format     format every tracked C++ file as .clang-format says
#   make check-format   check that every tracked C++ file is formatted, as
#                   CI does (scripts/check-format; it changes no file)

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60
DEMO3D_SECONDS ?= 20
DOCS_WARN_AS_ERROR ?= NO
# Many short repetitions, interleaved at random: a slow spell of a shared
# machine then falls on every figure and its floor alike.
BENCH_ARGS ?= --benchmark_repetitions=20 --benchmark_min_time=0.02 \
              --benchmark_enable_random_interleaving=true
# A run with arguments of its own (a filter, fewer repetitions) writes its
# results beside the full run's, which it leaves as they were; BENCH_OUT
# names another file. qn-bench's own report goes to the .log beside it.
ifeq ($(origin BENCH_ARGS),file)
BENCH_OUT ?= build/bench.json
else
BENCH_OUT ?= build/bench-args.json
endif
BENCH_LOG = $(patsubst %.json,%,$(BENCH_OUT)).log

.PHONY: all deps configure build demo demo-3d test sanitize tsan memcheck fuzz install bench docs format clean check-format

all: build

deps:
	scripts/install-deps

configure: deps
	cmake --preset default

build: configure
	cmake --build --preset default --parallel $(JOBS)

# A beam on 15 mean free paths of shield, where analog Monte Carlo transmits
# a few dozen particles in a million histories. Only the example and the
# libraries it links are built; `make test` builds the rest.
demo: configure
	cmake --build --preset default --parallel $(JOBS) --target qn-slab-shield
	build/examples/slab-shield/qn-slab-shield --method all --thickness 15 \
	  --layers 15 --scatter 0.5 --histories 1000000 --json build/slab-shield.json
	/usr/bin/python3 examples/slab-shield/plot.py build/slab-shield.json
	@echo "The figure: build/slab-shield.svg and build/slab-shield.png"

# Problem 3 case ii of the benchmarks with voids: a dog-leg duct, isotropic
# scattering, 22 detectors near and far; analog against the weight windows
# and importances learnt from an analog start.
demo-3d: configure
	cmake --build --preset default --parallel $(JOBS) --target qn-void-benchmark
	build/examples/void-benchmark/qn-void-benchmark --problem 3 --case ii \
	  --method all --seconds $(DEMO3D_SECONDS) \
	  --learn-seconds $$(( ($(DEMO3D_SECONDS) + 4) / 5 )) \
	  --json build/void-benchmark.json
	/usr/bin/python3 examples/void-benchmark/plot.py build/void-benchmark.json \
	  build/void-benchmark
	@echo "The pictures: build/void-benchmark-flux.svg, -windows.svg, -errors.svg (and .png)"

test: build
	scripts/ctest-columns --preset default

sanitize: deps
	cmake --preset asan
	cmake --build --preset asan --parallel $(JOBS)
	scripts/ctest-columns --preset asan

# Only the threaded tests (label `threads`) are built and run.
tsan: deps
	cmake --preset tsan
	cmake --build --preset tsan --parallel $(JOBS)
	ctest --preset tsan

memcheck: build
	scripts/install-deps valgrind
	scripts/run-memcheck build

fuzz:
	scripts/install-deps clang libclang-rt-14-dev
	cmake --preset fuzz
	cmake --build --preset fuzz --parallel $(JOBS)
	scripts/run-fuzz $(FUZZ_SECONDS)

install: build
	cmake --install build --prefix "$(PREFIX)"

bench: build
	@echo "qn-bench: results in $(BENCH_OUT), its own report in $(BENCH_LOG)"
	@if [ "$(BENCH_OUT)" != build/bench.json ]; then \
	  echo "qn-bench: BENCH_ARGS of your own; build/bench.json is left as it was"; \
	else echo "qn-bench: about a minute"; fi
	build/bench/qn-bench $(BENCH_ARGS) --benchmark_display_aggregates_only=true \
	  --benchmark_out="$(BENCH_OUT)" --benchmark_out_format=json \
	  > "$(BENCH_LOG)" 2>&1 || { tail -n 5 "$(BENCH_LOG)"; exit 1; }
	build/bench/qn-bench-table "$(BENCH_OUT)"

# The generated version header is documented too, so the build is
# configured first.
docs: deps
	scripts/install-deps doxygen
	cmake --preset default >/dev/null
	mkdir -p build/docs
	( cat docs/Doxyfile; echo "WARN_AS_ERROR = $(DOCS_WARN_AS_ERROR)" ) | doxygen -
	@echo "The API reference: build/docs/html/index.html"

format:
	scripts/install-deps clang-format
	scripts/check-format --fix

check-format:
	scripts/install-deps clang-format
	scripts/check-format

clean:
	rm -rf build build-asan build-tsan build-fuzz
