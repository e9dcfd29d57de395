#include "server/server_storage.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <random>
#include <ranges>
#include <set>
#include <utility>

#include "server/server_failure.h"
#include "storage/database_file.h"
#include "storage/storage_notices.h"
#include "system/cp866.h"
#include "system/fatal_error.h"
#include "system/joined.h"

namespace avto {

namespace {

constexpr StorageQuestion replace_shared_records{
    " Файл заменит записи всех операторов "_cp866,
    {"  Нет, не загружать  "_cp866, "  Да, заменить все записи  "_cp866}};

// An operation's waits, which carry a change of the operator's or not;
// the operator is told the wait is over when the operation ends, however.
struct WaitOver {
  WaitOver(Waiting* w, bool& flag, bool change) : waiting(w), change_waited(flag) {
    change_waited = change;
  }
  Waiting* waiting;
  bool& change_waited;
  WaitOver(const WaitOver&) = delete;
  WaitOver& operator=(const WaitOver&) = delete;
  ~WaitOver() {
    change_waited = false;
    if (waiting) waiting->over();
  }
};

// Unique among the copies that ever use one server, without asking it.
std::string random_copy_id() {
  std::random_device device;
  // Two draws make the high and low 32 bits: 3 and 5 give 3 * 4294967296 + 5 = 12884901893.
  const std::uint64_t id = (std::uint64_t{device()} << 32) ^ device();
  return std::to_string(id);
}

// The server cannot take the change now, but may soon: out of reach, or
// without a connection to spare.
bool out_of_reach(const ServerError& error) {
  return error.kind() == ServerError::Kind::unreachable || error.kind() == ServerError::Kind::full;
}

// What the register shared with the other operators has to say.
Notice shared(std::vector<std::string> lines) {
  return {std::string(" Общая база "_cp866), std::move(lines)};
}

// The first `shown` of the values, and how many more.
template <typename Values>
std::string listed(const Values& values, std::size_t shown) {
  std::string list;
  for (const auto value : values | std::views::take(shown))
    list += (list.empty() ? "" : ", ") + std::to_string(value);
  if (values.size() > shown)
    list += joined({" и еще "_cp866, std::to_string(values.size() - shown)});
  return list;
}

Notice entered_under(std::int16_t number) {
  return shared({std::string("Номер записи тем временем занял другой оператор."_cp866),
                 joined({"Запись внесена под номером "_cp866, std::to_string(number), "."})});
}

// Kept entries that got numbers other than their forms showed, at once:
// mostly the copy's own kept entries took them.
Notice entered_under(const std::vector<std::int16_t>& numbers) {
  return shared({std::string("Номера сохраненных записей были заняты."_cp866),
                 joined({"Записи внесены под номерами "_cp866, listed(numbers, 8), "."})});
}

Notice changed_by_another() {
  return shared({std::string("Запись изменена другим оператором."_cp866),
                 std::string("Изменение не внесено; база обновлена."_cp866)});
}

// The server could not be reached, or refused: whether a change was thereby
// not made, or only what others changed not taken in.
Notice unreachable(const std::string& reason, bool change_not_made) {
  return shared({std::string("Нет связи с сервером базы:"_cp866), reason,
                 std::string(change_not_made ? "Изменение не внесено."_cp866
                                             : "Изменения других операторов не получены."_cp866)});
}

// The server answered, and refused the change: it is not made.
Notice refused(const ServerError& error) {
  if (error.kind() == ServerError::Kind::busy)
    return shared({std::string("Запись занята другим оператором."_cp866),
                   std::string("Изменение не внесено."_cp866)});
  return shared({std::string("Сервер базы отказал:"_cp866), error.reason(),
                 std::string("Изменение не внесено."_cp866)});
}

Notice change_kept(const std::string& reason) {
  return shared({std::string("Нет связи с сервером базы:"_cp866), reason,
                 std::string("Изменение сохранено и внесется при восстановлении связи."_cp866)});
}

Notice pending_sent(std::size_t count) {
  return shared({std::string("Связь с сервером базы восстановлена."_cp866),
                 joined({"Внесено сохраненных изменений: "_cp866, std::to_string(count), "."})});
}

// Rows of the server that the program cannot read, by their keys: the
// first few of them, and how many more.
Notice unreadable_rows(const std::set<std::int64_t>& keys) {
  return shared(
      {joined({"Записей базы, которые нельзя показать: "_cp866, std::to_string(keys.size()), "."}),
       joined({"Их ключи в таблице avto_records: "_cp866, listed(keys, 6), "."})});
}

std::string reading_only() {
  return std::string("Только просмотр: у роли нет прав на изменение записей базы."_cp866);
}

void add(Notices& to, const Notices& more) {
  to.insert(to.end(), more.begin(), more.end());
}

}  // namespace

ServerStorage::ServerStorage(RecordStore& store, std::string conninfo)
    : RegisterStorage(store), conninfo_(std::move(conninfo)), copy_id_(random_copy_id()) {}

Opening ServerStorage::open() {
  const ServerTables::WaitHook go_on = [this](std::chrono::milliseconds waited, bool connecting) {
    return !waiting_ ||
           waiting_->go_on({.change = change_waited_, .connecting = connecting}, waited);
  };
  try {
    const WaitOver over{waiting_, change_waited_, false};
    server_.emplace(conninfo_, ServerTables::Use::changes, go_on, true);
  } catch (const ServerError& error) {
    throw server_failure(error);
  }
  server_->on_waiting(go_on);
  try {
    may_change_ = server_->may_change();
  } catch (const ServerError& error) {
    throw server_failure(error);
  }
  pending_.emplace(pending_server_line(server_->place()), copy_id_,
                   pending_place_line(server_->place()));
  left_ = pending_->find_left();
  Opening found;
  if (!may_change_) found.reports.push_back({{}, {reading_only()}});
  if (left_.changes.empty()) return found;
  found.found = Opening::Found::unsaved_changes;
  found.changes = left_.changes.size();
  found.last_change = left_.last_change;
  return found;
}

Notices ServerStorage::start() {
  PendingChanges::give_up(left_);
  return {};
}

Restored ServerStorage::restore() {
  const WaitOver over{waiting_, change_waited_, true};
  Restored restored{.applied = 0, .offered = left_.changes.size(), .report = {}, .notices = {}};
  std::string reason;
  std::size_t failed = 0;
  if (!pending_->take_over(left_, reason)) {
    restored.notices.push_back(changes_not_kept(reason));
    failed = left_.changes.size();
  } else {
    restored.applied = send_pending(restored.notices).made;
  }
  std::vector<std::string> waiting;
  if (!pending_->empty())
    waiting.push_back(
        joined({"Ждут связи с сервером: "_cp866, std::to_string(pending_->changes().size())}));
  restored.report = restore_report(restored.applied, restored.offered,
                                   "; они внесены в базу."_cp866, std::move(waiting), failed);
  add(restored.notices, load_at_start().notices);
  return restored;
}

StartLoad ServerStorage::load_at_start() {
  const WaitOver over{waiting_, change_waited_, false};
  try {
    reload();
  } catch (const ServerError& error) {
    throw server_failure(error);
  }
  return {.found = true, .notices = unreadable_told()};
}

Notices ServerStorage::refresh() {
  const WaitOver over{waiting_, change_waited_, !pending_->empty()};
  Notices notices;
  // Only a change the command itself makes spares the reading after it.
  const Sent sent = send_pending(notices);
  feed_read_ = false;
  if (!sent.all) {
    notices.push_back(unreachable(last_reason_, false));
    return notices;
  }
  add(notices, take_in_told());
  return notices;
}

Notices ServerStorage::after_command() {
  // The command's change answered with the feed just now.
  if (std::exchange(feed_read_, false)) return {};
  // Begun, and taken in at the main menu: the screen goes on meanwhile.
  keep_current();
  return {};
}

Notices ServerStorage::before_command() {
  if (!pending_->empty() || out_of_reach_) return refresh();
  const WaitOver over{waiting_, change_waited_, false};
  // A near server's answer is waited for, as it comes at once; a distant
  // one's is not: the command opens on what the store has, and the answer
  // is taken in at the main menu. Near is the quickest of the last few
  // readings, so that a busy moment does not make a near server distant.
  constexpr std::chrono::milliseconds near_round_trip{150};
  const bool distant =
      !round_trips_.empty() && *std::ranges::min_element(round_trips_) > near_round_trip;
  const std::chrono::milliseconds wait{distant ? 30 : 1000};
  try {
    // A reading begun at the main menu may be older than the command: its
    // answer is taken in when it is there, and, for a near server, one of
    // this moment.
    if (server_->reading()) {
      const std::optional<RegisterChanges> earlier = server_->changes_within(wait);
      if (!earlier) return {};
      apply(*earlier);
    }
    // A distant server's reading is the main menu's to begin: one begun
    // now would hold up the command's own change behind it.
    if (distant) return unreadable_told();
    const auto began = std::chrono::steady_clock::now();
    server_->begin_changes_since(position_);
    const std::optional<RegisterChanges> changes = server_->changes_within(wait);
    if (!changes) return {};
    if (round_trips_.size() == 5) round_trips_.pop_front();
    round_trips_.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - began));
    apply(*changes);
    return unreadable_told();
  } catch (const ServerError& error) {
    out_of_reach_ = out_of_reach(error);
    return {unreachable(error.reason(), false)};
  }
}

