#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_descriptor.h"
#include "system/error_number.h"

namespace avto {

// DOS-style text files. Names are used exactly as given: nothing is added,
// trimmed or case-changed. Failures are FatalErrors: 1027 when a file cannot
// be opened or created, 2001 when a write (or the flush to disk) does not
// complete, both with the reason the system gave; 1003, without a reason,
// when a line is too long to read.

// True when `name` can be opened for reading, false when there is no such
// file (ENOENT, ENOTDIR). A file that is there but cannot be read - without
// permission, a directory, any other failure to open it - is FatalError
// 1027 with the reason: taken for absent, it would be replaced by the next
// save.
bool readable_file_exists(const std::string& name);

// Files are read and written only when they are regular files (anything
// else is 1027 "not a regular file", and nothing is left waiting on a pipe),
// and symbolic links are followed only when they are the user's own or their
// directory's owner's (else 1027 with that reason).

// The file opened for reading, as the readers below open it: without
// waiting, a regular file only, links followed as above; else 1027.
FileDescriptor open_regular_file(const std::string& name);

// The start of the names of this process's temporary files.
std::string temporary_prefix();

// A complete copy that a start put back over the file it was made for.
struct PutBackCopy {
  std::string copy;
  std::string target;
  friend bool operator==(const PutBackCopy&, const PutBackCopy&) = default;
};

// Settles the temporary files that saves of processes no longer running
// (their files' locks free) left in `directory` (a save killed on its way), and only those. Each is
// removed, but first, when it is a complete copy of a save in place (see
// TextFileWriter) and its target holds anything but exactly its text (the
// copy was cut short, or never began), its text is put back over the target.
// A put-back that fails is FatalError 2001 about the target, and its copy
// stays for the next start.
std::vector<PutBackCopy> settle_leftovers_of_ended_saves(const std::string& directory = ".");

// The longest line a text file may hold, without its line end.
inline constexpr std::size_t max_text_line_length = 43'800;

// One line of a text file as text mode reads it, from its bytes up to the
// line feed that ends it (`ended`), or from those of a last line without
// one: a CR just before that line feed is dropped and any other CR reads as
// a blank (the line is then copied into `blanked`). None for a line longer
// than max_text_line_length.
std::optional<std::string_view> text_mode_line(std::string_view bytes, bool ended,
                                               std::string& blanked);

// Reads a file line by line in text mode: a line ends at a line feed, which
// is not part of it, and is read by text_mode_line; a last line without a
// line end is still a line.
class TextFileReader {
 public:
  static constexpr std::size_t max_line_length = max_text_line_length;

  explicit TextFileReader(std::string name);
  TextFileReader(const TextFileReader&) = delete;
  TextFileReader& operator=(const TextFileReader&) = delete;

  // The next line, valid until the next call; no value at the end of the
  // file.
  std::optional<std::string_view> next_line();

  // The number of the line last returned, from 1.
  long line_number() const { return line_number_; }
  const std::string& name() const { return name_; }

 private:
  bool fill();
  std::string_view take_line(std::size_t length, bool ended);

  std::string name_;
  FileDescriptor fd_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;  // unread bytes are [begin_, end_)
  std::size_t end_ = 0;
  bool at_eof_ = false;
  long line_number_ = 0;
  std::string blanked_;
};

// Reads a file in large blocks of whole lines, for a reader that takes the
// lines apart itself (as TextFileReader would: a line ends at a line feed,
// and text_mode_line reads it). Every block
// ends just after a line feed but the last of the file, and but a block
// that holds no line feed at all: that is one line longer than any line may
// be.
class LineBlockReader {
 public:
  static constexpr std::size_t block_size = 16 * 1024 * 1024;

  // Blocks of `block_size` bytes at the most; never less than the longest
  // line with its CR LF.
  explicit LineBlockReader(std::string name, std::size_t block_size = LineBlockReader::block_size);
  LineBlockReader(const LineBlockReader&) = delete;
  LineBlockReader& operator=(const LineBlockReader&) = delete;

  // The next block, valid until the next call; no value at the end of the
  // file. `lines_read` (the lines of the blocks before) numbers the line of
  // a read that fails.
  std::optional<std::string_view> next_block(long lines_read);

  const std::string& name() const { return name_; }

 private:
  std::string name_;
  FileDescriptor fd_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;  // the bytes of the next block are [begin_, end_)
  std::size_t end_ = 0;
  bool at_eof_ = false;
};

// Writes a file in text mode: a line feed goes out as CR LF, a CR that does
// not start a CR LF pair as a blank.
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
// is marked complete, copied over it, and removed only once the target is
// flushed too. A failure of that copy (error 2001) leaves the target holding
// the part copied so far, and the complete new file beside it, which a
// later start puts back (settle_leftovers_of_ended_saves) unless a later
// write of the same file completes first.
//
// While a write is under way its new file is removed if a signal ends the
// program (signal_exit.h), but not once it is a complete copy.
//
// A writer of bytes (`LineEnds::as_given`) writes them all as they are.
enum class LineEnds { dos, as_given };

class TextFileWriter {
 public:
  explicit TextFileWriter(std::string name, LineEnds ends = LineEnds::dos);
  ~TextFileWriter();
  TextFileWriter(const TextFileWriter&) = delete;
  TextFileWriter& operator=(const TextFileWriter&) = delete;

  void write(std::string_view text);
  void close();

 private:
  void put(char ch) {
    if (used_ == buffer_.size()) flush_block();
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
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  bool pending_cr_ = false;  // a CR held back until the next byte shows whether LF follows
  struct FileId {
    dev_t device;
    ino_t inode;
  };
  std::optional<FileId> target_file_;  // the target, when it was there
  std::uint64_t written_ = 0;          // bytes of text in the temporary file
  std::uint64_t checksum_;             // of those bytes, for the mark of a copy in place
  LineEnds ends_;
};

}  // namespace avto
