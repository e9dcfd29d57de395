#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace avto::test {

// A fresh directory under the system's temporary one, removed with all in it.
class TempDir {
 public:
  // `prefix` starts the directory's name, to tell whose it is.
  explicit TempDir(std::string_view prefix = "avto-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Files in the directory by name; a name may hold folders, which are made.
  void write_file(const std::string& name, std::string_view bytes) const;
  std::string read_file(const std::string& name) const;
  // The names in it, sorted: what a failed write must not leave behind.
  std::vector<std::string> entries() const;

 private:
  std::filesystem::path path_;
};

// Makes a directory the working one for the object's life, then the one before again.
class InDirectory {
 public:
  explicit InDirectory(const std::filesystem::path& directory);
  ~InDirectory();
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

// A file of exactly these bytes, created or replaced.
void write_bytes(const std::filesystem::path& file, std::string_view bytes);
// The bytes of a file; none when it cannot be read.
std::string read_bytes(const std::filesystem::path& file);

}  // namespace avto::test
