#pragma once

#include <atomic>
#include <string>

namespace avto {

// Files that the program removes when a signal ends it. The terminal's
// signal handler calls clean_up_at_signal_exit(), the one hook; the owner of
// each file keeps a SignalExitFile and says when the file may go.

// One file, removed at a signal while armed. Only objects of static storage:
// each registers itself for the handler, which may read it at any moment.
class SignalExitFile final {
 public:
  SignalExitFile() noexcept;
  SignalExitFile(const SignalExitFile&) = delete;
  SignalExitFile& operator=(const SignalExitFile&) = delete;

  // From now on a signal removes `path` (a path too long is kept).
  void remove(const std::string& path);
  // From now on a signal leaves the file alone.
  void keep() { armed_ = false; }
  // Only async-signal-safe calls.
  void clean_up() const;

 private:
  // Used only while armed, and never changed while armed. Atomic, since the
  // signal may reach a thread other than the one that arms it.
  char path_[4096] = {};
  std::atomic<bool> armed_ = false;
};

// A file removed at a signal while an object of any storage lives (a lock
// file while it is held), through one of a few SignalExitFiles lent out for
// that time: the handler reads only storage that is there from the start.
// When every one is lent, the file stays at a signal, as after kill -9.
class RemovedAtSignalExit final {
 public:
  explicit RemovedAtSignalExit(const std::string& path);
  // From then on a signal leaves the file alone.
  ~RemovedAtSignalExit();
  RemovedAtSignalExit(const RemovedAtSignalExit&) = delete;
  RemovedAtSignalExit& operator=(const RemovedAtSignalExit&) = delete;

 private:
  SignalExitFile* file_ = nullptr;  // none when every one was lent
};

// The temporary file of a save under way, while it is not yet a complete
// copy that the next start may need. One write at a time has one.
void remove_temporary_at_signal_exit(const std::string& path);
void keep_temporary_at_signal_exit();

// Removes every armed file. Only async-signal-safe calls: it runs inside a
// signal handler.
void clean_up_at_signal_exit();

}  // namespace avto
