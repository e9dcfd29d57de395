/*
 * Turns an error into one UTF-8 line and holds the noted lines in memory, oldest first, until a
 * caller takes them all.
 */
#include "system/error_log.h"

#include <utility>

#include "system/cp866.h"

namespace avto {

namespace {

std::vector<std::string> noted_lines;

}  // namespace

std::string error_report_line(const FatalError& e) {
  std::string line =
      "avto: error " + std::to_string(e.number()) + ": " + cp866_to_utf8(error_message(e.error()));
  if (!e.file_name().empty()) line += ": " + e.file_name();  // the file system's own spelling
  if (e.line() > 0) line += ", line " + std::to_string(e.line());
  if (!e.reason().empty()) line += ": " + cp866_to_utf8(e.reason());
  return line;
}

void note_error_report(const FatalError& error) {
  noted_lines.push_back(error_report_line(error));
}

std::vector<std::string> take_error_lines() {
  // Leaves the list empty, so each noted line is handed out once.
  return std::exchange(noted_lines, {});
}

}  // namespace avto
