/*
 * Turns fatal errors into one-line reports and holds them in a list until they are taken.
 */
#include "system/error_log.h"

#include <utility>

#include "system/language.h"

namespace avto {

namespace {

std::vector<std::string> noted_lines;

}  // namespace

std::string error_report_line(const FatalError& e) {
  std::string line =
      "avto: " + filled(translated("error %s: %s"),
                        {std::to_string(e.number()), Wording(error_phrase(e.error())).told()});
  if (!e.file_name().empty()) line += ": " + e.file_name();  // the file system's own spelling
  if (e.line() > 0) line += filled(translated(", line %s"), {std::to_string(e.line())});
  if (!e.reason_wording().empty()) line += ": " + e.reason_wording().told();
  return line;
}

// The text is made now, so the exception need not outlive the call.
void note_error_report(const FatalError& error) {
  noted_lines.push_back(error_report_line(error));
}

// Empties the list as it returns it, so each line is handed out once.
std::vector<std::string> take_error_lines() {
  return std::exchange(noted_lines, {});
}

}  // namespace avto
