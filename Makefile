# Thin driver over CMake: each target installs what it needs (Debian), builds, and runs.
BUILD_PACKAGES := cmake make g++ pkg-config libspng-dev zlib1g-dev libpugixml-dev nlohmann-json3-dev libzstd-dev libelf-dev libgif-dev
TEST_PACKAGES := libgtest-dev libtifiles-dev binutils-m68k-linux-gnu gcc-m68k-linux-gnu libunicorn-dev strace groff-base imagemagick pngcheck clang tiled tiemu xvfb xauth xdotool
# The builds' and tests' parallel jobs: make's own -jN where it was given one (make fills MAKEFLAGS
# in only once it has read this file, so JOBS is worked out where it is used), else every
# processor; JOBS=N sets it outright.
kit_processors := $(shell nproc 2>/dev/null || echo 2)
JOBS ?= $(or $(patsubst -j%,%,$(filter -j%,$(MAKEFLAGS))),$(kit_processors))

.PHONY: all demo check check-format check-static check-sanitize check-windows windows fuzz bench install deb deb-check windows-zip check-windows-zip clean
MINGW_PACKAGES := g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev
WINDOWS_PACKAGES := $(MINGW_PACKAGES) wine64 wine

PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1

all: demo

# release TARGETS...: the Release programs in build/demo/bin, for the demo, the bench and the
# Windows zip's check alike; graypng with libspng built from Debian's source and zlib linked
# statically, as the others are, where the source can be had (else against the shared libspng).
define release
	@tools/need-packages $(BUILD_PACKAGES)
	cmake -S . -B build/demo -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release \
	    $$(tools/debian-source libspng build/spng-src spng/spng.c >/dev/null 2>&1 && echo -DKIT_SPNG_SOURCE=$(CURDIR)/build/spng-src) >/dev/null
	cmake --build build/demo -j $(JOBS) $(if $(1),--target $(1))
endef

# suite FOLDER, CMAKE_OPTIONS: the whole test suite, warnings as errors, every peer required.
define suite
	@tools/need-packages $(BUILD_PACKAGES) $(TEST_PACKAGES)
	cmake -S . -B build/$(1) -DKIT_WERROR=ON -DKIT_REQUIRE_PEERS=ON $(2) >/dev/null
	cmake --build build/$(1) -j $(JOBS)
	ctest --test-dir build/$(1) --output-on-failure --timeout 600 -j $(JOBS) --output-junit results.xml
	@tools/not-run build/$(1)/results.xml
endef

demo:
	$(call release)
	@tools/demo build/demo/bin build/demo/out

check:
	$(call suite,check,-DCMAKE_BUILD_TYPE=RelWithDebInfo)

# Every C++ source as .clang-format lays it out.
check-format:
	@tools/need-packages clang-format git
	git ls-files '*.cpp' '*.hpp' | xargs clang-format --dry-run -Werror

# The whole suite again against the programs as a Release build links them: statically.
check-static:
	$(call suite,static,-DCMAKE_BUILD_TYPE=Release -DKIT_STATIC=ON)

# The whole suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
check-sanitize:
	$(call suite,sanitize,-DKIT_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo)

# The programs for 64-bit Windows, cross-built and statically linked, in build/windows/bin;
# graypng with libspng, pugixml and zstd built from Debian's sources against the Windows zlib,
# nlohmann's JSON parser from its headers.
windows:
	@tools/need-packages $(BUILD_PACKAGES) $(MINGW_PACKAGES)
	tools/debian-source libspng build/spng-src spng/spng.c
	tools/debian-source pugixml build/parser-src/pugixml src/pugixml.cpp
	tools/debian-source libzstd build/parser-src/zstd lib/zstd.h
	mkdir -p build/parser-src/nlohmann && cp -R /usr/include/nlohmann build/parser-src/nlohmann/
	cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DBUILD_TESTING=OFF -DKIT_WERROR=ON -DCMAKE_BUILD_TYPE=Release -DKIT_SPNG_SOURCE=$(CURDIR)/build/spng-src -DKIT_PARSER_SOURCES=$(CURDIR)/build/parser-src >/dev/null
	cmake --build build/windows -j $(JOBS)

# The end-to-end tests again, against the Windows programs under wine.
check-windows: windows
	@tools/need-packages $(BUILD_PACKAGES) $(TEST_PACKAGES) $(WINDOWS_PACKAGES)
	cmake -S . -B build/wine -DKIT_WERROR=ON -DKIT_REQUIRE_PEERS=ON -DKIT_WINE_PROGRAMS=$(CURDIR)/build/windows/bin >/dev/null
	cmake --build build/wine -j $(JOBS)
	ctest --test-dir build/wine --output-on-failure --timeout 600 -j $(JOBS) -L windows --output-junit results.xml
	@tools/not-run build/wine/results.xml

# The Windows programs, their manual pages as text and the README, in build/package/*.zip.
windows-zip: windows
	@tools/need-packages zip groff-base
	tools/make-windows-zip build/windows build/package

# The zip unpacked into a new folder, each program run under wine beside the Linux one.
check-windows-zip: windows-zip
	@tools/need-packages $(WINDOWS_PACKAGES) unzip
	$(call release)
	tools/windows-zip-check build/package/ti92-kit-*-windows-x86_64.zip build/demo/bin

# Each fuzz target for FUZZ_SECONDS, with FUZZ_JOBS processes.
fuzz:
	@tools/need-packages $(BUILD_PACKAGES) clang libclang-rt-dev
	CXX=clang++ cmake -S . -B build/fuzz -DKIT_FUZZ=ON -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build build/fuzz -j $(JOBS)
	tools/fuzz build/fuzz/bin $(FUZZ_SECONDS) $(FUZZ_JOBS)

# The programs into $(DESTDIR)$(PREFIX)/bin, their manual pages into share/man/man1.
install:
	$(call release)
	DESTDIR=$(DESTDIR) cmake --install build/demo --prefix $(PREFIX)

# The Debian binary package in build/package: the programs linked as Debian links them (its build
# flags, shared libraries), their manual pages, kit.mk, the 68000 runtime, the README and the
# copyright.
deb:
	@tools/need-packages $(BUILD_PACKAGES) dpkg-dev binutils-m68k-linux-gnu gcc-m68k-linux-gnu
	CXXFLAGS="$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	    LDFLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
	    cmake -S . -B build/deb -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release -DKIT_STATIC=OFF >/dev/null
	cmake --build build/deb -j $(JOBS)
	rm -f build/package/*.deb
	tools/make-deb build/deb build/package

# The package checked as a user gets it: lintian, then installed, used and removed (as root).
deb-check: deb
	@tools/need-packages lintian dpkg-dev man-db make binutils-m68k-linux-gnu gcc-m68k-linux-gnu
	tools/deb-check build/package/ti92-kit_*.deb

# Speed and memory beside peers measured in the same run, on the Release (static) programs.
bench:
	@tools/need-packages xxd time imagemagick xz-utils gzip lz4 libunicorn-dev binutils-m68k-linux-gnu gcc-m68k-linux-gnu tiled
	$(call release,all bench_tools)
	bench/kit-bench build/demo/bin

clean:
	rm -rf build
