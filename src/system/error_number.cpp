/*
 * Gives each error number its wording, in two forms held side by side: code page 866 bytes for the
 * text screen and an English message for translation. Both lookups go through one table, so the
 * screen and a translated report describe an error from the same entry. A number the table lacks
 * still gets a text, the one for an unknown error.
 */
#include "system/error_number.h"

#include "system/cp866.h"
#include "system/language.h"

namespace avto {

namespace {

struct ErrorText {
  ErrorNumber number;
  Phrase message;
};

// gettext_noop returns its argument unchanged and only marks it for the extraction of messages.
// The table can therefore be constexpr, and the translation is looked up later, when a report is
// put together. A new ErrorNumber needs an entry here, or its reports will say "unknown error".
constexpr ErrorText error_texts[] = {
    {ErrorNumber::window_off_screen,
     {"окно не помещается на экране"_cp866, gettext_noop("a window does not fit the screen")}},
    {ErrorNumber::position_outside_window,
     {"позиция курсора или поля вне окна"_cp866,
      gettext_noop("a cursor or field position outside the window")}},
    {ErrorNumber::line_too_long,
     {"слишком длинная строка файла"_cp866, gettext_noop("a line of the file is too long")}},
    {ErrorNumber::window_number_out_of_range,
     {"номер окна вне пределов от 1 до 127"_cp866,
      gettext_noop("a window number outside 1 to 127")}},
    {ErrorNumber::too_many_windows,
     {"открыто слишком много окон"_cp866, gettext_noop("too many windows are open")}},
    {ErrorNumber::file_not_opened,
     {"не удается открыть или создать файл"_cp866, gettext_noop("cannot open or create the file")}},
    {ErrorNumber::pending_keys_full,
     {"очередь отложенных клавиш переполнена"_cp866,
      gettext_noop("the queue of pending keys is full")}},
    {ErrorNumber::bad_integer_field,
     {"числовое поле пусто или вне допустимых пределов"_cp866,
      gettext_noop("a number field is empty or out of range")}},
    {ErrorNumber::text_field_unquoted,
     {"у текстового поля нет двойной кавычки"_cp866,
      gettext_noop("a text field has no double quote")}},
    {ErrorNumber::no_record_word,
     {"строка не начинается со слова avto"_cp866,
      gettext_noop("the line does not begin with the word avto")}},
    {ErrorNumber::no_opening_parenthesis,
     {"после слова avto нет скобки ("_cp866, gettext_noop("no parenthesis ( after the word avto")}},
    {ErrorNumber::no_field_separator,
     {"после поля нет запятой или скобки )"_cp866,
      gettext_noop("no comma or parenthesis ) after a field")}},
    {ErrorNumber::write_failed,
     {"ошибка записи в файл"_cp866, gettext_noop("cannot write to the file")}},
    {ErrorNumber::server_unavailable,
     {"сервер базы недоступен"_cp866, gettext_noop("the database server cannot be reached")}},
    {ErrorNumber::server_refused,
     {"сервер базы отказал в доступе"_cp866, gettext_noop("the database server refused access")}},
    {ErrorNumber::server_read_only,
     {"сервер базы только для чтения"_cp866, gettext_noop("the database server is read-only")}},
    {ErrorNumber::server_rows_unreadable,
     {"записи базы на сервере не читаются"_cp866,
      gettext_noop("the records of the database on the server cannot be read")}},
    {ErrorNumber::server_full,
     {"на сервере базы нет свободных подключений"_cp866,
      gettext_noop("the database server has no free connections")}},
    {ErrorNumber::server_tables_unusable,
     {"таблиц регистра на сервере нет или они другой версии"_cp866,
      gettext_noop("the register's tables on the server are missing or of another version")}},
    {ErrorNumber::background_removed,
     {"фоновое окно убрать нельзя"_cp866, gettext_noop("the background window cannot be removed")}},
    {ErrorNumber::out_of_memory, {"не хватает памяти"_cp866, gettext_noop("not enough memory")}},
};

constexpr Phrase unknown_error{"неизвестная ошибка"_cp866, gettext_noop("unknown error")};

}  // namespace

// Searches from the top and returns the first match, so the order of the entries matters only if a
// number is listed twice. The reference points into constants that live as long as the program, so
// callers may keep it.
const Phrase& error_phrase(ErrorNumber number) {
  for (const ErrorText& e : error_texts)
    if (e.number == number) return e.message;
  return unknown_error;
}

// The screen form alone, untranslated. FatalError copies it into its what() text, which is
// therefore in code page 866, while error_report_line starts from the whole phrase and can use the
// translation.
std::string_view error_message(ErrorNumber number) {
  return error_phrase(number).screen;
}

}  // namespace avto
