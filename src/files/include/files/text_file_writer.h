#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "files/complete_copy.h"
#include "files/file_descriptor.h"
#include "system/error_number.h"

namespace avto {

// Writes a file in text mode: a line feed goes out as CR LF, a CR that does
// not start a CR LF pair as a blank. The file is opened as regular_file.h
// says (1027 when it cannot be created); a write, or the flush to disk, that
// does not complete is FatalError 2001 with the reason the system gave.
//
// An existing file is replaced only by a complete text: the text goes to a
// new file in the same directory, which replaces the target (keeping its
// permission bits, owner and group) only when close() has written it
// completely and flushed it to disk. A symbolic link is followed and the
// file it names is replaced. A writer destroyed without close(), or whose
// close() failed, leaves the target as it was and no new file behind, but
// for the one case below.
//
// A target with other hard links, or whose owner and group the program may
// not give the new file, is written in place instead, so that the links see
// the new text and the owner stays: the complete new file, flushed to disk,
// is marked complete (complete_copy.h), copied over it, and removed only
// once the target is flushed too. A failure of that copy (error 2001) leaves
// the target holding the part copied so far, and the complete new file
// beside it, which a later start puts back (settle_leftovers_of_ended_saves
// of save_leftovers.h) unless a later write of the same file completes
// first.
//
// While a write is under way its new file is removed if a signal ends the
// program (signal_exit.h), but not once it is a complete copy.
//
// A writer of bytes (`LineEnds::as_given`) writes them all as they are.
//
// A file of the operator's work in progress (`Access::owner_only`) is
// readable and writable by its owner alone (mode 0600), whatever the file it
// replaces allowed; one written in place keeps its mode, as it keeps its
// owner.
enum class LineEnds { dos, as_given };
enum class Access { kept, owner_only };

class TextFileWriter final {
 public:
  explicit TextFileWriter(std::string name, LineEnds ends = LineEnds::dos,
                          Access access = Access::kept);
  ~TextFileWriter();
  TextFileWriter(const TextFileWriter&) = delete;
  TextFileWriter& operator=(const TextFileWriter&) = delete;

  void write(std::string_view text);
  void close();

 private:
  static constexpr std::size_t block_size = 1024 * 1024;  // a save's writes: few and large

  void put(char ch) {
    if (used_ == block_size) flush_block();
    buffer_[used_++] = ch;
  }
  void copy_run(std::string_view text, std::size_t& i, std::size_t run);
  void create_temporary(const struct stat* old);
  void flush_block();
  void rename_over_target();
  void copy_over_target();
  void remove_kept_copies() const;
  // `system_error` is the errno of the failed call.
  [[noreturn]] void fail(ErrorNumber error, const char* operation, int system_error);
  void discard();

  std::string name_;
  std::string target_;          // the file that is replaced: `name_` with links followed
  std::string temporary_;       // empty when writing straight in place
  bool copy_in_place_ = false;  // the finished temporary file is copied over the target
  FileDescriptor fd_;
  std::unique_ptr<char[]> buffer_;  // block_size bytes, filled as the text comes
  std::size_t used_ = 0;
  bool pending_cr_ = false;  // a CR held back until the next byte shows whether LF follows
  struct FileId {
    dev_t device;
    ino_t inode;
  };
  std::optional<FileId> target_file_;  // the target, when it was there
  std::uint64_t written_ = 0;          // bytes of text in the temporary file
  TextChecksum checksum_;              // of those bytes, for the mark of a copy in place
  LineEnds ends_;
  Access access_;
};

}  // namespace avto
