# Front door: every target installs what the build is missing first.
#   make test       build and run every test
#   make sanitize   the same under AddressSanitizer and UndefinedBehaviorSanitizer
#   make memcheck   the unit tests under valgrind's memcheck
#   make fuzz [FUZZ_SECONDS=60]   build the fuzz targets, run each that long
#   make install PREFIX=<dir>   install libraries, headers, CMake package, .pc

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60

.PHONY: all deps build test sanitize memcheck fuzz install clean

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

clean:
	rm -rf build build-asan build-fuzz
