/*
 * Closes a descriptor once: fd_ becomes -1 first, so repeated calls return true.
 */
#include "files/file_descriptor.h"

#include <unistd.h>

namespace avto {

bool FileDescriptor::close() {
  if (fd_ < 0) return true;
  return ::close(std::exchange(fd_, -1)) == 0;
}

}  // namespace avto
