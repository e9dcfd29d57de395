#include "files/text_file_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "files/file_calls.h"
#include "files/file_directory.h"
#include "files/regular_file.h"
#include "files/temporary_file.h"
#include "files/write_all.h"
#include "system/failure_reason.h"
#include "system/fatal_error.h"
#include "system/signal_exit.h"

namespace avto {

namespace {

mode_t current_umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Files of this process's saves whose copy in place failed, each a complete
// copy of the file (device, inode) it was to be copied over: a later start
// puts it back, unless a later write of that file completes first.
struct KeptCopy {
  dev_t device;
  ino_t inode;
  std::string path;
  FileDescriptor lock;  // held, so that no other run takes the copy for a leftover
};
std::vector<KeptCopy> kept_copies;

// Where the bytes from `from` on stop being plain: the first line feed or CR.
std::size_t plain_run_end(std::string_view text, std::size_t from) {
  const char* start = text.data() + from;
  const std::size_t rest = text.size() - from;
  const void* lf = std::memchr(start, '\n', rest);
  const std::size_t before_lf =
      lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - start) : rest;
  const void* cr = std::memchr(start, '\r', before_lf);
  return from + (cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - start) : before_lf);
}

}  // namespace

TextFileWriter::TextFileWriter(std::string name, LineEnds ends, Access access)
    : name_(std::move(name)),
      buffer_(std::make_unique_for_overwrite<char[]>(block_size)),
      ends_(ends),
      access_(access) {
  if (name_.empty()) fail(ErrorNumber::file_not_opened, "create", ENOENT);
  target_ = follow_links(name_, "create");
  struct stat st;
  const bool exists = ::stat(target_.c_str(), &st) == 0;
  // A pipe, a device or a socket would take the register and keep nothing.
  if (exists && S_ISDIR(st.st_mode)) fail(ErrorNumber::file_not_opened, "create", EISDIR);
  if (exists && !S_ISREG(st.st_mode)) fail(ErrorNumber::file_not_opened, "create", not_regular);
  // Replacing by rename would pass over a write-protected file.
  if (exists && !FileDescriptor(file_calls::open(target_.c_str(), O_WRONLY | O_CLOEXEC)).is_open())
    fail(ErrorNumber::file_not_opened, "create", errno);
  if (exists) target_file_ = {st.st_dev, st.st_ino};
  create_temporary(exists ? &st : nullptr);
}

// The new file beside the target, with the old file's owner and group
// (`old`), and its permission bits, or those of a new file when there is
// none, unless only the owner may have it.
void TextFileWriter::create_temporary(const struct stat* old) {
  temporary_ = temporary_name_pattern(directory_of(target_));
  fd_ = FileDescriptor(file_calls::mkstemp(temporary_.data()));
  if (!fd_.is_open()) {
    temporary_.clear();
    fail(ErrorNumber::file_not_opened, "create", errno);
  }
  take_temporary_lock(fd_.get());
  remove_temporary_at_signal_exit(temporary_);
  if (old) {
    // A file that other links share, or whose owner the new one cannot get,
    // is copied over in the end rather than replaced.
    const bool owner_kept = file_calls::fchown(fd_.get(), old->st_uid, old->st_gid) == 0;
    copy_in_place_ = old->st_nlink > 1 || !owner_kept;
  }
  // After the owner: a change of owner clears the set-user-ID and set-group-ID
  // bits.
  const mode_t mode = access_ == Access::owner_only ? S_IRUSR | S_IWUSR
                      : old                         ? old->st_mode & 07777
                                                    : 0666 & ~current_umask();
  if (::fchmod(fd_.get(), mode) != 0) fail(ErrorNumber::file_not_opened, "create", errno);
}

TextFileWriter::~TextFileWriter() {
  discard();
}

