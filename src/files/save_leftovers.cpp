#include "files/save_leftovers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

#include "files/complete_copy.h"
#include "files/file_descriptor.h"
#include "files/file_directory.h"
#include "files/temporary_file.h"
#include "system/failure_reason.h"
#include "system/fatal_error.h"

namespace avto {

namespace {

// A put-back's reads and writes: few and large.
constexpr std::size_t copy_block_size = 1024 * 1024;

// A copy is trusted only when it is the user's own or the target's owner's:
// anyone else's file of that name is no save of theirs.
bool trusted_copy(int copy, const std::string& target) {
  struct stat mine, theirs;
  if (::fstat(copy, &mine) != 0) return false;
  return mine.st_uid == ::geteuid() ||
         (::lstat(target.c_str(), &theirs) == 0 && theirs.st_uid == mine.st_uid);
}

// Puts the text of the complete copy `copy` over `target`, which lacks it;
// the target keeps its inode, or is made anew when it has gone.
void put_back(int copy, std::uint64_t size, const std::string& target, std::span<char> buffer) {
  if (!copy_in_place(copy, size, target, buffer))
    throw FatalError(ErrorNumber::write_failed, "write", target, 0, errno_reason(errno));
  sync_directory_of(target);
}

// Room to read copies through, made when the first leftover is found: most
// starts find none.
class CopyBuffer final {
 public:
  std::span<char> get() {
    if (!bytes_) bytes_ = std::make_unique_for_overwrite<char[]>(copy_block_size);
    return {bytes_.get(), copy_block_size};
  }

 private:
  std::unique_ptr<char[]> bytes_;
};

}  // namespace

std::vector<PutBackCopy> settle_leftovers_of_ended_saves(const std::string& directory) {
  std::vector<PutBackCopy> put_back_copies;
  CopyBuffer buffer;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(directory, ignored)) {
    if (!named_as_others_save(entry.path().filename().string())) continue;
    const std::string path = entry.path().lexically_normal().string();
    const FileDescriptor copy(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!copy.is_open() || !take_temporary_lock(copy.get())) continue;
    const std::optional<MarkedCopy> marked = complete_copy_of(copy.get(), buffer.get());
    if (marked) {
      const std::string target =
          (entry.path().parent_path() / marked->target_name).lexically_normal().string();
      if (trusted_copy(copy.get(), target) &&
          !holds_text_of(target, copy.get(), marked->size, buffer.get())) {
        put_back(copy.get(), marked->size, target, buffer.get());
        put_back_copies.push_back({path, target});
      }
    }
    ::unlink(path.c_str());
  }
  return put_back_copies;
}

}  // namespace avto
