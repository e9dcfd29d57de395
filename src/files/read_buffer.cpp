#include "files/read_buffer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace avto {

namespace {

// Below this, growing a small room would cost more reads than the bytes it
// saves.
constexpr std::size_t least_room = 4096;

// Room for the whole file, and for the read that finds its end.
std::size_t room_for(int fd, std::size_t most) {
  struct stat st;
  const std::uint64_t size =
      ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  return static_cast<std::size_t>(
      std::min<std::uint64_t>(std::max<std::uint64_t>(size + 1, least_room), most));
}

}  // namespace

ReadBuffer::ReadBuffer(int fd, std::size_t most)
    : most_(most),
      room_(room_for(fd, most)),
      bytes_(std::make_unique_for_overwrite<char[]>(room_)) {}

ssize_t ReadBuffer::read_more(int fd) {
  if (begin_ > 0) {
    std::memmove(bytes_.get(), bytes_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == room_) grow();
  ssize_t n;
  do n = ::read(fd, bytes_.get() + end_, room_ - end_);
  while (n < 0 && errno == EINTR);
  if (n > 0) end_ += static_cast<std::size_t>(n);
  return n;
}

void ReadBuffer::grow() {
  room_ = std::min(most_, 2 * room_);
  std::unique_ptr<char[]> bigger = std::make_unique_for_overwrite<char[]>(room_);
  std::memcpy(bigger.get(), bytes_.get(), end_);
  bytes_ = std::move(bigger);
}

}  // namespace avto
