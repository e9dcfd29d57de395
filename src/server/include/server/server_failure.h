#pragma once

#include "server/server_error.h"
#include "system/fatal_error.h"

namespace avto {

// The error report of a server that cannot be used: its number and
// headline by the cause (unreachable, refused, read-only, unreadable rows,
// full, tables missing or of another version), the reason after them, and
// no operation named, since the operator knows none by its name.
FatalError server_failure(const ServerError& error);

}  // namespace avto
