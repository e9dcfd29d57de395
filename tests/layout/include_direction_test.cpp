// Every folder of src/ includes only itself and the folders below it, so the
// layers can be built, tested and replaced from the bottom up.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <ranges>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/files.h"

namespace avto {
namespace {

namespace fs = std::filesystem;

// One folder of src/ by its bare name, without a slash; the slash is added when messages are
// built.
struct Layer {
  std::string folder;
  // Holds the indirect folders too, so one lookup decides. A folder reached by two ways may be
  // listed twice, which does no harm to a membership test.
  std::vector<std::string> may_include;  // besides itself: the folders below it
};

// The layers as the build declares them (AVTO_LAYERS in CMakeLists.txt): each
// entry a folder and the folders it builds on directly, bottom up. A folder
// may include all that lies below those too.
std::vector<Layer> read_layers(std::string_view declared) {
  // For "a|b a|c b" the result is a with nothing below it, b with a, and c with b and a, the last
  // taken over from b's own entry.
  std::vector<Layer> table;
  for (const auto entry : std::views::split(declared, '|')) {
    std::istringstream words(std::string(entry.begin(), entry.end()));
    Layer layer;
    // The first word of an entry is the folder itself; the words after it are what it builds on.
    words >> layer.folder;
    for (std::string below; words >> below;) {
      // Searches only the entries read so far, so the declaration has to run bottom up. A name
      // that comes later, or the folder's own, is not found.
      const auto known = std::ranges::find(table, below, &Layer::folder);
      if (known == table.end()) continue;  // not below: the build itself refuses it
      layer.may_include.push_back(below);
      // The entry found is already complete, so copying its list brings in all lower levels
      // without recursion.
      layer.may_include.insert(layer.may_include.end(), known->may_include.begin(),
                               known->may_include.end());
    }
    // Added only when its words are done: push_back may move the table's elements, which would
    // leave `known` dangling.
    table.push_back(std::move(layer));
  }
  return table;
}

// Bottom up; the messages list the allowed folders in this order.
const std::vector<Layer>& layers() {
  // Built on first use and unchanged afterwards, so the pointers find_layer gives out stay valid
  // until the program ends.
  static const std::vector<Layer> table = read_layers(AVTO_LAYERS);
  return table;
}

// Null for a name that is no layer; include_violations turns that into a message of its own.
const Layer* find_layer(std::string_view folder) {
  const auto found = std::ranges::find(layers(), folder, &Layer::folder);
  return found == layers().end() ? nullptr : &*found;
}

// A folder's own name is not in its list, so it is compared apart. The names must match whole:
// "view" does not allow "views".
bool allowed(const Layer& from, std::string_view to) {
  return to == from.folder || std::ranges::find(from.may_include, to) != from.may_include.end();
}

// Walks the full table and not may_include, which gives bottom-up order, no repeats and the folder
// itself in its place: for records/ the text is "system/, records/".
std::string allowed_list(const Layer& from) {
  std::string list;
  for (const Layer& layer : layers()) {
    if (!allowed(from, layer.folder)) continue;
    if (!list.empty()) list += ", ";
    list += layer.folder + "/";
  }
  return list;
}

std::string known_folders() {
  std::string list;
  for (const Layer& layer : layers()) {
    if (!list.empty()) list += ", ";
    list += layer.folder + "/";
  }
  return list;
}

// Also called with the text of an include, which converts to a path. Only ".h" counts, so
// "connection.cpp" is no header.
bool path_is_header(const fs::path& path) {
  return path.extension() == ".h";
}

// The violations of the include direction in root/src, one "file:line: text"
// each (files outside every folder without a line), files in name order.
std::vector<std::string> include_violations(const fs::path& root) {
  std::vector<std::string> violations;
  const fs::path src = root / "src";
  // Reported as a violation, because an empty list would let a wrong root pass as a tree without
  // faults.
  if (!fs::is_directory(src)) return {"src/ not found under " + root.string()};

  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const fs::path& path = entry.path();
    // Other files are left out altogether: a notes.txt with an upward include is no violation.
    if (entry.is_regular_file() && (path.extension() == ".h" || path.extension() == ".cpp")) {
      files.push_back(path);
    }
  }
  // Directory iteration has no fixed order, and the tests compare the whole text, so the files are
  // sorted before any message is made.
  std::ranges::sort(files);

