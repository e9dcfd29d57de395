#pragma once

#include <cstdint>
#include <string>

namespace avto {

// A file as it stood when it was looked at: whether it was there, and its
// size, modification time, device and inode, to tell later whether it has
// changed.
struct FileIdentity {
  std::string path;  // absolute
  bool exists = false;
  std::int64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::uint64_t inode = 0;
  std::uint64_t device = 0;  // 0 when not known

  // The file `name` (relative to the working directory) as it is now; a
  // symbolic link stands for the file it leads to.
  static FileIdentity of(const std::string& name);

  // Whether the file is still as it was: there or not, the same size, time
  // and inode.
  bool unchanged_since(const FileIdentity& before) const {
    return exists == before.exists &&
           (!exists ||
            (size == before.size && mtime_ns == before.mtime_ns && inode == before.inode));
  }

  // Whether both are one file, under whatever names: the same device and
  // inode.
  bool same_file(const FileIdentity& other) const {
    return exists && other.exists && device == other.device && inode == other.inode;
  }
};

// `name` made absolute against the working directory; already absolute
// names are kept.
std::string absolute_name(const std::string& name);

// The directory entry that `name` stands for, however it is spelled: an
// absolute name without `.`, `..`, doubled slashes or symbolic links in
// the part that exists.
std::string canonical_name(const std::string& name);

// Whether the two names stand for one file: one directory entry, or one
// file under two entries (a hard link).
bool one_file(const std::string& a, const std::string& b);

}  // namespace avto
