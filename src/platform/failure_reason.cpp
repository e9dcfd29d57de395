/*
 * Puts the cause of a failed file operation into Russian words in code page 866. An errno is first
 * folded into one of the shared reasons, whose words come from one table; failing that, a second
 * table is searched by the errno itself, and last comes a generic text with the number. A caller
 * that knows the reason without an errno can ask for its words directly.
 */
#include "platform/failure_reason.h"

#include <cerrno>
#include <optional>
#include <string>

#include "platform/cp866.h"

namespace avto {

namespace {

struct ReasonText {
  FailureReason reason;
  std::string_view text;
};

// No errno leads to the last two rows, as reason_of() yields neither; their words come out only
// when reason_text() is asked for them.
constexpr ReasonText reason_texts[] = {
    {FailureReason::no_permission, "нет прав доступа"_cp866},
    {FailureReason::no_space, "нет места на диске"_cp866},
    {FailureReason::read_only_file_system, "файловая система только для чтения"_cp866},
    {FailureReason::no_such_file, "нет такого файла или каталога"_cp866},
    {FailureReason::is_directory, "это каталог"_cp866},
    {FailureReason::not_regular_file, "это не обычный файл"_cp866},
    {FailureReason::foreign_link, "ссылка чужого пользователя"_cp866},
};

// Errno values that mean the same to the operator share a reason: a used-up quota (EDQUOT) reads
// like a full disk (ENOSPC). No value sends errno_reason() on to its second table.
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

// The other errno values a file operation can meet, each in the operator's
// words: the system's own texts are English.
struct ErrnoText {
  int error;
  std::string_view text;
};

// Consulted only after reason_of(), so a row for an errno handled there would never be used.
constexpr ErrnoText errno_texts[] = {
    {ENAMETOOLONG, "слишком длинное имя файла"_cp866},
    {ELOOP, "слишком много символических ссылок в пути"_cp866},
    {EIO, "ошибка ввода-вывода"_cp866},
    {EFBIG, "файл слишком велик"_cp866},
    {EOVERFLOW, "файл слишком велик для этой операции"_cp866},
    {EEXIST, "файл уже существует"_cp866},
    {ENOTEMPTY, "каталог не пуст"_cp866},
    {EMLINK, "слишком много ссылок"_cp866},
    {EXDEV, "файлы на разных файловых системах"_cp866},
    {EBUSY, "устройство или ресурс занят"_cp866},
    {ETXTBSY, "файл занят"_cp866},
    {EMFILE, "слишком много открытых файлов"_cp866},
    {ENFILE, "слишком много открытых файлов в системе"_cp866},
    {ENOMEM, "не хватает памяти"_cp866},
    {EAGAIN, "ресурс временно недоступен"_cp866},
    {EINTR, "операция прервана сигналом"_cp866},
    {EINVAL, "недопустимая операция для этого файла"_cp866},
    {EBADF, "неверный дескриптор файла"_cp866},
    {ESPIPE, "файл не допускает позиционирования"_cp866},
    {ENXIO, "нет такого устройства или адреса"_cp866},
    {ENODEV, "нет такого устройства"_cp866},
    {EOPNOTSUPP, "операция не поддерживается"_cp866},
    {ESTALE, "файл на сетевом диске больше не доступен"_cp866},
    {ETIMEDOUT, "истекло время ожидания"_cp866},
    {ENOLCK, "нет свободных блокировок"_cp866},
    {EDEADLK, "блокировка привела бы к взаимной блокировке"_cp866},
    {EPIPE, "канал закрыт с другого конца"_cp866},
};

}  // namespace

std::string_view reason_text(FailureReason reason) {
  for (const ReasonText& r : reason_texts)
    if (r.reason == reason) return r.text;
  // A reason without a row gives an empty text.
  return {};
}

std::string errno_reason(int error) {
  if (const std::optional<FailureReason> reason = reason_of(error))
    return std::string(reason_text(*reason));
  for (const ErrnoText& e : errno_texts)
    if (e.error == error) return std::string(e.text);
  // Errno 0 ends here too. The digits need no conversion, as code page 866 keeps the ASCII codes.
  return std::string("системная ошибка номер "_cp866) + std::to_string(error);
}

}  // namespace avto
