#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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

// What the start says of the changes an ended run left, once restored: how
// many of those offered were made and where they now are (`where`, after
// the counts), then `notes`, then how many could not be made, if any.
std::vector<std::string> restore_report(std::size_t applied, std::size_t offered,
                                        std::string_view where, std::vector<std::string> notes,
                                        std::size_t failed);

}  // namespace avto
