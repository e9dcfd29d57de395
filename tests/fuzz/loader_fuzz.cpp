// The database file loader against any bytes: besides crashes and what the
// sanitizers report, a file it loads must come back the same through a save
// and a second load, record for record, and loading it in small blocks and
// parts must give exactly what the whole load gives, error and line included.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/fatal_error.h"
#include "records/record_store.h"
#include "storage/database_file.h"
#include "support/load_outcome.h"

namespace avto {
namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

// A directory of this process's own for the files the inputs become, in
// TMPDIR (make fuzz points it into the build), removed when the process ends.
class WorkDirectory {
 public:
  WorkDirectory()
      : path_((std::filesystem::temp_directory_path() / "avto-loader-fuzz.XXXXXX").string()) {
    require(mkdtemp(path_.data()) != nullptr);
  }
  ~WorkDirectory() { std::filesystem::remove_all(path_); }
  WorkDirectory(const WorkDirectory&) = delete;
  WorkDirectory& operator=(const WorkDirectory&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

const std::string& work_directory() {
  static const WorkDirectory dir;
  return dir.path();
}

// Blocks of 64 KiB rather than the program's 16 MiB: the same reading, at
// fuzzing speed.
constexpr LoadPlan quick{.block_size = 64 * 1024, .parts = 0, .smallest_part = 1024 * 1024};

test::LoadOutcome load(const std::string& file, const LoadPlan& plan = quick) {
  return test::load_outcome(file, plan);
}

}  // namespace
}  // namespace avto

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace avto;
  const std::string file = work_directory() + "/input.dat";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  const test::LoadOutcome whole = load(file);
  require(load(file, {.block_size = 1, .parts = 3, .smallest_part = 1}) == whole);
  if (whole.error) return 0;

  RecordStore store;
  for (const VehicleRecord& r : whole.records) store.append_record(r);
  const std::string saved = work_directory() + "/saved.dat";
  save_records(store, saved);
  require(load(saved) == whole);
  return 0;
}
