#include "platform/failure_reason.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/cp866.h"

namespace avto {

namespace {

struct ReasonText {
  FailureReason reason;
  std::string_view text;
};

constexpr ReasonText reason_texts[] = {
    {FailureReason::no_permission, "нет прав доступа"_cp866},
    {FailureReason::no_space, "нет места на диске"_cp866},
    {FailureReason::read_only_file_system, "файловая система только для чтения"_cp866},
    {FailureReason::no_such_file, "нет такого файла или каталога"_cp866},
    {FailureReason::is_directory, "это каталог"_cp866},
    {FailureReason::not_regular_file, "это не обычный файл"_cp866},
    {FailureReason::foreign_link, "ссылка чужого пользователя"_cp866},
};

std::optional<FailureReason> reason_of(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return FailureReason::no_permission;
    case ENOSPC:
    case EDQUOT:
      return FailureReason::no_space;
    case EROFS:
      return FailureReason::read_only_file_system;
    case ENOENT:
    case ENOTDIR:
      return FailureReason::no_such_file;
    case EISDIR:
      return FailureReason::is_directory;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::string_view reason_text(FailureReason reason) {
  for (const ReasonText& r : reason_texts)
    if (r.reason == reason) return r.text;
  return {};
}

std::string errno_reason(int error) {
  if (const std::optional<FailureReason> reason = reason_of(error))
    return std::string(reason_text(*reason));
  // The system's own text is UTF-8: the terminal backend sets the locale up so.
  return utf8_to_cp866(std::strerror(error));
}

}  // namespace avto
