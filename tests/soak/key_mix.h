#pragma once

#include <cstdint>
#include <random>
#include <string>

// The keys of the soak: every key the program knows, weighted so that runs
// get deep into the commands.
namespace avto::soak {

// Its output is fixed by the standard, so a seed repeats a soak anywhere.
using Rng = std::mt19937_64;

// A number from [0, n): the distributions of the standard library differ
// between implementations, this does not.
inline std::uint64_t below(Rng& rng, std::uint64_t n) {
  return rng() % n;
}

// True `in` times out of `of`.
inline bool chance(Rng& rng, std::uint64_t in, std::uint64_t of) {
  return below(rng, of) < in;
}

// How the keys are mixed: a fumbling operator presses anything, a careful
// one mostly chooses items and fills in whole lines, and gets deep into the
// commands.
enum class Mood { fumbling, careful };

// One burst of key codes, typed before the operator looks at the screen
// again: mostly a single key, sometimes a number or a word and Enter, a menu
// item chosen, or every value of a form. Never Ctrl-Z, and never a "/", so
// that a file name typed at a prompt stays in the working directory of the
// soak.
std::string next_burst(Rng& rng, Mood mood);

// A text such as the operator could have typed (no "/" either), of
// `length` bytes.
std::string typed_text(Rng& rng, std::size_t length);

}  // namespace avto::soak
