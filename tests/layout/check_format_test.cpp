// tools/check-format against planted trees: it must name exactly the files that
// the repository's style would change, and only under src/, tests/ and bench/.

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/files.h"

namespace avto {
namespace {

namespace fs = std::filesystem;

// A status of -1 stands for a command that could not be started or did not exit by itself; a real
// exit code is not negative.
struct Finished {
  int status;
  std::string output;
};

// Runs `command` through the shell, with its stderr joined to its stdout.
Finished run(const std::string& command) {
  // popen hands back standard output alone, so without the redirection the tool's messages on
  // stderr would miss the comparison.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return {-1, "popen failed"};
  std::string output;
  char buffer[4096];
  // Reads until the command closes its end. Calling pclose earlier could leave the command writing
  // to a closed pipe.
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int status = pclose(pipe);
  // pclose returns a wait status and not the exit code, which has to be unpacked before it can be
  // compared with 0 or 1.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// Inside single quotes the shell leaves blanks and $ alone. The path itself must hold no single
// quote, which would end the quoting.
std::string quoted(const fs::path& path) {
  std::string text = "'";
  text += path.string();
  text += '\'';
  return text;
}

std::string check_format(const fs::path& root) {
  return quoted(fs::path(AVTO_SOURCE_DIR) / "tools" / "check-format") + " " + quoted(root);
}

// Right under the repository's style only: the LLVM and plain Google styles
// would both join it onto one line.
const std::string kGood = "int* first(int* p) {\n  return p;\n}\n";
const std::string kBad = "int  main( ){return 0;}\n";

// GoogleTest uses `name` as part of the test's name, so it must be unique and made of letters and
// digits. `output` may hold <root> where the tree's path belongs.
struct FormatCase {
  std::string name;
  std::vector<std::pair<std::string, std::string>> files;  // path, text
  int status;
  std::string output;
};

void PrintTo(const FormatCase& c, std::ostream* out) {
  *out << c.name;
}

class CheckFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(CheckFormat, NamesOnlyTheFilesThatDiffer) {
  test::TempDir tree("layout");
  fs::copy_file(fs::path(AVTO_SOURCE_DIR) / ".clang-format", tree.path() / ".clang-format");
  for (const auto& [path, text] : GetParam().files) tree.write_file(path, text);
  std::string expected = GetParam().output;
  // The temporary path is known only at run time. The 6 is the length of "<root>", and only the
  // first one is replaced.
  if (const auto at = expected.find("<root>"); at != std::string::npos) {
    expected.replace(at, 6, tree.path().string());
  }
  const Finished result = run(check_format(tree.path()));
  EXPECT_EQ(result.status, GetParam().status);
  EXPECT_EQ(result.output, expected);
}

// Expected lines follow path order and not planting order: bench/ comes before tests/. A tree with
// none of the three folders must fail, or a wrong root would pass unnoticed.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckFormat,
    ::testing::Values(FormatCase{"BadSourceAmongGood",
                                 {{"src/app/good.cpp", kGood}, {"src/app/bad.cpp", kBad}},
                                 1,
                                 "src/app/bad.cpp: clang-format would change it\n"},
                      FormatCase{"TestsAndBenchHeadersAndSources",
                                 {{"src/app/good.h", kGood},
                                  {"tests/app/bad_test.h", kBad},
                                  {"bench/bad_bench.cpp", kBad},
                                  {"bench/good_bench.cpp", kGood}},
                                 1,
                                 "bench/bad_bench.cpp: clang-format would change it\n"
                                 "tests/app/bad_test.h: clang-format would change it\n"},
                      FormatCase{"OtherFilesAndFoldersIgnored",
                                 {{"src/app/good.cpp", kGood},
                                  {"src/app/notes.txt", kBad},
                                  {"src/app/generated.cc", kBad},
                                  {"build-test/bad.cpp", kBad},
                                  {"tools/bad.cpp", kBad}},
                                 0,
                                 ""},
                      FormatCase{"NoSourcesAtAll",
                                 {{"tools/bad.cpp", kBad}},
                                 1,
                                 "no src/, tests/ or bench/ under <root>\n"}),
    [](const ::testing::TestParamInfo<FormatCase>& format) { return format.param.name; });

TEST(CheckFormatTool, FailsWithoutClangFormat) {
  test::TempDir tree("layout");  // an empty PATH, and nothing to check
  const Finished result =
      run("PATH=" + quoted(tree.path()) + " /bin/sh " + check_format(tree.path()));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "clang-format not found: install clang-format\n");
}

}  // namespace
}  // namespace avto
