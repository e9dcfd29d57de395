#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// A seeded random-key soak of the whole program, headless: sessions of
// runs in a temporary working directory, each run the program from its
// start over random keys, checked as it waits for keys and when it ends.
namespace avto::soak {

struct Options {
  std::uint64_t seed = 0;
  std::uint64_t keys = 1'000'000;        // sessions start until this many keys are typed
  std::optional<std::uint64_t> session;  // only this one, to repeat it
  bool verbose = false;                  // a line for every run
};

struct Figures {
  std::uint64_t sessions = 0;
  std::uint64_t runs = 0;
  std::uint64_t keys_typed = 0;  // those a bell dropped included
  std::uint64_t keys_read = 0;
  std::uint64_t saves = 0;
  std::uint64_t loads = 0;  // the start-up loads included
  std::uint64_t restores = 0;
  std::uint64_t restores_compared = 0;  // with the register the journal was left by
  std::uint64_t second_copies = 0;
  std::uint64_t expected_load_errors = 0;  // a named file that is no database
  std::uint64_t changes = 0;               // journal lines of entries, corrections, deletions
  std::uint64_t largest_register = 0;
  std::uint64_t findings = 0;
};

// Runs the soak; each finding is given to `report` as it is found, in a
// form to read and to repeat.
Figures run_soak(const Options& options, const std::function<void(const std::string&)>& report);

// The command that repeats what `options` ran.
std::string repeat_command(const Options& options);

}  // namespace avto::soak
