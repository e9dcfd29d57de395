#include "editing/correction.h"

#include <optional>
#include <string>

#include "dialogs/notices.h"
#include "editing/form_labels.h"
#include "editing/form_windows.h"
#include "editing/record_form.h"
#include "view/record_chooser.h"

namespace avto {

namespace {

// A value as the form shows it for correction.
std::string shown_value(const VehicleRecord& r, RecordField field) {
  if (is_integer_field(field)) return std::to_string(integer_field(r, field));
  return text_field(r, field);
}

// The form for one candidate, written on from the cursor (every label is 16
// characters, so values start at column 16); the corrected
// record, or no value when an input gives up.
std::optional<VehicleRecord> fill_in_form(Console& console, const VehicleRecord& candidate) {
  WindowStack& w = console.windows;
  w.write_text(labels_of(RecordField::number).correction_label);
  w.write_integer(candidate.number);
  w.new_line();
  w.new_line();

  VehicleRecord corrected = candidate;
  for (const RecordField field : form_fields) {
    w.write_text(labels_of(field).correction_label);
    prefill_line_input(console, shown_value(candidate, field));
    if (!read_field(console, field, corrected)) return std::nullopt;
    w.new_line();
  }
  w.new_line();
  return corrected;
}

}  // namespace

CommandOutcome run_correction_command(Console& console, RegisterStorage& storage) {
  if (changes_refused(console, storage)) return CommandOutcome::completed;
  const RecordStore& store = storage.records();
  console.windows.open_window(correction_window);
  console.windows.new_line();

  FieldSearch search;
  for (std::optional<std::int16_t> number = choose_record(console, store, search);
       number != SearchFailed; number = next_record_by_field(store, search)) {
    for (const HeldRecord candidate : store.find_held_by_number(*number)) {
      const std::optional<VehicleRecord> corrected =
          fill_in_form(console, VehicleRecord(candidate.record));
      if (!corrected) continue;
      show_notices(console, storage.correct(candidate.ref, *corrected).notices);
      console.windows.remove_window();
      return CommandOutcome::completed;
    }
  }
  return CommandOutcome::gave_up;
}

}  // namespace avto
