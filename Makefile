# Thin wrapper over CMake: `make` builds build/avto, `make run` starts it here,
# `make test` builds a sanitized copy in build-test/ and runs every test.

BUILD      := build
TEST_BUILD := build-test
BENCH_BUILD := build-bench
JOBS       := $(shell nproc 2>/dev/null || echo 2)

# Debian packages with the file that shows each is there (g++:c++20: any
# installed C++20 compiler will do, g++ is installed only when none is): what
# the program needs, and what the tests and the benchmarks need besides.
PACKAGES := cmake:/usr/bin/cmake g++:c++20 pkg-config:/usr/bin/pkg-config \
            libncurses-dev:/usr/include/ncursesw/ncurses.h libcsv-dev:/usr/include/csv.h \
            libcli11-dev:/usr/include/CLI/CLI.hpp
TEST_PACKAGES := libgtest-dev:/usr/include/gtest/gtest.h libvterm-dev:/usr/include/vterm.h \
                 clang-format:/usr/bin/clang-format
BENCH_PACKAGES := libbenchmark-dev:/usr/include/benchmark/benchmark.h

.PHONY: all run test bench clean

all:
	@./tools/ensure-packages $(PACKAGES)
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target avto

run: all
	./$(BUILD)/avto

test:
	@./tools/ensure-packages $(PACKAGES) $(TEST_PACKAGES)
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DAVTO_TESTS=ON -DAVTO_SANITIZE=ON -DAVTO_WERROR=ON >/dev/null
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)

bench:
	@./tools/ensure-packages $(PACKAGES) $(BENCH_PACKAGES)
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DAVTO_BENCH=ON >/dev/null
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target avto_bench
	./$(BENCH_BUILD)/bench/avto_bench

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(BENCH_BUILD)