void TextFileWriter::write(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  if (ends_ == LineEnds::as_given) return copy_run(text, i, n);
  while (i < n) {
    const char ch = text[i];
    if (pending_cr_) {
      pending_cr_ = false;
      if (ch != '\n') put(' ');
    }
    if (ch == '\n') {
      put('\r');
      put('\n');
      ++i;
    } else if (ch == '\r') {
      pending_cr_ = true;
      ++i;
    } else {
      // A run of plain bytes is copied as it stands.
      copy_run(text, i, plain_run_end(text, i));
    }
  }
}

// Bytes [i, run) of `text` into the buffer; `i` is moved to `run`.
void TextFileWriter::copy_run(std::string_view text, std::size_t& i, std::size_t run) {
  while (i < run) {
    if (used_ == block_size) flush_block();
    const std::size_t chunk = std::min(run - i, block_size - used_);
    std::memcpy(buffer_.get() + used_, text.data() + i, chunk);
    used_ += chunk;
    i += chunk;
  }
}

void TextFileWriter::close() {
  if (!fd_.is_open()) return;
  if (pending_cr_) {
    pending_cr_ = false;
    put(' ');
  }
  flush_block();
  if (temporary_.empty()) {
    if (!fd_.close()) fail(ErrorNumber::write_failed, "close", errno);
    return;
  }
  if (file_calls::fsync(fd_.get()) != 0) fail(ErrorNumber::write_failed, "close", errno);
  if (copy_in_place_)
    copy_over_target();
  else
    rename_over_target();
  remove_kept_copies();
}

void TextFileWriter::rename_over_target() {
  keep_temporary_at_signal_exit();
  if (!fd_.close()) fail(ErrorNumber::write_failed, "close", errno);
  if (::rename(temporary_.c_str(), target_.c_str()) != 0)
    fail(ErrorNumber::write_failed, "close", errno);
  temporary_.clear();
  sync_directory_of(target_);
}

// The target keeps its inode, and with it its links and owner. The new file,
// marked complete, stays until the target holds the whole text on the disk:
// a kill on the way, or a failure of the copy, leaves it for a later start
// to put back.
void TextFileWriter::copy_over_target() {
  const std::string mark =
      complete_copy_mark(target_.substr(target_.rfind('/') + 1), written_, checksum_.value());
  if (!write_all(fd_.get(), mark) || file_calls::fsync(fd_.get()) != 0)
    fail(ErrorNumber::write_failed, "close", errno);
  keep_temporary_at_signal_exit();
  if (!copy_in_place(fd_.get(), written_, target_, {buffer_.get(), block_size})) {
    const int error = errno;
    if (target_file_)
      kept_copies.push_back(
          {target_file_->device, target_file_->inode, temporary_, std::move(fd_)});
    temporary_.clear();
    fail(ErrorNumber::write_failed, "close", error);
  }
  discard();
}

// The complete copies kept from failed saves of the same file are out of
// date once a write of it has completed.
void TextFileWriter::remove_kept_copies() const {
  if (!target_file_) return;
  std::erase_if(kept_copies, [this](const KeptCopy& kept) {
    const bool same = kept.device == target_file_->device && kept.inode == target_file_->inode;
    if (same) ::unlink(kept.path.c_str());
    return same;
  });
}

void TextFileWriter::flush_block() {
  if (used_ == 0) return;
  if (copy_in_place_) checksum_.add({buffer_.get(), used_});
  written_ += used_;
  if (!write_all(fd_.get(), {buffer_.get(), used_}))
    fail(ErrorNumber::write_failed, "write", errno);
  used_ = 0;
}

void TextFileWriter::fail(ErrorNumber error, const char* operation, int system_error) {
  discard();
  if (error == ErrorNumber::file_not_opened) throw not_opened_error(operation, name_, system_error);
  throw FatalError(error, operation, name_, 0, errno_reason(system_error));
}

void TextFileWriter::discard() {
  keep_temporary_at_signal_exit();
  // Removed while still locked, so that no other run sees it as a leftover.
  if (!temporary_.empty()) ::unlink(std::exchange(temporary_, std::string()).c_str());
  fd_.close();
}

}  // namespace avto
