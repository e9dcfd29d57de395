#include "system/error_number.h"

#include "system/cp866.h"

namespace avto {

namespace {

struct ErrorText {
  ErrorNumber number;
  std::string_view message;
};

constexpr ErrorText error_texts[] = {
    {ErrorNumber::window_off_screen, "окно не помещается на экране"_cp866},
    {ErrorNumber::position_outside_window, "позиция курсора или поля вне окна"_cp866},
    {ErrorNumber::line_too_long, "слишком длинная строка файла"_cp866},
    {ErrorNumber::window_number_out_of_range, "номер окна вне пределов от 1 до 127"_cp866},
    {ErrorNumber::too_many_windows, "открыто слишком много окон"_cp866},
    {ErrorNumber::file_not_opened, "не удается открыть или создать файл"_cp866},
    {ErrorNumber::pending_keys_full, "очередь отложенных клавиш переполнена"_cp866},
    {ErrorNumber::bad_integer_field, "числовое поле пусто или вне допустимых пределов"_cp866},
    {ErrorNumber::text_field_unquoted, "у текстового поля нет двойной кавычки"_cp866},
    {ErrorNumber::no_record_word, "строка не начинается со слова avto"_cp866},
    {ErrorNumber::no_opening_parenthesis, "после слова avto нет скобки ("_cp866},
    {ErrorNumber::no_field_separator, "после поля нет запятой или скобки )"_cp866},
    {ErrorNumber::write_failed, "ошибка записи в файл"_cp866},
    {ErrorNumber::server_unavailable, "сервер базы недоступен"_cp866},
    {ErrorNumber::server_refused, "сервер базы отказал в доступе"_cp866},
    {ErrorNumber::server_read_only, "сервер базы только для чтения"_cp866},
    {ErrorNumber::server_rows_unreadable, "записи базы на сервере не читаются"_cp866},
    {ErrorNumber::server_full, "на сервере базы нет свободных подключений"_cp866},
    {ErrorNumber::server_tables_unusable,
     "таблиц регистра на сервере нет или они другой версии"_cp866},
    {ErrorNumber::background_removed, "фоновое окно убрать нельзя"_cp866},
    {ErrorNumber::out_of_memory, "не хватает памяти"_cp866},
};

}  // namespace

std::string_view error_message(ErrorNumber number) {
  for (const ErrorText& e : error_texts)
    if (e.number == number) return e.message;
  return "неизвестная ошибка"_cp866;
}

}  // namespace avto
