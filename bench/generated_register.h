#pragma once

#include <cstdint>
#include <string>

namespace avto::bench {

// A register file of generated records in the temporary directory, written
// once and removed with the object.
class GeneratedRegister final {
 public:
  explicit GeneratedRegister(std::int64_t records);
  ~GeneratedRegister();
  GeneratedRegister(const GeneratedRegister&) = delete;
  GeneratedRegister& operator=(const GeneratedRegister&) = delete;

  const std::string& path() const { return path_; }
  std::int64_t records() const { return records_; }
  std::uint64_t bytes() const { return bytes_; }

 private:
  std::int64_t records_;
  std::string path_;
  std::uint64_t bytes_ = 0;
};

// A file name of this run in the temporary directory, for a file that its
// maker removes.
std::string temporary_file_name(const std::string& what);

}  // namespace avto::bench
