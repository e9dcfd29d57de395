/*
 * Reads a quoted string at the cursor, which moves only on success.
 */
#include "records/text_cursor.h"

#include "records/record_syntax.h"

namespace avto {

bool TextCursor::quoted(std::string& out) {
  const char* next = read_quoted(at_, end_, out);
  if (!next) return false;
  at_ = next;
  return true;
}

}  // namespace avto
