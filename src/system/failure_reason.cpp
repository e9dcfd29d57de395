/*
 * Words the reason why a file operation failed, from either a FailureReason or an errno value. An
 * errno value is first reduced to a FailureReason where one covers it, then looked up in a second
 * table, and at last reported by its bare number. The two tables share no case, so each reason is
 * worded in one place whichever way it was found.
 */
#include "system/failure_reason.h"

#include <cerrno>
#include <optional>
#include <string>

#include "system/cp866.h"
#include "system/language.h"

namespace avto {

namespace {

struct ReasonText {
  FailureReason reason;
  Phrase text;
};

// The last two entries, not a regular file and another user's link, have no errno value in
// reason_of; they are reached only when a caller passes that FailureReason to reason_text itself.
constexpr ReasonText reason_texts[] = {
    {FailureReason::no_permission, {"нет прав доступа"_cp866, gettext_noop("permission denied")}},
    {FailureReason::no_space,
     {"нет места на диске"_cp866, gettext_noop("no space left on the disk")}},
    {FailureReason::read_only_file_system,
     {"файловая система только для чтения"_cp866, gettext_noop("read-only file system")}},
    {FailureReason::no_such_file,
     {"нет такого файла или каталога"_cp866, gettext_noop("no such file or directory")}},
    {FailureReason::is_directory, {"это каталог"_cp866, gettext_noop("it is a directory")}},
    {FailureReason::not_regular_file,
     {"это не обычный файл"_cp866, gettext_noop("it is not a regular file")}},
    {FailureReason::foreign_link,
     {"ссылка чужого пользователя"_cp866, gettext_noop("a symbolic link of another user")}},
};

// Several errno values may share one reason. None means only that no FailureReason covers the
// value; errno_reason then goes on to errno_texts.
std::optional<FailureReason> reason_of(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return FailureReason::no_permission;
    case ENOSPC:
    // A used-up disk quota is told as a full disk, though other users may still have room to
    // write.
    case EDQUOT:
      return FailureReason::no_space;
    case EROFS:
      return FailureReason::read_only_file_system;
    case ENOENT:
    // ENOTDIR means that a part of the path before the last name is not a directory, so the file
    // cannot exist there either.
    case ENOTDIR:
      return FailureReason::no_such_file;
    case EISDIR:
      return FailureReason::is_directory;
    default:
      return std::nullopt;
  }
}

// The other errno values a file operation can meet, each in the operator's
// words: the system's own texts are English, and on the command line they
// would follow the locale, not the program's catalogue.
struct ErrnoText {
  int error;
  Phrase text;
};

// Both forms need their one %s, since the number is filled into whichever of them is used.
constexpr Phrase unknown_errno{"системная ошибка номер %s"_cp866,
                               gettext_noop("system error number %s")};

// Values that reason_of handles do not belong here: errno_reason asks it first, so an entry for
// ENOENT, say, would never be reached.
constexpr ErrnoText errno_texts[] = {
    {ENAMETOOLONG, {"слишком длинное имя файла"_cp866, gettext_noop("file name too long")}},
    {ELOOP,
     {"слишком много символических ссылок в пути"_cp866,
      gettext_noop("too many symbolic links in the path")}},
    {EIO, {"ошибка ввода-вывода"_cp866, gettext_noop("input/output error")}},
    {EFBIG, {"файл слишком велик"_cp866, gettext_noop("file too large")}},
    {EOVERFLOW,
     {"файл слишком велик для этой операции"_cp866,
      gettext_noop("file too large for this operation")}},
    {EEXIST, {"файл уже существует"_cp866, gettext_noop("the file exists already")}},
    {ENOTEMPTY, {"каталог не пуст"_cp866, gettext_noop("directory not empty")}},
    {EMLINK, {"слишком много ссылок"_cp866, gettext_noop("too many links")}},
    {EXDEV,
     {"файлы на разных файловых системах"_cp866,
      gettext_noop("the files are on different file systems")}},
    {EBUSY, {"устройство или ресурс занят"_cp866, gettext_noop("device or resource busy")}},
    {ETXTBSY, {"файл занят"_cp866, gettext_noop("file busy")}},
    {EMFILE, {"слишком много открытых файлов"_cp866, gettext_noop("too many open files")}},
    {ENFILE,
     {"слишком много открытых файлов в системе"_cp866,
      gettext_noop("too many open files in the system")}},
    {ENOMEM, {"не хватает памяти"_cp866, gettext_noop("not enough memory")}},
    {EAGAIN,
     {"ресурс временно недоступен"_cp866, gettext_noop("resource temporarily unavailable")}},
    {EINTR,
     {"операция прервана сигналом"_cp866, gettext_noop("operation interrupted by a signal")}},
    {EINVAL,
     {"недопустимая операция для этого файла"_cp866,
      gettext_noop("invalid operation for this file")}},
    {EBADF, {"неверный дескриптор файла"_cp866, gettext_noop("bad file descriptor")}},
    {ESPIPE,
     {"файл не допускает позиционирования"_cp866, gettext_noop("the file does not allow seeking")}},
    {ENXIO, {"нет такого устройства или адреса"_cp866, gettext_noop("no such device or address")}},
    {ENODEV, {"нет такого устройства"_cp866, gettext_noop("no such device")}},
    {EOPNOTSUPP, {"операция не поддерживается"_cp866, gettext_noop("operation not supported")}},
    {ESTALE,
     {"файл на сетевом диске больше не доступен"_cp866,
      gettext_noop("the file on the network disk is no longer available")}},
    {ETIMEDOUT, {"истекло время ожидания"_cp866, gettext_noop("timed out")}},
    {ENOLCK, {"нет свободных блокировок"_cp866, gettext_noop("no locks available")}},
    {EDEADLK,
     {"блокировка привела бы к взаимной блокировке"_cp866,
      gettext_noop("the lock would cause a deadlock")}},
    {EPIPE,
     {"канал закрыт с другого конца"_cp866, gettext_noop("the pipe is closed at the other end")}},
};

}  // namespace

// A reason without an entry yields a default Wording rather than the numbered system error, as
// there is no errno value to name here.
Wording reason_text(FailureReason reason) {
  for (const ReasonText& r : reason_texts)
    if (r.reason == reason) return r.text;
  return {};
}

// Takes the value as an argument and does not read errno, so the caller has to pick it up before
// another call overwrites it. EPERM becomes no_permission and reads "permission denied"; EIO
// passes reason_of by and is found in errno_texts; a value in neither, such as 9999, reads "system
// error number 9999".
Wording errno_reason(int error) {
  if (const std::optional<FailureReason> reason = reason_of(error)) return reason_text(*reason);
  for (const ErrnoText& e : errno_texts)
    if (e.error == error) return e.text;
  return Wording(unknown_errno, {Wording(std::to_string(error))});
}

}  // namespace avto
