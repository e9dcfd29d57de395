#pragma once

#include <string>
#include <vector>

#include "files/file_identity.h"

namespace avto {

// The database files this run has loaded or saved, each as the run last saw
// it, so that a save can tell whether another program changed one of them
// meanwhile. A file is known by its directory entry, however a name spells
// it (`./`, `//`, `..`, a symbolic link), and by its device and inode,
// under whatever name (a hard link).
class KnownFiles final {
 public:
  // `name` has just been loaded or saved: as it is now, this run knows it.
  void note(const std::string& name) { note(FileIdentity::of(name)); }
  void note(const FileIdentity& file);

  // Whether `name` is a file this run has loaded or saved that is no longer
  // as the run left it: written, replaced, removed or created since.
  bool changed_on_disk(const std::string& name) const;

 private:
  struct Known {
    std::string entry;  // canonical_name
    FileIdentity seen;
  };
  const Known* find(const std::string& entry, const FileIdentity& now) const;

  std::vector<Known> files_;
};

}  // namespace avto
