#pragma once

#include <string>

#include "storage/register_storage.h"
#include "widgets/console.h"

namespace avto {

// What the storage says while a command runs, in a message window over the
// command's windows: the operator reads it, presses a key, and the command
// goes on.
class StorageMessages : public StorageNotices {
 public:
  explicit StorageMessages(Console& console) : console_(console) {}

  void changes_not_kept(const std::string& reason) override;
  void entered_under(std::int16_t number) override;
  void changed_by_another() override;
  void register_unreachable(const std::string& reason, bool change_not_made) override;
  void change_kept(const std::string& reason) override;
  void pending_sent(std::size_t count) override;

 private:
  Console& console_;
};

}  // namespace avto
