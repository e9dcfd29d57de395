#pragma once

#include <string>
#include <string_view>

namespace avto {

// Names typed at the prompts are code page 866 bytes, as every text on the
// screen; the file system spells names in UTF-8, as every other program
// reads them. An ASCII name is the same in both.

// The file system's spelling of a typed name. Every byte that can be typed
// has a character, so every typed name has one.
std::string file_system_name(std::string_view typed);

// A file system name as the screen shows it: "?" for a character that code
// page 866 lacks, or for a byte that is no UTF-8.
std::string shown_name(std::string_view name);

}  // namespace avto