void ServerStorage::keep_current() {
  // What waits for the server, and a server out of reach, are the next
  // command's: it may wait, with a window that says so.
  if (!pending_->empty() || out_of_reach_) return;
  constexpr std::chrono::milliseconds between_readings{500};
  const auto now = std::chrono::steady_clock::now();
  try {
    if (server_->reading()) {
      if (std::optional<RegisterChanges> changes = server_->changes_within({})) {
        apply(*changes);
        last_read_ = now;
      }
    } else if (now - last_read_ >= between_readings || last_read_ == decltype(now){}) {
      server_->begin_changes_since(position_);
    }
  } catch (const ServerError& error) {
    out_of_reach_ = out_of_reach(error);
  }
}

Notices ServerStorage::take_in_told() {
  try {
    take_in();
    return unreadable_told();
  } catch (const ServerError& error) {
    out_of_reach_ = out_of_reach(error);
    return {unreachable(error.reason(), false)};
  }
}

Notices ServerStorage::unreadable_told() {
  if (!std::ranges::any_of(unreadable_, [this](std::int64_t key) { return !told_.contains(key); }))
    return {};
  told_.insert(unreadable_.begin(), unreadable_.end());
  return {unreadable_rows(unreadable_)};
}

void ServerStorage::take_in() {
  apply(server_->changes_since(position_));
  out_of_reach_ = false;
}

