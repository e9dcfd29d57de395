#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace avto {

// The complete copy of a save in place (see TextFileWriter). A save in
// place keeps its new file until the target holds the new text on the disk.
// Once the text in it is complete and flushed, a mark is appended: the
// target's name, then a line of fixed length with the text's size, its
// checksum and the name's length. A later start that finds the file knows
// from the mark whether its text is whole, and which file it belongs over.

// The checksum of a text in the mark (FNV-1a): the same however the text is
// cut into blocks.
class TextChecksum final {
 public:
  void add(std::string_view bytes);
  std::uint64_t value() const { return sum_; }

 private:
  std::uint64_t sum_ = 0xcbf29ce484222325;
};

// The mark that follows `size` bytes of text whose checksum is `checksum`,
// the new text of the file `target_name` (a name without its directory).
std::string complete_copy_mark(std::string_view target_name, std::uint64_t size,
                               std::uint64_t checksum);

// A complete copy: the first `size` bytes of its file are the whole new text
// of `target_name`, a file in the same directory.
struct MarkedCopy {
  std::string target_name;
  std::uint64_t size = 0;
};

// What the file at `fd` is a complete copy of; none when it carries no
// whole mark or its text does not match the mark (a copy that a kill tore).
// `buffer` is room to read the text through.
std::optional<MarkedCopy> complete_copy_of(int fd, std::span<char> buffer);

// Whether the file `target` holds exactly the first `size` bytes of the
// file at `copy`, compared through `buffer`.
bool holds_text_of(const std::string& target, int copy, std::uint64_t size, std::span<char> buffer);

// Writes the first `size` bytes of `from` over the file `target`, in place
// (made anew, with the mode of `from`, when it has gone), through `buffer`,
// and flushes them to disk; false, with errno set, when that fails.
bool copy_in_place(int from, std::uint64_t size, const std::string& target, std::span<char> buffer);

}  // namespace avto
