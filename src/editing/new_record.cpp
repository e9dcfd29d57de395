/*
 * Builds a new record in a local variable from the form's answers and hands it to the storage in
 * one step.
 */
#include "editing/new_record.h"

#include "dialogs/notices.h"
#include "editing/form_labels.h"
#include "editing/form_windows.h"
#include "editing/record_form.h"

namespace avto {

// Every prompt is 25 characters, so values are typed from column 25.
CommandOutcome run_new_record_command(Console& console, RegisterStorage& storage) {
  if (changes_refused(console, storage)) return CommandOutcome::completed;
  WindowStack& w = console.windows;
  w.open_window(new_record_window);
  w.new_line();

  VehicleRecord record;
  // Taken before any input, since the form shows it above the fields.
  record.number = storage.records().next_record_number();
  w.write_text(labels_of(RecordField::number).entry_prompt);
  w.write_integer(record.number);
  w.new_line();
  w.new_line();

  for (const RecordField field : form_fields) {
    w.write_text(labels_of(field).entry_prompt);
    if (!read_field(console, field, record)) return CommandOutcome::gave_up;
    w.new_line();
  }

  // Reached only when every field was read, so giving up halfway leaves the register unchanged.
  show_notices(console, storage.enter(record).notices);
  w.remove_window();
  return CommandOutcome::completed;
}

}  // namespace avto
