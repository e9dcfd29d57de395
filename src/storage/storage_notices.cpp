#include "storage/storage_notices.h"

#include "system/cp866.h"
#include "system/joined.h"

namespace avto {

Notice changes_not_kept(const std::string& reason) {
  return {joined({" Журнал изменений "_cp866}),
          {joined({"Журнал несохраненных изменений не записывается:"_cp866}), reason,
           joined({"до записи базы изменения не защищены от сбоя."_cp866})}};
}

Notices ignored_text(const LoadReport& report) {
  if (report.lines_with_ignored_text == 0) return {};
  return {{joined({" Внимание "_cp866}),
           {joined({"Строк с текстом после записи: "_cp866,
                    std::to_string(report.lines_with_ignored_text), " (первая - строка "_cp866,
                    std::to_string(report.first_line_with_ignored_text), ")."}),
            joined({"Этот текст не загружен, и запись базы его не сохранит;"_cp866}),
            joined({"чтобы он остался в файле, выйдите без записи базы."_cp866})}}};
}

}  // namespace avto
