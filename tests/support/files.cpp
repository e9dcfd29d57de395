/*
 * Gives tests a scratch directory and a temporary change of working directory, each undone by a
 * destructor. The scratch directory's reads and writes by name go through the two whole-file byte
 * helpers at the end, which also serve paths elsewhere.
 */
#include "support/files.h"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace avto::test {

namespace fs = std::filesystem;

TempDir::TempDir(std::string_view prefix) {
  // mkdtemp overwrites the six X's in this buffer, so the string holds the real name only after
  // the call succeeds.
  std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;  // a destructor must not throw
  fs::remove_all(path_, ignored);
}

void TempDir::write_file(const std::string& name, std::string_view bytes) const {
  fs::create_directories((path_ / name).parent_path());
  write_bytes(path_ / name, bytes);
}

std::string TempDir::read_file(const std::string& name) const {
  return read_bytes(path_ / name);
}

std::vector<std::string> TempDir::entries() const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(path_)) names.push_back(e.path().filename().string());
  std::ranges::sort(names);
  return names;
}

// The old directory is saved in the initializer, before the body changes it.
InDirectory::InDirectory(const fs::path& directory) : previous_(fs::current_path()) {
  fs::current_path(directory);
}

InDirectory::~InDirectory() {
  std::error_code ignored;
  fs::current_path(previous_, ignored);
}

void write_bytes(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A stream that failed to open yields no characters, so the result is an empty string.
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace avto::test
