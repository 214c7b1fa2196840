# Front door: every target installs what the build is missing first.
#   make test       build and run every test
#   make sanitize   the same under AddressSanitizer and UndefinedBehaviorSanitizer

JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps build test sanitize clean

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

clean:
	rm -rf build build-asan
