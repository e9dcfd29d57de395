#pragma once

#include "platform/console.h"
#include "records/record_store.h"
#include "storage/journal.h"

namespace avto {

// How the program goes on after looking at the journal it finds at start.
enum class JournalStart {
  load,      // the start-up load follows as usual
  restored,  // the register was restored from the journal: no start-up load
  quit,      // the operator chose to end the program: nothing was touched
};

// Once, in the main window before the start-up load, after taking the
// journal's lock (a journal whose lock is free belongs to no running copy):
// - no journal, or one without changes: this run's journal starts;
// - one with changes: the operator restores them (the base loaded, the
//   changes replayed and kept unsaved) or discards them;
// - the lock held: another copy works here; the operator ends the program
//   or goes on without a journal.
// The store is watched by the journal from then on, unless it goes without.
JournalStart take_over_journal(Console& console, RecordStore& store, Journal& journal);

}  // namespace avto
