#pragma once

#include <optional>
#include <string>

#include "files/file_descriptor.h"
#include "system/signal_exit.h"

namespace avto {

// An advisory lock (flock) on a file of its own, held while the object
// lives: a process that ends in any way, kill -9 included, gives it up, so
// a lock that can be taken belongs to no running process. The file holds
// nothing and is never replaced, so the lock outlives any rename of the
// files it guards. It is removed when the lock is given up, and when a
// signal ends the program (signal_exit.h); one left behind by a killed
// process is taken over by the next.
//
// Removed by its holder while still held, a file may have been opened by
// another copy meanwhile, which then locks a file no longer at the path: a
// lock counts only once the file locked is the one at the path.
class FileLock final {
 public:
  enum class State {
    held,           // this object holds the lock
    held_by_other,  // another open file holds it: another process
    unavailable,    // the file cannot be opened or made, so nobody can hold it
  };

  // Tries once, without waiting.
  explicit FileLock(std::string path);
  // Removes the file, if held, before giving the lock up.
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  State state() const { return state_; }

 private:
  std::string path_;
  FileDescriptor fd_;
  State state_ = State::unavailable;
  std::optional<RemovedAtSignalExit> at_signal_exit_;  // while held
};

}  // namespace avto
