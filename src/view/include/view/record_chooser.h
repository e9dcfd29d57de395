#pragma once

#include "records/record_store.h"
#include "view/field_search.h"
#include "widgets/console.h"

namespace avto {

// The record chooser of correction and deletion: a field out of the first
// six, then one of its values, over the current window. The number of the
// first record holding the value (the chosen number itself for the record
// number), or SearchFailed.
SearchResult choose_record(Console& console, const RecordStore& store, FieldSearch& search);

// The next record after the last one found holding the same value; asks
// nothing. SearchFailed when there is none, and always for the record number.
SearchResult next_record_by_field(const RecordStore& store, FieldSearch& search);

}  // namespace avto
