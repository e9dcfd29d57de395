/*
 * Takes a new record from the operator and appends it to the store. The number comes from the
 * store and is shown, not asked for; the nine other fields are read through read_field in the
 * order of the prompts, all into one local record.
 */
#include "register/new_record.h"

#include <array>

#include "platform/cp866.h"
#include "register/record_form.h"

namespace avto {

namespace {

const WindowSpec form_window{7, 26, 48, std::string(" Ввод новых данных "_cp866), 0, 0, 25, 80};

// Every prompt is 25 characters, so values are typed from column 25.
constexpr std::array<FormLine, 9> prompts = {{
    {RecordField::make, " Введите МАРКУ         : "_cp866},
    {RecordField::year, " Введите ГОД ВЫПУСКА   : "_cp866},
    {RecordField::engine_no, " Введите N ДВИГАТЕЛЯ   : "_cp866},
    {RecordField::chassis_no, " Введите N ШАССИ       : "_cp866},
    {RecordField::plate, " Введите НОМЕРНОЙ ЗНАК : "_cp866},
    {RecordField::surname, " Введите ФАМИЛИЮ       : "_cp866},
    {RecordField::first_name, " Введите ИМЯ           : "_cp866},
    {RecordField::patronymic, " Введите ОТЧЕСТВО      : "_cp866},
    {RecordField::district, " Введите РАЙОН УЧЕТА   : "_cp866},
}};

}  // namespace

CommandOutcome run_new_record_command(Console& console, RecordStore& store) {
  WindowStack& w = console.windows;
  w.open_window(form_window);
  w.new_line();

  VehicleRecord record;
  record.number = store.next_record_number();
  w.write_text(" ПОРЯДКОВЫЙ НОМЕР      : "_cp866);
  w.write_integer(record.number);
  w.new_line();
  w.new_line();

  for (const FormLine& prompt : prompts) {
    w.write_text(prompt.text);
    // Giving up at any prompt drops the local record, so the store never receives a partly filled
    // one; the window stays open on this path.
    if (!read_field(console, prompt.field, record)) return CommandOutcome::gave_up;
    w.new_line();
  }

  store.append_record(std::move(record));
  w.remove_window();
  return CommandOutcome::completed;
}

}  // namespace avto
