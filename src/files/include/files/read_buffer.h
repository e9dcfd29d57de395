#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string_view>

namespace avto {

// The bytes of a file read ahead of a reader that takes them from the
// front. The room is what the file held when it was opened, so that a small
// file costs little: it grows, doubling, up to `most` only when the file
// turns out to hold more, and the room is never cleared, as reads fill it.
class ReadBuffer final {
 public:
  // Room for the file open at `fd`, `most` bytes at the most.
  ReadBuffer(int fd, std::size_t most);

  // The bytes read and not yet taken.
  std::string_view unread() const { return {bytes_.get() + begin_, end_ - begin_}; }
  // Takes the first `n` unread bytes.
  void take(std::size_t n) { begin_ += n; }
  // Whether the unread bytes fill the most room there may be.
  bool full() const { return end_ - begin_ == most_; }

  // When not full(): moves the unread bytes to the front and reads once
  // from `fd` behind them, into room grown first if none is left. The bytes
  // read, 0 at the end of the file, or -1 with errno set.
  ssize_t read_more(int fd);

 private:
  void grow();

  std::size_t most_;
  std::size_t room_;
  std::unique_ptr<char[]> bytes_;
  std::size_t begin_ = 0;  // the unread bytes are [begin_, end_)
  std::size_t end_ = 0;
};

}  // namespace avto
