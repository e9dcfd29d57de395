#pragma once

#include <cstdio>
#include <string>

namespace avto::bench {

// A figure of a bench table, printed as `format` says.
inline std::string formatted(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Two figures of one cell, "a / b".
inline std::string two_ways(const char* format, double a, double b) {
  return formatted(format, a) + " / " + formatted(format, b);
}

}  // namespace avto::bench
