/*
 * Writes the whole buffer to a descriptor, resuming after partial or interrupted writes; false
 * leaves the reason in errno, EIO when nothing was taken.
 */
#include "files/write_all.h"

#include <cerrno>
#include <cstddef>

#include "files/file_calls.h"

namespace avto {

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = file_calls::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace avto
