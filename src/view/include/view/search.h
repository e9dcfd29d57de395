#pragma once

#include <cstdint>

#include "command/command_outcome.h"
#include "records/record_store.h"
#include "view/field_search.h"
#include "widgets/console.h"

namespace avto {

// Main-menu command 7: asks for a field and one of its values, shows the
// passport table of the result and waits for a key. Gives up, its window
// left on the screen, wherever the search yields no record number.
CommandOutcome run_search_command(Console& console, const RecordStore& store);

// Writes the table of a search result into the current window: for the
// first six fields every record with the number found, for the others every
// record holding the value chosen.
void show_search_result(WindowStack& window, const RecordStore& store, const FieldSearch& search,
                        std::int16_t number);

}  // namespace avto
