#pragma once

#include <cstdint>
#include <string>

namespace avto {

// A running program as another one can name it later: its process id on its
// host, its user and when it started (seconds since the epoch). Whether it
// still runs is told by a lock it holds, never by these.
struct ProcessIdentity {
  long pid = 0;
  std::string host;
  std::string user;
  std::int64_t start_time = 0;

  static ProcessIdentity of_this_process();
};

}  // namespace avto
