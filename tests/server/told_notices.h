/*
 * Turns each storage notice into a short string appended to one vector, so a test can compare what
 * was told and in which order; string arguments are dropped, while numbers and the change_not_made
 * flag show in the text.
 */
#pragma once

#include <string>
#include <vector>

#include "storage/register_storage.h"

namespace avto::test {

// What a storage told the operator, one short line a notice.
struct ToldNotices : StorageNotices {
  std::vector<std::string> said;

  void changes_not_kept(const std::string&) override { said.push_back("not kept"); }
  void entered_under(std::int16_t number) override {
    said.push_back("entered under " + std::to_string(number));
  }
  void changed_by_another() override { said.push_back("changed by another"); }
  void register_unreachable(const std::string&, bool change_not_made) override {
    said.push_back(change_not_made ? "unreachable, not made" : "unreachable");
  }
  void change_kept(const std::string&) override { said.push_back("kept"); }
  void pending_sent(std::size_t count) override { said.push_back("sent " + std::to_string(count)); }
};

}  // namespace avto::test
