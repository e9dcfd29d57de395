/*
 * Condenses storage notices into short English phrases, appended in order to one list that keeps
 * growing across calls.
 */
#pragma once

#include <string>
#include <vector>

#include "storage/register_storage.h"
#include "system/cp866.h"

namespace avto::test {

// What a storage told the operator, one short line a notice, told by the
// words that end or open it.
struct ToldNotices {
  std::vector<std::string> said;

  void add(const Notices& notices) {
    for (const Notice& notice : notices) said.push_back(shortly(notice));
  }

  // Needs at least one line in the notice. The first match wins, so a notice opening with the
  // server's refusal is "refused" even if it ends "Изменение не внесено."
  static std::string shortly(const Notice& notice) {
    const std::string first = cp866_to_utf8(notice.lines.front());
    const std::string last = cp866_to_utf8(notice.lines.back());
    if (first.starts_with("Журнал несохраненных изменений")) return "not kept";
    // Keeps what follows the first ": " without the final character: a last line ending ": 3."
    // gives "sent 3".
    if (first == "Связь с сервером базы восстановлена.")
      return "sent " + last.substr(last.find(": ") + 2, last.size() - last.find(": ") - 3);
    // Offsets count UTF-8 bytes: "номерами " is eight two-byte letters and a space, 17 in all.
    if (first == "Номера сохраненных записей были заняты.")
      return "renumbered: " +
             last.substr(last.find("номерами ") + 17, last.size() - last.find("номерами ") - 18);
    if (last.starts_with("Запись внесена под номером "))
      return "entered under " + last.substr(last.rfind(' ') + 1, last.size() - last.rfind(' ') - 2);
    if (last == "Изменение не внесено; база обновлена.") return "changed by another";
    if (first == "Запись занята другим оператором.") return "busy";
    if (first == "Сервер базы отказал:") return "refused";
    if (last == "Изменение не внесено.") return "unreachable, not made";
    if (last == "Изменения других операторов не получены.") return "unreachable";
    if (last == "Изменение сохранено и внесется при восстановлении связи.") return "kept";
    // An unmatched notice keeps its opening line.
    return "? " + first;
  }
};

}  // namespace avto::test
