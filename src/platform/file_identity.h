#pragma once

#include <cstdint>
#include <string>

namespace avto {

// A file as it stood when it was looked at: whether it was there, and its
// size, modification time and inode, to tell later whether it has changed.
struct FileIdentity {
  std::string path;  // absolute
  bool exists = false;
  std::int64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::uint64_t inode = 0;

  // The file `name` (relative to the working directory) as it is now.
  static FileIdentity of(const std::string& name);

  // Whether the file is still as it was: there or not, the same size, time
  // and inode.
  bool unchanged_since(const FileIdentity& before) const {
    return exists == before.exists &&
           (!exists ||
            (size == before.size && mtime_ns == before.mtime_ns && inode == before.inode));
  }
};

// `name` made absolute against the working directory; already absolute
// names are kept.
std::string absolute_name(const std::string& name);

}  // namespace avto
