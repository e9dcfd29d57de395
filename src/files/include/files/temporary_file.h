#pragma once

#include <string>

namespace avto {

// The temporary files of saves. The process is in the name, so that a run
// tells its own files apart. That the process has ended is told by the
// file's lock, which its writer holds while it lives: a killed process, not
// yet reaped, or one whose number has been given to another since, still has
// a number.

// The start of the names of this process's temporary files.
std::string temporary_prefix();

// The name of a new temporary file in `directory` (empty, or ending in "/"),
// as a pattern for mkstemp.
std::string temporary_name_pattern(const std::string& directory);

// Whether `file_name`, without its directory, is a temporary file of a save
// of another process.
bool named_as_others_save(const std::string& file_name);

// Takes the lock of a temporary file, without waiting. Its writer takes it
// first and holds it; taken by anyone else, it shows that the writer has
// ended.
bool take_temporary_lock(int fd);

}  // namespace avto
