# Thin wrapper over CMake: `make` builds build/avto, `make run` starts it here,
# `make test` builds a sanitized copy in build-test/ and runs every test,
# `make soak` runs a million random keys through the headless program
# (SEED=n repeats a soak, SESSION=n one session of it, KEYS=n sets its length).

BUILD      := build
TEST_BUILD := build-test
BENCH_BUILD := build-bench
SOAK_BUILD := build-soak
KEYS       := 1000000
JOBS       := $(shell nproc 2>/dev/null || echo 2)

# Debian packages with the file that shows each is there (g++:c++20: any
# installed C++20 compiler will do, g++ is installed only when none is): what
# the program needs, and what the tests and the benchmarks need besides.
PACKAGES := cmake:/usr/bin/cmake g++:c++20 pkg-config:/usr/bin/pkg-config \
            libncurses-dev:/usr/include/ncursesw/ncurses.h
TEST_PACKAGES := libgtest-dev:/usr/include/gtest/gtest.h libvterm-dev:/usr/include/vterm.h \
                 clang-format:/usr/bin/clang-format
BENCH_PACKAGES := libbenchmark-dev:/usr/include/benchmark/benchmark.h

.PHONY: all run test bench soak clean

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

# The soak prints the seed it used (a random one unless SEED is given).
# SEED and SESSION count only on the command line: some desktops set a
# SESSION of their own in the environment.
soak_given = $(if $(filter command line,$(origin $(1))),$(2) $($(1)))

soak:
	@./tools/ensure-packages $(PACKAGES) $(TEST_PACKAGES)
	cmake -S . -B $(SOAK_BUILD) -DCMAKE_BUILD_TYPE=Release -DAVTO_TESTS=ON >/dev/null
	cmake --build $(SOAK_BUILD) -j $(JOBS) --target avto_soak
	./$(SOAK_BUILD)/tests/soak/avto_soak --keys $(KEYS) $(call soak_given,SEED,--seed) \
	  $(call soak_given,SESSION,--session)

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(BENCH_BUILD) $(SOAK_BUILD)
