#pragma once

#include <string>

#include "storage/database_file.h"
#include "storage/register_storage.h"

namespace avto {

// What every storage has to say in the same words.

// The changes can no longer be kept as they are made: why.
Notice changes_not_kept(const std::string& reason);

// Lines of a file loaded that held text after their record, which the load
// passed over and a save drops: the operator may leave without saving to
// keep the file as it is. None when there were none.
Notices ignored_text(const LoadReport& report);

}  // namespace avto
