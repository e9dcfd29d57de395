#pragma once

#include <string_view>

namespace avto {

// The tables of the register on the server: one row per record, the change
// log, and the row that says which version of them a database holds.

// The tables, their indexes and the schema version row, as SQL for an
// administrator to run when the operators' role may not create tables; the
// program runs the same when it may.
std::string_view schema_sql();

// The schema version these tables are; a newer one is refused.
inline constexpr int schema_version = 1;

}  // namespace avto
