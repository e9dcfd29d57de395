/*
 * Makes and recognises temporary names such as .avto.123.aB3xYz, 123 being the writer's process; a
 * file lock marks one still in use.
 */
#include "files/temporary_file.h"

#include <sys/file.h>
#include <unistd.h>

#include <charconv>
#include <string_view>

namespace avto {

namespace {

constexpr std::string_view name_start = ".avto.";
// What mkstemp makes of the end of a pattern, and the dot before it.
constexpr std::string_view unique_end = ".XXXXXX";

}  // namespace

std::string temporary_prefix() {
  return std::string(name_start) + std::to_string(::getpid()) + ".";
}

std::string temporary_name_pattern(const std::string& directory) {
  // `directory` must be empty or end in a slash; the prefix already ends in the dot.
  return directory + temporary_prefix() + std::string(unique_end.substr(1));
}

bool named_as_others_save(const std::string& file_name) {
  if (!file_name.starts_with(name_start)) return false;
  long pid = 0;
  const char* digits = file_name.c_str() + name_start.size();
  const auto [end, ec] = std::from_chars(digits, file_name.c_str() + file_name.size(), pid);
  // After 123 there must remain .aB3xYz, a dot and six characters.
  const bool ours = ec == std::errc() && pid > 0 &&
                    std::string_view(end).size() == unique_end.size() && *end == '.';
  return ours && pid != ::getpid();
}

// Does not wait: a lock held elsewhere gives false at once.
bool take_temporary_lock(int fd) {
  return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

}  // namespace avto
