# Thin driver over CMake: each target installs what it needs (Debian), builds, and runs.
BUILD_PACKAGES := cmake make g++
TEST_PACKAGES := libgtest-dev pkg-config libtifiles-dev binutils-m68k-linux-gnu strace
JOBS := $(shell nproc 2>/dev/null || echo 2)

.PHONY: all demo check bench clean

all: demo

demo:
	@tools/need-packages $(BUILD_PACKAGES)
	cmake -S . -B build/demo -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build/demo -j $(JOBS)
	@tools/demo build/demo/bin build/demo/out

check:
	@tools/need-packages $(BUILD_PACKAGES) $(TEST_PACKAGES)
	cmake -S . -B build/check -DKIT_WERROR=ON -DKIT_REQUIRE_PEERS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build build/check -j $(JOBS)
	ctest --test-dir build/check --output-on-failure -j $(JOBS)

bench:
	@tools/need-packages $(BUILD_PACKAGES) xxd time
	cmake -S . -B build/demo -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build/demo -j $(JOBS)
	bench/generate-bench build/demo/bin/generate

clean:
	rm -rf build