void ServerStorage::reload() {
  RegisterSnapshot snapshot = server_->load();
  store_ = std::move(snapshot.records);
  rows_.clear();
  rows_.reserve(snapshot.rows.size());
  std::size_t i = 0;
  for (const HeldRecord& held : store_.held_records()) {
    rows_.hold(held.ref, snapshot.rows[i], snapshot.places[i]);
    ++i;
  }
  unreadable_ = {snapshot.unreadable.begin(), snapshot.unreadable.end()};
  position_ = std::move(snapshot.position);
}

void ServerStorage::apply(const RegisterChanges& changes) {
  if (changes.too_many) {
    reload();
    return;
  }
  // The removals are made at the end, in one pass over the store; rows
  // whose places come before the last held wait for theirs.
  std::vector<RecordRef> removed;
  std::vector<RegisterChanges::Change::Now> late;
  for (const RegisterChanges::Change& change : changes.changes) {
    if (change.unreadable)
      unreadable_.insert(change.key);
    else
      unreadable_.erase(change.key);
    if (const std::optional<RecordRef> held = rows_.ref_of(change.key)) {
      removed.push_back(*held);
      rows_.forget(*held);
    }
    std::erase_if(late, [&](const auto& now) { return now.row.key == change.key; });
    if (!change.now) continue;
    if (change.now->place > rows_.last_place())
      hold_appended(*change.now);
    else
      late.push_back(*change.now);
  }
  store_.remove_records(std::move(removed));
  if (!late.empty()) put_in_place(std::move(late));
  position_ = changes.position;
}

void ServerStorage::hold_appended(const RegisterChanges::Change::Now& now) {
  rows_.hold(store_.append_record(now.record), now.row, now.place);
}

