# Thin wrapper over CMake: `make` builds build/avto, `make run` starts it here,
# `make test` builds a sanitized copy in build-test/ and runs every test, then
# an optimised copy in build-release/ with warnings as errors for a smoke run,
# `make install` puts the program and its manual page under $(DESTDIR)$(PREFIX),
# `make deb` makes the Debian package build/avto_<version>_<arch>.deb of them,
# `make soak` runs a million random keys through the headless program
# (SEED=n repeats a soak, SESSION=n one session of it, KEYS=n sets its length).

BUILD      := build
TEST_BUILD := build-test
RELEASE_BUILD := build-release
BENCH_BUILD := build-bench
SOAK_BUILD := build-soak
KEYS       := 1000000
JOBS       := $(shell nproc 2>/dev/null || echo 2)
PREFIX     ?= /usr/local

# The builds' own makes say nothing of the directories they enter.
MAKEFLAGS  += --no-print-directory

# Debian packages with the file that shows each is there (g++:c++20: any
# installed C++20 compiler will do, g++ is installed only when none is): what
# the program needs, and what the tests and the benchmarks need besides. A file
# under a version-numbered folder is a pattern, quoted for ensure-packages.
PACKAGES := cmake:/usr/bin/cmake g++:c++20 pkg-config:/usr/bin/pkg-config \
            libncurses-dev:/usr/include/ncursesw/ncurses.h libcsv-dev:/usr/include/csv.h \
            libcli11-dev:/usr/include/CLI/CLI.hpp scdoc:/usr/bin/scdoc \
            libpq-dev:/usr/include/postgresql/libpq-fe.h gettext:/usr/bin/msgfmt
# The package's dependencies come from dpkg-shlibdeps; lintian checks it.
DEB_PACKAGES := dpkg-dev:/usr/bin/dpkg-shlibdeps lintian:/usr/bin/lintian
# The tests and the benchmarks start a PostgreSQL server of their own, with a
# certificate that openssl makes.
SERVER_PACKAGE := 'postgresql:/usr/lib/postgresql/*/bin/initdb'
TEST_PACKAGES := libgtest-dev:/usr/include/gtest/gtest.h libvterm-dev:/usr/include/vterm.h \
                 clang-format:/usr/bin/clang-format clang-tidy-19:/usr/bin/run-clang-tidy-19 \
                 $(SERVER_PACKAGE) pgbouncer:/usr/sbin/pgbouncer openssl:/usr/bin/openssl \
                 $(DEB_PACKAGES) locales:/usr/share/i18n/locales/ru_RU
BENCH_PACKAGES := libbenchmark-dev:/usr/include/benchmark/benchmark.h $(SERVER_PACKAGE) \
                  pgbouncer:/usr/sbin/pgbouncer openssl:/usr/bin/openssl
# libFuzzer comes with clang's runtime. Clang 14, Debian 12's default, crashes
# on the sources and cannot read GCC 12's <ranges>; 19 is in Debian 12 and 13.
FUZZ_CXX := clang++-19
FUZZ_PACKAGES := clang-19:/usr/bin/clang++-19 \
                 libclang-rt-19-dev:/usr/lib/llvm-19/lib/clang/19/lib/linux/libclang_rt.fuzzer-x86_64.a
FUZZ_BUILD := build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: all run install uninstall deb test bench fuzz soak clean

all:
	@./tools/ensure-packages $(PACKAGES)
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target avto

run: all
	@./$(BUILD)/avto

install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# Removes the files install puts there (the install rules' paths).
uninstall:
	rm -f "$(DESTDIR)$(PREFIX)/bin/avto" "$(DESTDIR)$(PREFIX)/share/man/man1/avto.1" \
	  "$(DESTDIR)$(PREFIX)/share/locale/ru/LC_MESSAGES/avto.mo"

# The package of what the install rules install, checked by lintian; one
# made before, of another version say, is removed first.
deb: all
	@./tools/ensure-packages $(DEB_PACKAGES)
	@rm -f $(BUILD)/avto_*.deb
	@cd $(BUILD) && cpack
	@lintian --fail-on error $(BUILD)/avto_*.deb

# The optimised program, built with warnings as errors beside the sanitized
# one, goes through a few whole flows in a terminal and on the command line;
# only it and the end-to-end tests are built there, the other tests being
# built and run in the sanitized copy. A pattern that names no test fails it.
RELEASE_SMOKE := Flow.*:Program.StartsWithTheMainWindowAndTheStartUpMessage:CommandLine.ExportThenImportGivesTheSameFileByteForByte

test:
	@./tools/ensure-packages $(PACKAGES) $(TEST_PACKAGES)
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DAVTO_TESTS=ON -DAVTO_SANITIZE=ON -DAVTO_WERROR=ON >/dev/null
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)
	cmake -S . -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=Release -DAVTO_TESTS=ON -DAVTO_WERROR=ON >/dev/null
	cmake --build $(RELEASE_BUILD) -j $(JOBS) --target avto e2e_tests
	./tools/run-smoke ./$(RELEASE_BUILD)/tests/e2e_tests '$(RELEASE_SMOKE)'

bench:
	@./tools/ensure-packages $(PACKAGES) $(BENCH_PACKAGES)
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DAVTO_BENCH=ON >/dev/null
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target avto_bench
	./$(BENCH_BUILD)/bench/avto_bench

# Fuzzes each target (the database file loader, the key decoder, the CSV
# import's reader) for FUZZ_SECONDS, from its committed seeds, each whatever
# the others found, and fails if any found something; what it finds new goes
# to $(FUZZ_BUILD)/corpus/<target>, a finding to $(FUZZ_BUILD)/<target>-crash-*,
# its output to $(FUZZ_BUILD)/<target>.log.
FUZZ_TARGETS := loader_fuzz key_decoder_fuzz csv_fuzz

fuzz:
	@./tools/ensure-packages $(PACKAGES) $(FUZZ_PACKAGES)
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAVTO_FUZZ=ON -DAVTO_SANITIZE=ON >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(FUZZ_TARGETS)
	./tools/fuzz-targets $(CURDIR)/$(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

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
	rm -rf $(BUILD) $(TEST_BUILD) $(RELEASE_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD) $(SOAK_BUILD)
