#pragma once

#include <string>

namespace avto {

// The directory part of a path, with its final "/"; empty for a bare name.
std::string directory_of(const std::string& path);

// Makes a rename or a new entry in the directory of `path` durable. The new
// content is complete and in place by then, so a directory that cannot be
// synced is no failure of the write.
void sync_directory_of(const std::string& path);

}  // namespace avto
