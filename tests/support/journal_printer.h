#pragma once

#include <ostream>

#include "storage/journal.h"
#include "support/record_printer.h"

namespace avto {

// Journal changes in failure messages as the journal's line shows them.
inline void PrintTo(const JournalChange& c, std::ostream* os) {
  using Kind = JournalChange::Kind;
  *os << (c.kind == Kind::appended ? "+" : c.kind == Kind::removed ? "-" : "*");
  PrintTo(c.record, os);
  if (c.kind != Kind::corrected) return;
  *os << " > ";
  PrintTo(c.corrected, os);
}

}  // namespace avto
