#pragma once

#include <string_view>

namespace avto {

// The tables of the register on the server: one row per record, the change
// feed that is also its history, the free record numbers, the row that says
// which version of them a database holds, and the functions and triggers
// that keep the register's rules for every client.

// The whole of them, as SQL for an administrator to run when the operators'
// role may not create tables; the program runs the same when it may.
std::string_view schema_sql();

// Version 1's tables made version 2's, every row kept: run by the tables'
// owner, in one transaction, on a database whose schema row says 1.
std::string_view upgrade_sql();

// The schema version these tables are; a newer one is refused, version 1
// is upgraded.
inline constexpr int schema_version = 2;

}  // namespace avto
