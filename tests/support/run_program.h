#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace avto::test {

// What a program run without a terminal left behind.
struct Finished {
  int status = -1;  // the exit status; -1 when a signal ended it
  std::string out;  // all it wrote to standard output
  std::string err;  // and to standard error
};

// Runs `program` with the arguments in `directory`, its standard input from
// /dev/null and its output into pipes: no terminal anywhere. Its environment
// is the test's, with the NAME=value entries of `environment` in place of
// any of the same names (NAME alone takes the variable away).
Finished run_without_terminal(const std::string& program, const std::vector<std::string>& args,
                              const std::filesystem::path& directory,
                              const std::vector<std::string>& environment = {});

// The run ended with status 0, wrote `out` and nothing on standard error.
inline void expect_success(const Finished& run, const std::string& out) {
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, out);
  EXPECT_EQ(run.err, "");
}

}  // namespace avto::test
