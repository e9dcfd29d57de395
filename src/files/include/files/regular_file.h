#pragma once

#include <string>

#include "files/file_descriptor.h"
#include "system/fatal_error.h"

namespace avto {

// The rules by which files are opened, read and written. Names are used
// exactly as given: nothing is added, trimmed or case-changed. Only regular
// files are read and written (anything else is 1027 "not a regular file",
// and nothing is left waiting on a pipe), and symbolic links are followed
// only when they are the user's own or their directory's owner's (else 1027
// with that reason). FatalError 1027 is a file that cannot be opened or
// created, with the reason the system gave.

// True when `name` can be opened for reading, false when there is no such
// file (ENOENT, ENOTDIR). A file that is there but cannot be read - without
// permission, a directory, any other failure to open it - is FatalError
// 1027 with the reason: taken for absent, it would be replaced by the next
// save.
bool readable_file_exists(const std::string& name);

// The file opened for reading, as every reader opens it: without waiting, a
// regular file only, links followed as above; else 1027.
FileDescriptor open_regular_file(const std::string& name);

// The path with symbolic links in its last component followed, as above, so
// that the file they name is the one read or replaced. A dangling link gives
// the name it points at, which is then created. A link that may not be
// followed, or more links than the system itself would follow, is 1027
// about `name` for `operation`.
std::string follow_links(const std::string& name, const char* operation);

// The reason of a file that is there but is no regular file, which has no
// errno of its own.
inline constexpr int not_regular = -1;

// Error 1027 about `name`, with the reason of `system_error`: an errno, or
// not_regular.
FatalError not_opened_error(const char* operation, const std::string& name, int system_error,
                            long line = 0);

}  // namespace avto
