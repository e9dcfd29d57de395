#pragma once

// A register kept nowhere but in its store, for the tests of the commands
// that change it; header-only, for the tests that link the storage layer.

#include <string>

#include "storage/register_storage.h"

namespace avto::test {

// Makes every change at once, as it is asked, and keeps nothing of it.
class MemoryStorage final : public RegisterStorage {
 public:
  explicit MemoryStorage(RecordStore& store) : RegisterStorage(store) {}

  // Set: every change is refused with it, as where the operator may only read.
  std::optional<Notice> refused;

  Opening open() override { return {}; }
  Notices start() override { return {}; }
  Restored restore() override { return {}; }
  StartLoad load_at_start() override { return {}; }
  Notices refresh() override { return {}; }
  Notices after_command() override { return {}; }
  Notices before_command() override { return {}; }
  void keep_current() override {}
  std::string where() const override { return {}; }
  Notices before_ending() const override { return {}; }
  std::optional<Notice> changes_refused() const override { return refused; }
  ChangeOutcome enter(const VehicleRecord& record) override {
    store_.append_record(record);
    return {.result = ChangeOutcome::Result::done, .number = record.number, .notices = {}};
  }
  ChangeOutcome correct(RecordRef which, const VehicleRecord& corrected) override {
    return done_if(store_.replace_record(which, corrected).has_value());
  }
  ChangeOutcome remove(RecordRef which) override { return done_if(store_.remove_record(which)); }
  std::optional<StorageQuestion> question_before_load(const std::string&) const override {
    return std::nullopt;
  }
  std::optional<StorageQuestion> question_before_save(const std::string&) const override {
    return std::nullopt;
  }
  LoadOutcome load_file(const std::string&) override {
    return {.result = LoadOutcome::Result::not_replaced, .notices = {}};
  }
  SaveOutcome save_file(const std::string&) override { return {}; }

 private:
  static ChangeOutcome done_if(bool made) {
    return {.result = made ? ChangeOutcome::Result::done : ChangeOutcome::Result::refused,
            .number = 0,
            .notices = {}};
  }
};

}  // namespace avto::test
