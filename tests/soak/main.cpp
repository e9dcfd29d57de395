// The soak as a program of its own: avto_soak [--seed N] [--keys N]
// [--session N] [--verbose]. Prints the seed, how to repeat it, every
// finding and the figures; exits with 1 when anything was found.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

#include "soak/soak.h"

namespace {

// Accepts text only if strtoull took at least one character and stopped at the terminator: "12"
// passes, "" and "12x" fail. out is overwritten even on failure.
bool number_argument(const char* text, std::uint64_t& out) {
  char* end = nullptr;
  out = std::strtoull(text, &end, 10);
  return end != text && *end == '\0';
}

// Status 2 keeps a bad command line apart from 1, which means findings.
int usage() {
  std::fputs("usage: avto_soak [--seed N] [--keys N] [--session N] [--verbose]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  avto::soak::Options options;
  bool seeded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::uint64_t value = 0;
    if (arg == "--verbose") {
      options.verbose = true;
    } else if (i + 1 < argc && number_argument(argv[i + 1], value) &&
               (arg == "--seed" || arg == "--keys" || arg == "--session")) {
      // Steps over the number just read; an option with a missing or malformed number never gets
      // here and ends in usage().
      ++i;
      if (arg == "--seed") {
        options.seed = value;
        // A flag of its own, so that --seed 0 counts as a given seed.
        seeded = true;
      } else if (arg == "--keys") {
        options.keys = value;
      } else {
        // Once set, run_soak runs this one session and does not consult the key limit.
        options.session = value;
      }
    } else {
      return usage();
    }
  }
  if (!seeded) {
    std::random_device device;
    // Two draws fill the high and low halves of 64 bits; the remainder keeps the seed to at most
    // twelve digits.
    options.seed = (std::uint64_t{device()} << 32 | device()) % 1'000'000'000'000ull;
  }

  std::printf("avto soak: seed %llu, %s; repeat: %s\n",
              static_cast<unsigned long long>(options.seed),
              options.session ? ("session " + std::to_string(*options.session)).c_str()
                              : (std::to_string(options.keys) + " keys").c_str(),
              avto::soak::repeat_command(options).c_str());
  // Flushed before the soak starts, so the seed is out even if a run kills the process.
  std::fflush(stdout);

  const auto began = std::chrono::steady_clock::now();
  // Called as each finding is made, and flushed for the same reason.
  const avto::soak::Figures f = avto::soak::run_soak(options, [](const std::string& finding) {
    std::printf("%s\n", finding.c_str());
    std::fflush(stdout);
  });
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

  // std::uint64_t may be unsigned long, which %llu does not match, hence the cast.
  const auto n = [](std::uint64_t v) { return static_cast<unsigned long long>(v); };
  std::printf(
      "sessions %llu, runs %llu, keys %llu typed (%llu read), saves %llu, loads %llu, "
      "restores %llu (%llu compared with the run that left them), changes %llu, "
      "second copies %llu, expected load errors %llu, largest register %llu records; %.1f s\n",
      n(f.sessions), n(f.runs), n(f.keys_typed), n(f.keys_read), n(f.saves), n(f.loads),
      n(f.restores), n(f.restores_compared), n(f.changes), n(f.second_copies),
      n(f.expected_load_errors), n(f.largest_register), seconds);
  // Findings alone decide the exit status; expected load errors are merely counted.
  if (f.findings == 0) {
    std::printf("findings: none\n");
    return 0;
  }
  std::printf("findings: %llu (above); repeat: %s\n", n(f.findings),
              avto::soak::repeat_command(options).c_str());
  return 1;
}
