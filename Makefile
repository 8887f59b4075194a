# Thin wrapper around CMake presets; see README.md.
JOBS ?= $(shell nproc)

.PHONY: all bootstrap build test run bench fuzz asan clean

all: build

bootstrap:
	@scripts/bootstrap

build: bootstrap
	cmake --preset dev
	cmake --build --preset dev -j $(JOBS)

test: build
	ctest --preset dev -j $(JOBS)

run: bootstrap
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	@# Exit status 3: there is no desktop session (velmora has said so in one line).
	@build/release/app/velmora; status=$$?; [ $$status -eq 0 ] || [ $$status -eq 3 ] || exit $$status

bench:
	@scripts/bootstrap --bench
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	bench/run-benchmarks build/release

fuzz:
	@scripts/bootstrap --fuzz
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)

asan: bootstrap
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

clean:
	rm -rf build