// A change that committed after changes later in the register's order:
// the records after its place go to the end again behind it, so that the
// store keeps the order of a fresh load. They are few: those of writers
// that committed meanwhile.
void ServerStorage::put_in_place(std::vector<RegisterChanges::Change::Now> late) {
  std::ranges::sort(late, {}, &RegisterChanges::Change::Now::place);
  const std::vector<RecordRef> after = rows_.refs_after(late.front().place);
  std::vector<RegisterChanges::Change::Now> moved;
  for (const RecordRef ref : after) {
    const std::optional<RecordView> record = store_.record(ref);
    const std::optional<RowId> row = rows_.row_of(ref);
    if (!record || !row) continue;
    moved.push_back({*row, *rows_.place_of(ref), VehicleRecord(*record)});
    rows_.forget(ref);
  }
  store_.remove_records(after);
  std::vector<RegisterChanges::Change::Now> all;
  std::ranges::merge(moved, late, std::back_inserter(all), {}, &RegisterChanges::Change::Now::place,
                     &RegisterChanges::Change::Now::place);
  for (const RegisterChanges::Change::Now& now : all) hold_appended(now);
}

// Copy id 57 gives 57-1, then 57-2. The id stays with a waiting change, so the server recognises
// one it committed before the connection broke.
std::string ServerStorage::next_request() {
  return copy_id_ + "-" + std::to_string(++requests_);
}

Committed ServerStorage::send(const PendingChange& change) {
  using Kind = PendingChange::Kind;
  const Committed committed = [&] {
    switch (change.kind) {
      case Kind::enter:
        return server_->enter(change.record, change.expected, change.request, position_);
      case Kind::correct:
        return server_->correct(change.row, change.record, change.request, position_);
      case Kind::remove:
        break;
    }
    return server_->remove(change.row, change.request, position_);
  }();
  // The store shows the change with what others committed before it.
  apply(committed.changes);
  feed_read_ = true;
  out_of_reach_ = false;
  return committed;
}

ChangeOutcome ServerStorage::outcome_of(const PendingChange& change, const Committed& committed) {
  ChangeOutcome outcome{
      .result = ChangeOutcome::Result::done, .number = committed.number, .notices = {}};
  if (committed.result == ChangeResult::conflict) {
    outcome.result = ChangeOutcome::Result::changed_by_another;
    outcome.notices.push_back(changed_by_another());
  } else if (change.kind == PendingChange::Kind::enter && committed.result == ChangeResult::made &&
             committed.number != change.expected) {
    outcome.notices.push_back(entered_under(committed.number));
  }
  add(outcome.notices, unreadable_told());
  return outcome;
}

ChangeOutcome ServerStorage::commit(PendingChange change) {
  const WaitOver over{waiting_, change_waited_, true};
  change.request = next_request();
  // Behind changes still waiting, a change waits too: they go in order.
  const bool behind = !pending_->empty();
  // On the disk before it is sent, so that however the copy ends
  // meanwhile, the next start here offers it, and it is made once.
  std::string reason;
  const bool written = pending_->add(change, reason);
  const auto not_made = [&](const std::string& why) {
    return ChangeOutcome{
        .result = ChangeOutcome::Result::refused, .number = 0, .notices = {unreachable(why, true)}};
  };
  if (!behind) {
    try {
      const ChangeOutcome outcome = outcome_of(change, send(change));
      if (written) pending_->confirmed(1);
      return outcome;
    } catch (const ServerError& error) {
      if (!out_of_reach(error)) {
        if (written) pending_->confirmed(1);
        return {.result = ChangeOutcome::Result::refused, .number = 0, .notices = {refused(error)}};
      }
      last_reason_ = error.reason();
      out_of_reach_ = true;
    }
  }
  if (!written) return not_made(last_reason_ + "; " + reason);
  return {
      .result = ChangeOutcome::Result::kept, .number = 0, .notices = {change_kept(last_reason_)}};
}

ServerStorage::Sent ServerStorage::send_pending(Notices& notices) {
  Sent sent;
  std::vector<std::int16_t> renumbered;
  std::size_t done = 0;
  for (; done < pending_->changes().size(); ++done) {
    const PendingChange change = pending_->changes()[done];
    try {
      const Committed committed = send(change);
      if (committed.result == ChangeResult::conflict) {
        notices.push_back(changed_by_another());
        continue;
      }
      ++sent.made;
      // A later change of the same record names the row this one made.
      if (change.kind == PendingChange::Kind::correct && committed.row.key != 0)
        pending_->row_changed(change.row, committed.row);
      if (change.kind == PendingChange::Kind::enter && committed.result == ChangeResult::made &&
          committed.number != change.expected)
        renumbered.push_back(committed.number);
    } catch (const ServerError& error) {
      if (out_of_reach(error)) {
        last_reason_ = error.reason();
        out_of_reach_ = true;
        sent.all = false;
        break;
      }
      // Refused for good (privileges, a record the server cannot store):
      // sending it again would not help.
      notices.push_back(refused(error));
    }
  }
  pending_->confirmed(done);
  if (!renumbered.empty()) notices.push_back(entered_under(renumbered));
  if (sent.made > 0) notices.push_back(pending_sent(sent.made));
  add(notices, unreadable_told());
  return sent;
}

