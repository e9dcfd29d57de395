#pragma once

#include <string>
#include <vector>

namespace avto {

// A complete copy that a start put back over the file it was made for.
struct PutBackCopy {
  std::string copy;
  std::string target;
  friend bool operator==(const PutBackCopy&, const PutBackCopy&) = default;
};

// Settles the temporary files that saves of processes no longer running
// (their files' locks free) left in `directory` (a save killed on its way),
// and only those. Each is removed, but first, when it is a complete copy of
// a save in place (complete_copy.h) and its target holds anything but
// exactly its text (the copy was cut short, or never began), its text is put
// back over the target. A put-back that fails is FatalError 2001 about the
// target, and its copy stays for the next start.
std::vector<PutBackCopy> settle_leftovers_of_ended_saves(const std::string& directory = ".");

}  // namespace avto
