// Screen texts spell some Russian words with a Latin "p" in place of the
// Cyrillic "р", and write the number sign as a Latin "N". Those bytes are
// kept on purpose, and each such text says so on its line or the line
// above, so that nobody
// "corrects" a spelling that stored files and the screens rely on.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/files.h"

namespace avto {
namespace {

namespace fs = std::filesystem;

bool is_latin(unsigned char ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

// The lead byte of a Cyrillic letter in UTF-8 (U+0400 to U+047F).
bool is_cyrillic_lead(unsigned char ch) {
  return ch == 0xD0 || ch == 0xD1;
}

// Whether a literal mixes the scripts: a Latin letter touching a Cyrillic
// one, or a lone Latin N (the number sign) among Cyrillic words.
bool mixes_scripts(std::string_view text) {
  bool cyrillic = false;
  bool lone_n = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto ch = static_cast<unsigned char>(text[i]);
    if (is_cyrillic_lead(ch)) {
      cyrillic = true;
      if (i > 0 && is_latin(static_cast<unsigned char>(text[i - 1]))) return true;
      if (i + 2 < text.size() && is_latin(static_cast<unsigned char>(text[i + 2]))) return true;
    }
    const bool alone = (i == 0 || !is_latin(static_cast<unsigned char>(text[i - 1]))) &&
                       (i + 1 == text.size() || !is_latin(static_cast<unsigned char>(text[i + 1])));
    if (ch == 'N' && alone) lone_n = true;
  }
  return cyrillic && lone_n;
}

// The string literals of one line (no escapes or raw strings needed here).
std::vector<std::string_view> literals(std::string_view line) {
  std::vector<std::string_view> found;
  for (std::size_t open = line.find('"'); open != std::string_view::npos;) {
    const std::size_t close = line.find('"', open + 1);
    if (close == std::string_view::npos) break;
    found.push_back(line.substr(open + 1, close - open - 1));
    open = line.find('"', close + 1);
  }
  return found;
}

// "file:line" of every mixed-script literal whose line does not say that
// the spelling is on purpose.
std::vector<std::string> unmarked_look_alikes(const fs::path& root) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root / "src")) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path());
    std::string line;
    bool marked_above = false;  // by a comment line of its own
    for (int number = 1; std::getline(in, line); ++number) {
      const bool marked = line.find("on purpose") != std::string::npos;
      const bool comment_line = line.find_first_not_of(' ') == line.find("//");
      if (std::exchange(marked_above, marked && comment_line) || marked) continue;
      for (std::string_view literal : literals(line)) {
        if (mixes_scripts(literal)) {
          found.push_back(fs::relative(entry.path(), root).string() + ":" + std::to_string(number));
          break;
        }
      }
    }
  }
  return found;
}

TEST(LookAlikes, EveryMixedSpellingInTheSourcesIsMarked) {
  const std::vector<std::string> found = unmarked_look_alikes(AVTO_SOURCE_DIR);
  EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

TEST(LookAlikes, PlantedSpellingsAreFound) {
  test::TempDir tree("layout");
  tree.write_file("src/app/a.cpp",
                  "x = \"Пpосмотp\"_cp866;\n"                          // Latin p inside a word
                  "y = \"Коppекция\"_cp866;  // Latin p on purpose\n"  // marked
                  "z = \" N ШАССИ \"_cp866;\n"                         // a lone Latin N
                  "w = \"avto.dat\";\n"                                // Latin only
                  "v = \"Файл avto.dat\"_cp866;\n"                     // the scripts apart
                  "u = \"pАБ\"_cp866;\n"                               // at the start of a literal
                  "// Latin p on purpose:\n"                           // a mark for the next line
                  "t = \"Пpосмотp\"_cp866;\n");
  EXPECT_EQ(unmarked_look_alikes(tree.path()),
            (std::vector<std::string>{"src/app/a.cpp:1", "src/app/a.cpp:3", "src/app/a.cpp:6"}));
}

}  // namespace
}  // namespace avto