ChangeOutcome ServerStorage::enter(const VehicleRecord& record) {
  return commit({.kind = PendingChange::Kind::enter,
                 .request = {},
                 .expected = record.number,
                 .row = {},
                 .record = record});
}

ChangeOutcome ServerStorage::correct(RecordRef which, const VehicleRecord& corrected) {
  const std::optional<RowId> row = rows_.row_of(which);
  if (!row) return {.result = ChangeOutcome::Result::refused, .number = 0, .notices = {}};
  return commit({.kind = PendingChange::Kind::correct,
                 .request = {},
                 .expected = 0,
                 .row = *row,
                 .record = corrected});
}

ChangeOutcome ServerStorage::remove(RecordRef which) {
  const std::optional<RowId> row = rows_.row_of(which);
  if (!row) return {.result = ChangeOutcome::Result::refused, .number = 0, .notices = {}};
  return commit({.kind = PendingChange::Kind::remove,
                 .request = {},
                 .expected = 0,
                 .row = *row,
                 .record = {}});
}

std::optional<Notice> ServerStorage::changes_refused() const {
  if (may_change_) return std::nullopt;
  return shared({reading_only(), std::string("Изменение не внесено."_cp866)});
}

std::string ServerStorage::where() const {
  const ServerTables::Place place = server_->place();
  const std::string host =
      place.host.starts_with('/') ? std::string("этой машины"_cp866) : utf8_to_cp866(place.host);
  std::string line =
      joined({" Сервер "_cp866, host, ", база "_cp866, utf8_to_cp866(place.database)});
  // Across a network in the clear, anyone on the way reads the register.
  if (!place.local && !place.encrypted) line += std::string("; без шифрования"_cp866);
  if (!pending_->empty())
    line += joined({"; ждут отправки: "_cp866, std::to_string(pending_->changes().size())});
  if (out_of_reach_) line += std::string("; нет связи"_cp866);
  return line + " ";
}

Notices ServerStorage::before_ending() const {
  if (pending_->empty()) return {};
  return {shared({joined({"Ждут связи с сервером изменений: "_cp866,
                          std::to_string(pending_->changes().size()), "."}),
                  std::string("Их предложит следующий запуск программы"_cp866),
                  std::string("в этом каталоге."_cp866)})};
}

std::optional<StorageQuestion> ServerStorage::question_before_load(const std::string&) const {
  return replace_shared_records;
}

std::optional<StorageQuestion> ServerStorage::question_before_save(const std::string&) const {
  return std::nullopt;
}

LoadOutcome ServerStorage::load_file(const std::string& file_name) {
  const WaitOver over{waiting_, change_waited_, true};
  RecordStore read;
  LoadReport report;
  try {
    report = load_records(read, file_name);
  } catch (const std::bad_alloc&) {
    return {.result = LoadOutcome::Result::out_of_memory, .notices = {}};
  }
  try {
    server_->replace_all(read);
  } catch (const ServerError& error) {
    return {.result = LoadOutcome::Result::not_replaced,
            .notices = {out_of_reach(error) ? unreachable(error.reason(), true) : refused(error)}};
  }
  // Replaced: a store not brought up to date now is at the next command.
  LoadOutcome outcome{.result = LoadOutcome::Result::loaded, .notices = take_in_told()};
  add(outcome.notices, ignored_text(report));
  return outcome;
}

SaveOutcome ServerStorage::save_file(const std::string& file_name) {
  const WaitOver over{waiting_, change_waited_, false};
  try {
    save_records(server_->load().records, file_name);
    return {};
  } catch (const ServerError& error) {
    return {.failed = server_failure(error), .notices = {}};
  } catch (const FatalError& error) {
    return {.failed = error, .notices = {}};
  }
}

}  // namespace avto