  // Only real directives: optional blanks, then #include "..." (comments and
  // angle-bracket includes do not match).
  static const std::regex quoted_include(R"re(^[ \t]*#[ \t]*include[ \t]*"([^"]*)")re");
  for (const fs::path& file : files) {
    // From here paths start at the folder, such as "editing/forms/form.cpp"; generic_string keeps
    // forward slashes in the messages.
    const fs::path relative = file.lexically_relative(src);
    const std::string shown = "src/" + relative.generic_string();
    // A file right under src/ has no parent left in its relative path. It must be caught first, or
    // its own name would be taken for a folder below.
    if (relative.parent_path().empty()) {
      violations.push_back(shown + ": lies in no folder; the folders are " + known_folders());
      continue;
    }
    // The first part decides, so a nested file such as editing/forms/form.cpp is held to the rules
    // of editing/.
    const std::string folder = relative.begin()->string();
    const Layer* layer = find_layer(folder);
    // Without a layer there is nothing to judge the includes by, so the file gets this one message
    // and its lines are not read.
    if (layer == nullptr) {
      violations.push_back(shown + ": " + folder + "/ is not a known folder; the folders are " +
                           known_folders());
      continue;
    }
    // Beside the folder's sources: its own, for them alone.
    const bool beside_sources = relative.parent_path() == folder;
    // The test turns round with the place. Inside view/include/view/ a file must be a header, so
    // browse.cpp there is reported; elsewhere a header is reported unless it lies directly in its
    // folder, so view/parts/browse.h fails and server/connection.h passes. There is no `continue`
    // here: the file's includes are still checked.
    if (const std::string header_folder = folder + "/include/" + folder + "/";
        relative.generic_string().starts_with(header_folder)
            ? !path_is_header(file)
            : path_is_header(file) && !beside_sources) {
      violations.push_back(shown + ": " + folder + "/ keeps its headers, and only those, in " +
                           header_folder + ", or its own beside its sources");
    }

    std::ifstream in(file);
    std::string line;
    std::smatch match;
    // Counts from 1, as editors do, and counts the lines without an include too, so the number in
    // the message points at the real line.
    for (int number = 1; std::getline(in, line); ++number) {
      if (!std::regex_search(line, match, quoted_include)) continue;
      const std::string included = match[1].str();
      const std::string where = shown + ":" + std::to_string(number) + ": ";
      const std::size_t slash = included.find('/');
      // A bare name passes only if three things hold: the including file lies directly in its
      // folder, the name ends in .h, and that header exists beside it. So server/register.cpp may
      // name "connection.h", but server/parts/copy.cpp may not.
      if (slash == std::string::npos) {
        if (!beside_sources || !path_is_header(included) ||
            !fs::is_regular_file(file.parent_path() / included))
          violations.push_back(where + "\"" + included +
                               "\" names no folder; includes start with their folder under src/, "
                               "but for a folder's own headers beside its sources");
        // With no folder in the name there is no target to look up below.
        continue;
      }
      // Only the part before the first slash matters: "view/y.h" gives view. Whether the included
      // file exists is not checked here, so planted trees can name headers they do not contain.
      const std::string target = included.substr(0, slash);
      // An unknown folder gets a message that lists all folders, a known one that lies higher or
      // to the side gets the list for this layer. Unknown must come first, as allowed would refuse
      // both alike.
      if (find_layer(target) == nullptr) {
        violations.push_back(where + "includes \"" + included + "\" of unknown folder " + target +
                             "/; the folders are " + known_folders());
      } else if (!allowed(*layer, target)) {
        violations.push_back(where + folder + "/ includes \"" + included + "\"; " + folder +
                             "/ may include only " + allowed_list(*layer));
      }
    }
  }
  return violations;
}

// An empty list becomes an empty string. Comparing one text and not two vectors lets GoogleTest
// show a failure as a line-by-line difference.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The check on the real sources; the planted trees below show that the same function does report
// what it should.
TEST(IncludeDirection, SourceTreeIncludesOnlyDownward) {
  const std::vector<std::string> violations = include_violations(AVTO_SOURCE_DIR);
  EXPECT_TRUE(violations.empty()) << joined(violations);
}

// The entries of `expected` stand in the order of the report: files by sorted path, then lines
// within a file. `name` becomes part of the test's name, so it is letters and digits only.
struct PlantedCase {
  std::string name;
  std::vector<std::pair<std::string, std::string>> files;  // path, text
  std::vector<std::string> expected;
};

// Shows the case by its name; otherwise GoogleTest would print the struct's contents when listing
// or failing a test.
void PrintTo(const PlantedCase& c, std::ostream* out) {
  *out << c.name;
}

class PlantedTree : public ::testing::TestWithParam<PlantedCase> {};

// Compares the full report, so an extra violation fails the test just as a missing one does. The
// layers are still those of the real build, not part of the planted tree.
TEST_P(PlantedTree, ReportsExactlyThePlantedIncludes) {
  test::TempDir tree("layout");
  for (const auto& [path, text] : GetParam().files) tree.write_file(path, text);
  EXPECT_EQ(joined(include_violations(tree.path())), joined(GetParam().expected));
}

// Must match the folders and their order in AVTO_LAYERS, as must the "may include only" lists
// below; a new layer in the build means changing these texts as well.
const std::string kFolders =
    "the folders are system/, files/, keys/, terminal/, widgets/, command/, records/, view/, "
    "storage/, csv/, server/, dialogs/, editing/, app/";

INSTANTIATE_TEST_SUITE_P(
    Cases, PlantedTree,
    ::testing::Values(
        PlantedCase{
            "LegalTree",
            {{"src/terminal/include/terminal/screen.h", "#pragma once\n#include <vector>\n"},
             {"src/terminal/screen.cpp", "#include \"terminal/screen.h\"\n"},
             {"src/widgets/include/widgets/menu.h",
              "#include <view/not_ours.h>\n"
              "// #include \"app/program.h\"\n"
              "#include \"terminal/screen.h\"\n#include \"system/cp866.h\"\n"},
             {"src/app/program.cpp",
              "#include \"editing/deletion.h\"\n#include \"dialogs/load_save_commands.h\"\n"
              "#include \"view/search.h\"\n#include \"records/record_store.h\"\n"},
             {"src/editing/forms/form.cpp", "#include \"editing/deletion.h\"\n"},
             {"src/records/notes.txt", "#include \"app/program.h\"\n"},
             {"src/server/connection.h", "#pragma once\n#include \"records/record_store.h\"\n"},
             {"src/server/register.cpp",
              "#include \"server/register.h\"\n#include \"connection.h\"\n"}},
            {}},
        PlantedCase{"TerminalIncludesWidgets",
                    {{"src/terminal/include/terminal/screen.h",
                      "#pragma once\n\n#include \"widgets/menu.h\"\n#include \"terminal/key.h\"\n"},
                     {"src/widgets/include/widgets/menu.h", "#include \"terminal/screen.h\"\n"}},
                    {"src/terminal/include/terminal/screen.h:3: terminal/ includes "
                     "\"widgets/menu.h\"; terminal/ may include only system/, keys/, terminal/"}},
        PlantedCase{"IndentedIncludeOfViewFromRecords",
                    {{"src/records/x.cpp",
                      "#include \"records/x.h\"\n#if 1\n  #  include \"view/y.h\"\n#endif\n"}},
                    {"src/records/x.cpp:3: records/ includes \"view/y.h\"; records/ may include "
                     "only system/, records/"}},
        PlantedCase{"StorageIncludesEditing",
                    {{"src/storage/journal.cpp",
                      "#include \"storage/journal.h\"\n#include \"editing/record_form.h\"\n"}},
                    {"src/storage/journal.cpp:2: storage/ includes \"editing/record_form.h\"; "
                     "storage/ may include only system/, files/, records/, storage/"}},
        PlantedCase{"StorageIncludesWidgets",
                    {{"src/storage/journal.cpp",
                      "#include \"storage/journal.h\"\n#include \"widgets/console.h\"\n"},
                     {"src/dialogs/load_save_commands.cpp",
                      "#include \"storage/file_storage.h\"\n#include \"widgets/console.h\"\n"}},
                    {"src/storage/journal.cpp:2: storage/ includes \"widgets/console.h\"; "
                     "storage/ may include only system/, files/, records/, storage/"}},
        PlantedCase{
            "SiblingsIncludeEachOther",
            {{"src/view/include/view/browse.h", "#include \"storage/database_file.h\"\n"},
             {"src/storage/include/storage/journal.h", "#include \"view/browse.h\"\n"}},
            {"src/storage/include/storage/journal.h:1: storage/ includes "
             "\"view/browse.h\"; storage/ may include only system/, files/, records/, storage/",
             "src/view/include/view/browse.h:1: view/ includes \"storage/database_file.h\"; "
             "view/ may include only system/, keys/, terminal/, widgets/, command/, records/, "
             "view/"}},
        PlantedCase{"NestedFileIncludesUpward",
                    {{"src/editing/forms/form.cpp", "\n#include \"app/program.h\"\n"}},
                    {"src/editing/forms/form.cpp:2: editing/ includes \"app/program.h\"; "
                     "editing/ may include only system/, files/, keys/, terminal/, widgets/, "
                     "command/, records/, view/, storage/, dialogs/, editing/"}},
        PlantedCase{"IncludeWithoutFolder",
                    {{"src/widgets/menu.cpp", "#include \"widgets/menu.h\"\n#include \"key.h\"\n"}},
                    {"src/widgets/menu.cpp:2: \"key.h\" names no folder; includes start with "
                     "their folder under src/, but for a folder's own headers beside its sources"}},
        PlantedCase{
            "OwnHeaderNamedFromOutsideItsSources",
            {{"src/server/connection.h", "#pragma once\n"},
             {"src/server/include/server/register.h", "#include \"connection.h\"\n"},
             {"src/server/parts/copy.cpp", "#include \"connection.h\"\n"},
             {"src/server/register.cpp", "#include \"connection.cpp\"\n"}},
            {"src/server/include/server/register.h:1: \"connection.h\" names no folder; includes "
             "start with their folder under src/, but for a folder's own headers beside its "
             "sources",
             "src/server/parts/copy.cpp:1: \"connection.h\" names no folder; includes start with "
             "their folder under src/, but for a folder's own headers beside its sources",
             "src/server/register.cpp:1: \"connection.cpp\" names no folder; includes start with "
             "their folder under src/, but for a folder's own headers beside its sources"}},
        PlantedCase{"IncludeOfUnknownFolder",
                    {{"src/app/main.cpp", "#include <cstdio>\n#include \"util/strings.h\"\n"}},
                    {"src/app/main.cpp:2: includes \"util/strings.h\" of unknown folder util/; " +
                     kFolders}},
        PlantedCase{"FileInUnknownFolder",
                    {{"src/util/strings.h", "#include \"system/cp866.h\"\n"}},
                    {"src/util/strings.h: util/ is not a known folder; " + kFolders}},
        PlantedCase{"FileInNoFolder",
                    {{"src/main.cpp", "#include \"app/program.h\"\n"}},
                    {"src/main.cpp: lies in no folder; " + kFolders}},
        PlantedCase{"HeaderOutsideItsIncludeFolder",
                    {{"src/view/parts/browse.h", "#pragma once\n"},
                     {"src/view/include/records/table.h", "#pragma once\n"},
                     {"src/view/include/view/browse.cpp", "#include \"view/browse.h\"\n"}},
                    {"src/view/include/records/table.h: view/ keeps its headers, and only those, "
                     "in view/include/view/, or its own beside its sources",
                     "src/view/include/view/browse.cpp: view/ keeps its headers, and only those, "
                     "in view/include/view/, or its own beside its sources",
                     "src/view/parts/browse.h: view/ keeps its headers, and only those, in "
                     "view/include/view/, or its own beside its sources"}},
        PlantedCase{"EveryViolationOfAFile",
                    {{"src/widgets/menu.cpp",
                      "#include \"view/table.h\"\n#include \"widgets/menu.h\"\n"
                      "#include \"records/vehicle_record.h\"\n"}},
                    {"src/widgets/menu.cpp:1: widgets/ includes \"view/table.h\"; widgets/ may "
                     "include only system/, keys/, terminal/, widgets/",
                     "src/widgets/menu.cpp:3: widgets/ includes \"records/vehicle_record.h\"; "
                     "widgets/ may include only system/, keys/, terminal/, widgets/"}}),
    [](const ::testing::TestParamInfo<PlantedCase>& planted) { return planted.param.name; });

// The tree is left empty, so the function must return before it iterates:
// recursive_directory_iterator throws on a folder that does not exist.
TEST(IncludeDirection, MissingSourceFolderIsReported) {
  test::TempDir tree("layout");
  EXPECT_EQ(joined(include_violations(tree.path())),
            "src/ not found under " + tree.path().string() + "\n");
}

}  // namespace
}  // namespace avto
