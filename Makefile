# Thin wrapper around CMake presets; see README.md.
JOBS ?= $(shell nproc)
# Where `make install` puts Velmora (DESTDIR, when set, is put in front as usual).
PREFIX ?= /usr/local
# The release build `make deb` packages, and where the package goes (tests give folders of their own).
DEB_BUILD ?= build/release
DEB_OUT ?= build/deb

.PHONY: all bootstrap build test run install deb bench fuzz asan clean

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

# The release build of what is installed (the executable, its icons, the translated desktop entry
# and AppStream file, the manual page and the changelog), nothing else.
install: bootstrap
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target velmora velmora_app_icons velmora_docs velmora_desktop_files
	cmake --install build/release --prefix $(PREFIX) --strip

deb: bootstrap
	cmake --preset release -B $(DEB_BUILD)
	cmake --build $(DEB_BUILD) -j $(JOBS) --target velmora velmora_app_icons velmora_docs velmora_desktop_files
	cd $(DEB_BUILD) && cpack -G DEB -B $(abspath $(DEB_OUT))
	@echo "Install it with: sudo apt-get install ./$(DEB_OUT)/velmora_*.deb"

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
