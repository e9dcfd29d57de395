#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "files/text_file_reader.h"
#include "files/text_file_writer.h"
#include "support/file_faults.h"
#include "support/files.h"

namespace avto::test {

// A fresh directory per test, removed afterwards, and no file fault left
// behind.
class FileFixture : public ::testing::Test {
 protected:
  ~FileFixture() override { file_fault::clear(); }

  std::string path(const std::string& name) const { return (dir.path() / name).string(); }

  static std::vector<std::string> read_all(const std::string& file) {
    TextFileReader reader(file);
    std::vector<std::string> lines;
    while (auto line = reader.next_line()) lines.emplace_back(*line);
    return lines;
  }

  static struct stat stat_of(const std::string& file) {
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
    return st;
  }

  static void write_all(const std::string& file, const std::vector<std::string>& chunks) {
    TextFileWriter writer(file);
    for (const std::string& c : chunks) writer.write(c);
    writer.close();
  }

  // Bytes added at the end of a file, as a writer that appends adds them.
  static void append_bytes(const std::string& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  TempDir dir{"files_test"};
};

}  // namespace avto::test
