/*
 * Lets the operator find a record by a field search, edit its fields over their present values and
 * put the result in place of the old record. run_correction_command walks the matches, and
 * fill_in_form edits a copy of each, so the store changes only after all nine inputs succeed.
 * Giving up on one candidate moves on to the next.
 */
#include "register/correction.h"

#include <array>
#include <optional>

#include "platform/cp866.h"
#include "register/record_form.h"
#include "view/search.h"

namespace avto {

namespace {

const WindowSpec form_window{21, 48, 90, std::string(" Коppекция данных "_cp866), 0, 0, 25, 80};

// Every label is 16 characters, so values start at column 16.
constexpr std::string_view number_label = " НОМЕР ЗАПИСИ : "_cp866;
constexpr std::array<FormLine, 9> labels = {{
    {RecordField::make, " МАРКА        : "_cp866},
    {RecordField::year, " ГОД ВЫПУСКА  : "_cp866},
    {RecordField::engine_no, " N ДВИГАТЕЛЯ  : "_cp866},
    {RecordField::chassis_no, " N ШАССИ      : "_cp866},
    {RecordField::plate, " НОМЕРНОЙ ЗНАК: "_cp866},
    {RecordField::surname, " ФАМИЛИЯ      : "_cp866},
    {RecordField::first_name, " ИМЯ          : "_cp866},
    {RecordField::patronymic, " ОТЧЕСТВО     : "_cp866},
    {RecordField::district, " РАЙОН УЧЕТА  : "_cp866},
}};

std::string shown_value(const VehicleRecord& r, RecordField field) {
  if (is_integer_field(field)) return std::to_string(integer_field(r, field));
  return text_field(r, field);
}

// The form for one candidate, written on from the cursor; the corrected
// record, or no value when an input gives up.
std::optional<VehicleRecord> fill_in_form(Console& console, const VehicleRecord& candidate) {
  WindowStack& w = console.windows;
  w.write_text(number_label);
  w.write_integer(candidate.number);
  w.new_line();
  w.new_line();

  // Starts from a copy because the number is not among the labels: it has to carry over to the
  // corrected record unasked.
  VehicleRecord corrected = candidate;
  for (const FormLine& label : labels) {
    w.write_text(label.text);
    // Must come before read_field, which takes its input from these keys: a plain Enter keeps the
    // old value, such as 1987 for the year.
    prefill_line_input(console, shown_value(candidate, label.field));
    if (!read_field(console, label.field, corrected)) return std::nullopt;
    w.new_line();
  }
  w.new_line();
  return corrected;
}

}  // namespace

CommandOutcome run_correction_command(Console& console, RecordStore& store) {
  console.windows.open_window(form_window);
  console.windows.new_line();

  FieldSearch search;
  for (std::optional<std::int16_t> number = choose_record(console, store, search);
       number != SearchFailed; number = next_record_by_field(store, search)) {
    for (const VehicleRecord& candidate : store.find_record_by_number(*number)) {
      std::optional<VehicleRecord> corrected = fill_in_form(console, candidate);
      // Nothing has been stored at this point, so the search can simply go on to the next match.
      if (!corrected) continue;
      const VehicleRecord old = candidate;  // the store is about to change under `candidate`
      store.remove_record(old);
      store.append_record(std::move(*corrected));
      console.windows.remove_window();
      // Leaves both loops at once, as the store they walk has just changed.
      return CommandOutcome::completed;
    }
  }
  return CommandOutcome::gave_up;
}

}  // namespace avto
