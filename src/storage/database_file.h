#pragma once

#include <string>

#include "records/record_store.h"

namespace avto {

// The database file: one record per line, nothing else, each line
//   avto(number,"make",year,engine_no,chassis_no,"plate","surname","first_name","patronymic","district")
// ended by CR LF. Integers are plain decimal; texts are quoted, with a line
// feed, a double quote and a backslash written as \n, \" and \\.

inline constexpr const char* default_database_name = "avto.dat";

// Writes every record in store order. The file is replaced only once it is
// complete. Throws FatalError 1027 or 2001; the old file is then untouched.
void save_records(const RecordStore& store, const std::string& file_name);

// Appends the file's records to the store in file order. Throws FatalError
// 1027, 1003 or, for a malformed line, 1101-1109 with the line's number; the
// records before that line have then been appended.
void load_records(RecordStore& store, const std::string& file_name);

}  // namespace avto
