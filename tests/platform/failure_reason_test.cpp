#include "platform/failure_reason.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/cp866.h"

namespace avto {
namespace {

TEST(FailureReason, EachErrnoInTheOperatorsWords) {
  struct Case {
    int error;
    std::string words;
  };
  const Case cases[] = {
      {EACCES, "нет прав доступа"},
      {EPERM, "нет прав доступа"},
      {ENOSPC, "нет места на диске"},
      {EDQUOT, "нет места на диске"},
      {EROFS, "файловая система только для чтения"},
      {ENOENT, "нет такого файла или каталога"},
      {ENOTDIR, "нет такого файла или каталога"},
      {EISDIR, "это каталог"},
      {EIO, std::strerror(EIO)},  // any other: the system's own text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(cp866_to_utf8(errno_reason(c.error)), c.words);
  }
  EXPECT_EQ(cp866_to_utf8(reason_text(FailureReason::not_regular_file)), "это не обычный файл");
}

}  // namespace
}  // namespace avto
