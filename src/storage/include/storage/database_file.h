#pragma once

#include <cstddef>
#include <string>

#include "files/line_block_reader.h"
#include "records/record_store.h"

namespace avto {

// The database file: one record line (records/record_syntax.h) per line,
// nothing else, each ended by CR LF.

inline constexpr const char* default_database_name = "avto.dat";

// Writes every record in store order. The file is replaced only once it is
// complete. Throws FatalError 1027 or 2001; the old file is then untouched,
// but for a file written in place (one with other hard links, or whose
// owner cannot be kept) whose copy from the complete new file failed.
void save_records(const RecordStore& store, const std::string& file_name);

// How a load cuts the file: blocks read at once, and parts of each block
// read in parallel. The defaults suit the machine; tests choose small ones
// to put the boundaries where they want them.
struct LoadPlan {
  std::size_t block_size = LineBlockReader::block_size;
  std::size_t parts = 0;                    // a block's parts at the most; 0: one a core
  std::size_t smallest_part = 1024 * 1024;  // below it a thread costs more than it saves
};

// Appends the file's records to the store in file order. Throws FatalError
// 1027, 1003 or, for a malformed line, 1101-1109 with the line's number; the
// records before that line have then been appended.
// What a load passed over: lines that held text after their record's ")"
// (anything but blanks), which the format ignores and a save will not keep.
struct LoadReport {
  long lines_with_ignored_text = 0;
  long first_line_with_ignored_text = 0;  // from 1; 0 when there is none
};

LoadReport load_records(RecordStore& store, const std::string& file_name,
                        const LoadPlan& plan = {});

}  // namespace avto
