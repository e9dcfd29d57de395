#pragma once

#include <string>

#include "platform/console.h"

namespace avto {

// At start, before anything else (the journal included): the temporary
// files that saves of ended processes left in `directory` are settled (see
// settle_leftovers_of_ended_saves). Each complete copy put back over its
// file is said in the main window, naming both, and waits for a key.
void settle_ended_saves(Console& console, const std::string& directory = ".");

}  // namespace avto
