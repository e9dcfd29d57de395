#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "records/record_fields.h"
#include "system/cp866.h"

namespace avto {

// What the forms write before a field's value: the new-record form's
// prompt (25 characters, so values are typed from column 25) and the
// correction form's label (16 characters).
struct FormLabels {
  std::string_view entry_prompt;
  std::string_view correction_label;
};

// In field order.
inline constexpr std::array<FormLabels, field_count> form_labels = {{
    {" ПОРЯДКОВЫЙ НОМЕР      : "_cp866, " НОМЕР ЗАПИСИ : "_cp866},
    {" Введите МАРКУ         : "_cp866, " МАРКА        : "_cp866},
    {" Введите ГОД ВЫПУСКА   : "_cp866, " ГОД ВЫПУСКА  : "_cp866},
    {" Введите N ДВИГАТЕЛЯ   : "_cp866, " N ДВИГАТЕЛЯ  : "_cp866},  // Latin N on purpose
    {" Введите N ШАССИ       : "_cp866, " N ШАССИ      : "_cp866},  // Latin N on purpose
    {" Введите НОМЕРНОЙ ЗНАК : "_cp866, " НОМЕРНОЙ ЗНАК: "_cp866},
    {" Введите ФАМИЛИЮ       : "_cp866, " ФАМИЛИЯ      : "_cp866},
    {" Введите ИМЯ           : "_cp866, " ИМЯ          : "_cp866},
    {" Введите ОТЧЕСТВО      : "_cp866, " ОТЧЕСТВО     : "_cp866},
    {" Введите РАЙОН УЧЕТА   : "_cp866, " РАЙОН УЧЕТА  : "_cp866},
}};

constexpr const FormLabels& labels_of(RecordField f) {
  return form_labels[static_cast<std::size_t>(f)];
}

}  // namespace avto
