#include "system/signal_exit.h"

#include <unistd.h>

#include <cassert>
#include <cstddef>
#include <cstring>

namespace avto {

namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "read inside a signal handler");

// The registered files; constant-initialised, so that a file of any static
// object may register, whatever the order of their construction.
constexpr std::size_t most_files = 16;
std::atomic<const SignalExitFile*> registered[most_files] = {};
std::atomic<std::size_t> registered_count = 0;

SignalExitFile temporary;

// More than a run holds at once: the journal's lock, the pending changes'
// lock, and one more looked at while the others are held.
constexpr std::size_t lent_files = 8;
SignalExitFile lendable[lent_files];
std::atomic<bool> lent[lent_files] = {};

SignalExitFile* borrow() {
  for (std::size_t i = 0; i < lent_files; ++i) {
    bool free = false;
    if (lent[i].compare_exchange_strong(free, true)) return &lendable[i];
  }
  return nullptr;
}

void give_back(const SignalExitFile* file) {
  lent[static_cast<std::size_t>(file - lendable)] = false;
}

}  // namespace

SignalExitFile::SignalExitFile() noexcept {
  const std::size_t slot = registered_count++;
  assert(slot < most_files && "more files to remove at a signal than there are slots");
  if (slot < most_files) registered[slot] = this;
}

void SignalExitFile::remove(const std::string& path) {
  // Disarmed before the copy, so a handler starting meanwhile finds nothing to unlink; a path of
  // 4096 bytes or more stays disarmed.
  armed_ = false;
  if (path.size() >= sizeof path_) return;
  std::memcpy(path_, path.c_str(), path.size() + 1);
  armed_ = true;
}

void SignalExitFile::clean_up() const {
  if (armed_) unlink(path_);
}

RemovedAtSignalExit::RemovedAtSignalExit(const std::string& path) : file_(borrow()) {
  if (file_) file_->remove(path);
}

RemovedAtSignalExit::~RemovedAtSignalExit() {
  if (!file_) return;
  file_->keep();
  give_back(file_);
}

void remove_temporary_at_signal_exit(const std::string& path) {
  temporary.remove(path);
}

void keep_temporary_at_signal_exit() {
  temporary.keep();
}

void clean_up_at_signal_exit() {
  // Empty slots hold null, as does one already counted but not yet stored.
  for (const std::atomic<const SignalExitFile*>& file : registered)
    if (const SignalExitFile* f = file.load()) f->clean_up();
}

}  // namespace avto
