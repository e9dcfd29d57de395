#pragma once

#include <csignal>
#include <functional>
#include <string>

// Faults of the file layer, for the tests that link file_faults.cpp in
// place of the plain system calls.
namespace avto::file_fault {

struct Plan {
  // The n-th write from now (from 1) stores only half of its bytes, and
  // every write after it fails as on a full disk; 0: none.
  long short_block = 0;
  bool fail_sync = false;  // the flush to disk fails
  // No new file can be made, as in a directory without write permission.
  bool directory_write_protected = false;
  // A file cannot be given another owner, as for a user other than root.
  bool owner_fixed = false;
};

void inject(Plan plan);

// Opening `name` for writing is refused, as for a file without write
// permission.
void write_protect(std::string name);

// Opening `name` for reading is refused, as for a file without read
// permission.
void read_protect(std::string name);

// A kill at an aimed step of a write: the process ends by `signal` once the
// `nth` call (from 1, counted from kill_at()) of `call` on the file has been
// made; a write with `halfway` stores half of its bytes first. The file is
// one opened by the name `file`, or when that is empty, a temporary file
// that mkstemp made.
enum class Call { none, create, write, truncate, flush };  // mkstemp, write, O_TRUNC open, fsync
struct Kill {
  Call call = Call::none;
  std::string file;
  long nth = 1;
  bool halfway = false;
  int signal = SIGKILL;
};

void kill_at(Kill kill);

// Once `name` has next been opened, `then` runs, once: what another copy
// does between that open and the opener's next step.
void after_open(std::string name, std::function<void()> then);

// No fault at all.
void clear();

}  // namespace avto::file_fault
