#pragma once

#include <cstdint>
#include <string>

namespace avto {

// A running program as another one can recognise it later: its process id
// on its host, its user and when it started (seconds since the epoch).
struct ProcessIdentity {
  long pid = 0;
  std::string host;
  std::string user;
  std::int64_t start_time = 0;

  static ProcessIdentity of_this_process();

  // Whether this process still runs: on this host, a process with the id,
  // started no later than the process was known to have started. A process
  // on another host is taken to run, since it cannot be looked at.
  bool still_runs() const;
};

}  // namespace avto
