/*
 * Builds the lines that tell the operator about an unwritable journal, text skipped while loading,
 * and a journal replayed. Nothing is shown here; the functions only return code page 866 text.
 */
#include "storage/storage_notices.h"

#include "system/cp866.h"
#include "system/joined.h"

namespace avto {

// The reason becomes a line of its own between two fixed ones, so it has to be in code page 866
// like them.
Notice changes_not_kept(const std::string& reason) {
  return {std::string(" Журнал изменений "_cp866),
          {std::string("Журнал несохраненных изменений не записывается:"_cp866), reason,
           std::string("до записи базы изменения не защищены от сбоя."_cp866)}};
}

// A count of 0 gives an empty list, so a caller needs no test of its own; otherwise the list holds
// one notice.
Notices ignored_text(const LoadReport& report) {
  if (report.lines_with_ignored_text == 0) return {};
  return {{std::string(" Внимание "_cp866),
           {joined({"Строк с текстом после записи: "_cp866,
                    std::to_string(report.lines_with_ignored_text), " (первая - строка "_cp866,
                    std::to_string(report.first_line_with_ignored_text), ")."}),
            std::string("Этот текст не загружен, и запись базы его не сохранит;"_cp866),
            std::string("чтобы он остался в файле, выйдите без записи базы."_cp866)}}};
}

// `where` is joined straight to the second number, so it brings its own space or full stop: 3, 5
// and "." end the line in "3 из 5.".
std::vector<std::string> restore_report(std::size_t applied, std::size_t offered,
                                        std::string_view where, std::vector<std::string> notes,
                                        std::size_t failed) {
  std::vector<std::string> report{
      joined({"Восстановлено изменений: "_cp866, std::to_string(applied), " из "_cp866,
              std::to_string(offered), where})};
  report.insert(report.end(), notes.begin(), notes.end());
  if (failed > 0)
    report.push_back(joined({"Не удалось применить изменений: "_cp866, std::to_string(failed)}));
  return report;
}

}  // namespace avto
