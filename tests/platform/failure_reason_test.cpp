/*
 * Pins the Russian wording for system error numbers: first a table of exact texts, then a sweep
 * for Latin letters. The reasons come back in code page 866, so they are turned into UTF-8 to be
 * compared with the literals here.
 */
#include "platform/failure_reason.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/cp866.h"

namespace avto {
namespace {

TEST(FailureReason, EachErrnoInTheOperatorsWords) {
  struct Case {
    int error;
    std::string words;
  };
  // Errors that come to the same thing share their words, as EACCES and EPERM do; a number without
  // words of its own is shown in decimal, sign included.
  const Case cases[] = {
      {EACCES, "нет прав доступа"},
      {EPERM, "нет прав доступа"},
      {ENOSPC, "нет места на диске"},
      {EDQUOT, "нет места на диске"},
      {EROFS, "файловая система только для чтения"},
      {ENOENT, "нет такого файла или каталога"},
      {ENOTDIR, "нет такого файла или каталога"},
      {EISDIR, "это каталог"},
      {ENAMETOOLONG, "слишком длинное имя файла"},
      {EIO, "ошибка ввода-вывода"},
      {ELOOP, "слишком много символических ссылок в пути"},
      {EMFILE, "слишком много открытых файлов"},
      {4000, "системная ошибка номер 4000"},  // one this system does not know
      {-1, "системная ошибка номер -1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(cp866_to_utf8(errno_reason(c.error)), c.words);
  }
  EXPECT_EQ(cp866_to_utf8(reason_text(FailureReason::not_regular_file)), "это не обычный файл");
}

// No errno shows the system's own English text: every reason, known or
// not, is in Russian letters.
TEST(FailureReason, EveryErrnoIsInRussian) {
  for (int error = 1; error < 256; ++error) {
    SCOPED_TRACE(error);
    const std::string reason = errno_reason(error);
    EXPECT_FALSE(reason.empty());
    // Counted on the raw bytes: code page 866 keeps Latin letters at their ASCII codes and
    // Cyrillic above 127, so the two cannot be confused.
    EXPECT_EQ(
        std::count_if(reason.begin(), reason.end(),
                      [](char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }),
        0)
        << cp866_to_utf8(reason);
  }
}

}  // namespace
}  // namespace avto
