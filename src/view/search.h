#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/console.h"
#include "register/command_outcome.h"
#include "register/record_store.h"
#include "register/vehicle_record.h"

namespace avto {

// The searchable fields, numbered as the items of the search field menu;
// the first six are also the items of the record chooser.
enum class SearchField : int {
  number = 1,
  make,
  engine_no,
  chassis_no,
  plate,
  surname,
  first_name,
  patronymic,
  district,
  year,
};

// A record number found, or none.
using SearchResult = std::optional<std::int16_t>;
inline constexpr std::nullopt_t SearchFailed = std::nullopt;

// The field search in progress, kept by the command that started it: the
// field, the value chosen and the store position of the last record found
// (none for the record number, which is its own result, and after a failed
// selection). Valid while the store is not changed.
struct FieldSearch {
  SearchField field = SearchField::number;
  FieldValue value;
  std::optional<std::size_t> position;
};

// Main-menu command 7: asks for a field and one of its values, shows the
// passport table of the result and waits for a key. Gives up, its window
// left on the screen, wherever the search yields no record number.
CommandOutcome run_search_command(Console& console, const RecordStore& store);

// The record chooser of correction and deletion: a field out of the first
// six, then one of its values, over the current window. The number of the
// first record holding the value (the chosen number itself for the record
// number), or SearchFailed.
SearchResult choose_record(Console& console, const RecordStore& store, FieldSearch& search);

// Offers the values of `field` (the five district names for the district)
// and finds the first record holding the one chosen; sets up `search`.
// SearchFailed for a field outside 1 to 10, Esc, an empty list, a failed key
// read or a value no record holds.
SearchResult select_record_by_field(Console& console, const RecordStore& store, FieldSearch& search,
                                    SearchField field);

// The next record after the last one found holding the same value; asks
// nothing. SearchFailed when there is none, and always for the record number.
SearchResult next_record_by_field(const RecordStore& store, FieldSearch& search);

// Writes the table of a search result into the current window: for the
// first six fields every record with the number found, for the others every
// record holding the value chosen.
void show_search_result(WindowStack& window, const RecordStore& store, const FieldSearch& search,
                        std::int16_t number);

}  // namespace avto
