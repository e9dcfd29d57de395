#include "soak/soak.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "app/program.h"
#include "platform/fatal_error.h"
#include "platform/file_identity.h"
#include "platform/line_editor.h"
#include "records/record_store.h"
#include "soak/key_mix.h"
#include "soak/soak_terminal.h"
#include "storage/database_file.h"
#include "storage/journal.h"
#include "support/files.h"
#include "support/processes.h"
#include "support/records.h"
#include "support/screen_rows.h"
#include "support/scripted_terminal.h"

#if defined(__SANITIZE_ADDRESS__)
#define AVTO_SOAK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define AVTO_SOAK_SANITIZED 1
#endif
#endif
#if defined(AVTO_SOAK_SANITIZED)
#include <sanitizer/common_interface_defs.h>
#endif

namespace avto::soak {

namespace {

namespace fs = std::filesystem;
namespace key = test::key;

// The soak's own loads read in small blocks: the program's block is sized
// for registers of millions of records.
constexpr LoadPlan small_blocks{.block_size = 64 * 1024, .parts = 1};

// --- repeating a run ---

// splitmix64: sessions seeded apart, so that one can be repeated alone.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

std::uint64_t session_seed(std::uint64_t seed, std::uint64_t session) {
  return mix(seed ^ mix(session));
}

// Bytes as a C++ string literal: printable ASCII as it is, every other byte
// in octal, which never runs into the character after it.
std::string literal(std::string_view bytes, std::size_t limit = 4000) {
  std::string out = "\"";
  for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "\\%03o", c);
      out += code;
    }
  }
  out += '"';
  if (bytes.size() > limit) out += " ... (" + std::to_string(bytes.size()) + " bytes in all)";
  return out;
}

std::string session_command(std::uint64_t seed, std::uint64_t session) {
  return "make soak SEED=" + std::to_string(seed) + " SESSION=" + std::to_string(session);
}

// What a crash of the process would otherwise not tell: the run it was in.
// Kept ready before each run, for a signal handler to write as it is.
char where_note[256] = "";
const SoakTerminal* running_terminal = nullptr;

void note_where(std::uint64_t seed, std::uint64_t session, std::uint64_t run) {
  std::snprintf(where_note, sizeof where_note,
                "avto soak: died in session %llu, run %llu; repeat: %s\n",
                static_cast<unsigned long long>(session), static_cast<unsigned long long>(run),
                session_command(seed, session).c_str());
}

#if defined(AVTO_SOAK_SANITIZED)
// The sanitizer's report is written; the keys of the run follow it.
void tell_where_at_death() {
  std::fputs(where_note, stderr);
  if (!running_terminal) return;
  std::fputs("  keys read in the run, each then a pause: \"", stderr);
  for (char ch : running_terminal->keys_read()) std::fprintf(stderr, "\\%03o", ch & 0xFF);
  std::fputs("\"\n", stderr);
}

void install_crash_note() {
  __sanitizer_set_death_callback(tell_where_at_death);
}
#else
void tell_where_at_signal(int signal_number) {
  const ssize_t ignored = ::write(STDERR_FILENO, where_note, std::strlen(where_note));
  (void)ignored;
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void install_crash_note() {
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(s, tell_where_at_signal);
}
#endif

std::string shown(const VehicleRecord& r) {
  std::ostringstream out;
  PrintTo(r, &out);
  return out.str();
}

std::string shown(const FatalError& e) {
  return "error " + std::to_string(e.number()) + " in " + e.operation() + ", file " +
         literal(e.file_name()) + ", line " + std::to_string(e.line()) +
         (e.reason().empty() ? "" : ", " + cp866_to_utf8(e.reason()));
}

std::string screen_text(const Screen& s) {
  std::string text;
  for (int row = 0; row < screen_rows; ++row) text += "    |" + test::row_utf8(s, row) + "\n";
  return text;
}

// The working directory as a run finds it, for a finding's report.
std::string directory_listing() {
  std::vector<fs::path> names;
  for (const fs::directory_entry& e : fs::directory_iterator(".")) names.push_back(e.path());
  std::ranges::sort(names);
  std::string out;
  for (const fs::path& name : names) {
    const std::string file = name.filename().string();
    out += "\n    " + literal(file) + ": ";
    if (fs::is_regular_file(name))
      out += literal(test::read_bytes(name), 1000);
    else
      out += "(not a regular file)";
  }
  return out.empty() ? " (empty)" : out;
}

// --- a session: one working directory and the runs in it ---

// A journal that a run left behind, and the register that run ended with:
// what restoring it must give while its database file holds what it held.
struct LeftJournal {
  std::string bytes;
  std::vector<VehicleRecord> records;
  std::optional<std::string> base;  // the database file's name
  std::string base_bytes;
};

struct Session {
  std::uint64_t index = 0;
  Rng rng;
  std::uint64_t runs = 0;
  // What the records of the session's files may hold besides typed texts.
  std::size_t longest_text = LineEditor::max_length;
  bool line_feeds = false;
  std::optional<LeftJournal> left;
};

std::int16_t seeded_number(Rng& rng) {
  switch (below(rng, 20)) {
    case 0:
      return 0;
    case 1:
      return static_cast<std::int16_t>(-1 - static_cast<int>(below(rng, 100)));
    case 2:
    case 3:
      // Next to the largest number: the next one is then the smallest free.
      return static_cast<std::int16_t>(32767 - static_cast<int>(below(rng, 3)));
    case 4:
      return static_cast<std::int16_t>(below(rng, 32768));
    default:
      return static_cast<std::int16_t>(1 + below(rng, 12));
  }
}

std::int16_t seeded_integer(Rng& rng) {
  if (chance(rng, 1, 2)) return static_cast<std::int16_t>(1900 + below(rng, 130));
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(rng()));
}

// Mostly short; now and then longer than a line may be typed, and with a
// line feed, which only a file can give.
std::string seeded_text(Session& s) {
  const std::uint64_t kind = below(s.rng, 50);
  const std::size_t length = kind < 35   ? below(s.rng, 11)
                             : kind < 45 ? 11 + below(s.rng, 30)
                             : kind < 49 ? 41 + below(s.rng, 87)
                                         : 128 + below(s.rng, 73);
  std::string text = typed_text(s.rng, length);
  if (!text.empty() && chance(s.rng, 1, 30)) {
    text[below(s.rng, text.size())] = '\n';
    s.line_feeds = true;
  }
  s.longest_text = std::max(s.longest_text, text.size());
  return text;
}

VehicleRecord seeded_record(Session& s) {
  VehicleRecord r;
  r.number = seeded_number(s.rng);
  r.make = seeded_text(s);
  r.year = seeded_integer(s.rng);
  r.engine_no = seeded_integer(s.rng);
  r.chassis_no = seeded_integer(s.rng);
  r.plate = seeded_text(s);
  r.surname = seeded_text(s);
  r.first_name = seeded_text(s);
  r.patronymic = seeded_text(s);
  r.district = chance(s.rng, 1, 3) ? std::string(district_names[below(s.rng, 5)]) : seeded_text(s);
  return r;
}

// avto.dat, in most sessions: a few records, or enough for the lists to scroll.
void seed_database(Session& s) {
  if (!chance(s.rng, 3, 5)) return;
  const std::uint64_t count = chance(s.rng, 1, 8) ? 20 + below(s.rng, 41) : below(s.rng, 7);
  RecordStore store;
  for (std::uint64_t i = 0; i < count; ++i) store.append_record(seeded_record(s));
  save_records(store, default_database_name);
}

// The keys of a stretch of a session, up to an end of input: bursts in one
// mood, a pause after each; now and then Ctrl-Z ends it, otherwise the keys
// run out.
struct Script {
  std::string keys;
  std::vector<std::size_t> pauses;  // after keys[0, p) for each p
};

Script make_script(Rng& rng) {
  Script s;
  const std::size_t length = 20 + below(rng, 1500);
  const Mood mood = chance(rng, 1, 2) ? Mood::careful : Mood::fumbling;
  while (s.keys.size() < length) {
    s.keys += next_burst(rng, mood);
    s.pauses.push_back(s.keys.size());
  }
  if (chance(rng, 1, 2)) {
    s.keys += key::ctrl_z;
    s.pauses.push_back(s.keys.size());
  }
  return s;
}

// Where the burst that holds keys[at] ends; `at` itself at the end of one.
std::size_t next_pause(const Script& script, std::size_t at) {
  const auto p = std::ranges::lower_bound(script.pauses, at);
  return p == script.pauses.end() ? script.keys.size() : *p;
}

void type_from(SoakTerminal& terminal, const Script& script, std::size_t from) {
  std::size_t at = from;
  for (auto p = std::ranges::upper_bound(script.pauses, from); p != script.pauses.end(); ++p) {
    terminal.type(std::string_view(script.keys).substr(at, *p - at)).pause();
    at = *p;
  }
}

// --- one run: the program from its start to its end ---

// What the start of a run is to meet, from the journal left in the directory.
struct Start {
  bool second_copy = false;  // the journal is left as one of a copy that still runs
  std::shared_ptr<const FileLock> second_copys_lock;  // held for that copy through the run
  std::optional<bool> offer;  // changes to restore are offered; none: it cannot be told
  std::optional<std::vector<VehicleRecord>> restored;  // what restoring them gives
};

// A journal this process left behind is mostly made one of a program that
// has ended, as the journal of a real run would be, so that the start
// offers its changes; otherwise it stays one of a copy that still runs,
// which holds the journal's lock.
Start prepare_start(Session& s) {
  Start start;
  if (!fs::exists(journal_name)) return start;
  const std::optional<JournalContents> found = read_journal(journal_name);
  if (found && found->owner.pid == ::getpid()) {
    if (chance(s.rng, 1, 10)) {
      start.second_copy = true;
      start.second_copys_lock = std::make_shared<const FileLock>(journal_lock_name);
      return start;
    }
    const bool left_by_the_last = s.left && s.left->bytes == test::read_bytes(journal_name);
    test::hand_journal_to_ended_process(journal_name);
    if (left_by_the_last) s.left->bytes = test::read_bytes(journal_name);
  }
  const std::optional<JournalContents> left = read_journal(journal_name);
  // A save begun and not seen to end may have saved the changes.
  if (!left || !left->last_save) start.offer = left && !left->changes.empty();
  // Its file's bytes, not its size, time and inode: another copy may have
  // saved over it within the same tick of the clock.
  if (s.left && s.left->bytes == test::read_bytes(journal_name) &&
      (!s.left->base || test::read_bytes(*s.left->base) == s.left->base_bytes))
    start.restored = s.left->records;
  return start;
}

struct Shape {
  int depth;
  int number;
  Position origin;
  int rows;
  int cols;
  friend bool operator==(const Shape&, const Shape&) = default;
};

// The files in the working directory by their absolute names, as they are.
std::map<std::string, FileIdentity> files_now() {
  std::map<std::string, FileIdentity> files;
  for (const fs::directory_entry& e : fs::directory_iterator(".")) {
    const FileIdentity file = FileIdentity::of(e.path().filename().string());
    files.emplace(file.path, file);
  }
  return files;
}

// The checks made while the program waits for keys, and when it has ended.
class RunCheck {
 public:
  RunCheck(Session& session, Figures& figures, const Start& start, SoakTerminal& terminal,
           const Console& console, const RecordStore& store)
      : session_(session),
        figures_(figures),
        start_(start),
        terminal_(terminal),
        console_(console),
        store_(store),
        files_seen_(files_now()) {}

  void waiting(const Screen& screen) {
    ++presents_;
    check_screen(screen);
    if (presents_ == 1) answer_questions(screen);
    if (offer_seen_ && !report_seen_ && presents_ <= 64) look_for_restore(screen);
    look_at_journal("while the program waited for a key");
  }

  void ended() {
    ended_ = true;
    const bool kept = fs::exists(journal_name);
    look_at_journal("when the program had ended");
    if (!own_journal()) return;
    if (kept && journal_->changes.empty()) problem("the journal stays though nothing is unsaved");
    if (!kept && !journal_->changes.empty())
      problem("the journal went with " + std::to_string(journal_->changes.size()) +
              " changes unsaved");
    replay_journal("when the program had ended");
  }

  // Whether the journal last read is this run's: started by it, not one
  // left behind.
  bool own_journal() const { return own(journal_); }
  const std::optional<JournalContents>& journal() const { return journal_; }

  // Each problem once a run, however many waits it shows at.
  void problem(std::string text) {
    if (std::ranges::find(problems_, text) == problems_.end()) problems_.push_back(std::move(text));
  }
  const std::vector<std::string>& problems() const { return problems_; }

  void compare(const std::vector<VehicleRecord>& expected, const std::vector<VehicleRecord>& got,
               const std::string& what) {
    if (expected == got) return;
    std::size_t i = 0;
    while (i < expected.size() && i < got.size() && expected[i] == got[i]) ++i;
    std::string text = what + ": " + std::to_string(expected.size()) + " records expected, " +
                       std::to_string(got.size()) + " found; the first difference at record " +
                       std::to_string(i + 1);
    if (i < expected.size()) text += "\n    expected " + shown(expected[i]);
    if (i < got.size()) text += "\n    found    " + shown(got[i]);
    problem(text);
  }

 private:
  bool own(const std::optional<JournalContents>& j) const {
    return j && !start_.second_copy && j->owner.pid == ::getpid();
  }

  static bool shows(const Screen& s, std::string_view cp866_text) {
    for (int row = 0; row < screen_rows; ++row)
      if (s.row_text(row).find(cp866_text) != std::string::npos) return true;
    return false;
  }

  // The cursor inside the screen and the current window, and between two
  // waits in the same window no cell changed outside it and its frame.
  void check_screen(const Screen& s) {
    if (screen_fault_) return;  // one report of the screen a run
    const WindowStack& w = console_.windows;
    const Position cursor = s.cursor();
    const Position at = w.get_cursor();
    std::string fault;
    if (cursor.row < 0 || cursor.row >= screen_rows || cursor.col < 0 ||
        cursor.col >= screen_cols) {
      fault = "the cursor is off the screen";
    } else if (at.row < 0 || at.row >= w.rows() || at.col < 0 || at.col >= w.cols()) {
      fault = "the cursor is outside the current window";
    } else if (w.depth() < 1 || w.depth() > WindowStack::max_windows) {
      fault = "the window stack holds " + std::to_string(w.depth()) + " windows";
    } else {
      const Shape shape{w.depth(),
                        w.current_number(),
                        {cursor.row - at.row, cursor.col - at.col},
                        w.rows(),
                        w.cols()};
      if (shape_ == shape) fault = changed_outside(s, shape);
      shape_ = shape;
    }
    if (fault.empty()) return;
    screen_fault_ = true;
    problem(fault + " (cursor " + std::to_string(cursor.row) + ", " + std::to_string(cursor.col) +
            "; window " + std::to_string(w.current_number()) + " at depth " +
            std::to_string(w.depth()) + "):\n" + screen_text(s));
  }

  std::string changed_outside(const Screen& s, const Shape& shape) const {
    const Screen& before = terminal_.last_presented;
    for (int row = 0; row < screen_rows; ++row)
      for (int col = 0; col < screen_cols; ++col) {
        const bool inside = row >= shape.origin.row - 1 && row <= shape.origin.row + shape.rows &&
                            col >= shape.origin.col - 1 && col <= shape.origin.col + shape.cols;
        if (!inside && !(s.at(row, col) == before.at(row, col)))
          return "cell " + std::to_string(row) + ", " + std::to_string(col) +
                 " outside the current window changed between two key reads";
      }
    return {};
  }

  // The first wait: the questions about a journal left behind, answered
  // now and then as an operator would, the rest left to the random keys.
  void answer_questions(const Screen& s) {
    static const std::string startup = test::cp("Нажмите любую клавишу...");
    static const std::string offer = test::cp("Несохраненных изменений: ");
    static const std::string second_copy = test::cp(" Вторая копия программы ");
    offer_seen_ = shows(s, offer);
    if (start_.offer && offer_seen_ != *start_.offer)
      problem(offer_seen_ ? "a restore was offered with no changes left"
                          : "the changes left in the journal were not offered");
    if (offer_seen_ && chance(session_.rng, 3, 4)) terminal_.answer(key::enter);

    const bool second_copy_seen = shows(s, second_copy);
    if (second_copy_seen != start_.second_copy)
      problem(second_copy_seen ? "another copy was reported where none runs"
                               : "another copy's journal was not noticed");
    if (second_copy_seen) {
      ++figures_.second_copies;
      if (chance(session_.rng, 1, 2)) terminal_.answer(key::down + key::enter);
    }
    // The start-up message waits for a key; the keys of the script then
    // begin at the main menu.
    if (!offer_seen_ && !second_copy_seen && shows(s, startup) && chance(session_.rng, 3, 4))
      terminal_.answer(" ");
  }

  void look_for_restore(const Screen& s) {
    static const std::string report = test::cp("Восстановлено изменений: ");
    if (!shows(s, report)) return;
    report_seen_ = true;
    ++figures_.restores;
    if (!start_.restored) return;
    ++figures_.restores_compared;
    compare(*start_.restored, test::records_of(store_),
            "the register restored from the journal, against the one its run ended with");
  }

  // Reads the journal again whenever its bytes have changed. The bytes, not
  // the file's size, time and inode: two rewrites between waits may give
  // the file its old inode back within the same tick of the clock.
  void look_at_journal(const std::string& when) {
    const bool exists = fs::exists(journal_name);
    std::string bytes = exists ? test::read_bytes(journal_name) : std::string();
    if (exists == journal_exists_ && bytes == journal_bytes_) return;
    // A line is only ever added; anything else is the journal written anew.
    const bool rewritten = !journal_exists_ || !bytes.starts_with(journal_bytes_);
    journal_exists_ = exists;
    journal_bytes_ = std::move(bytes);
    if (!exists) {
      // It goes only as the program ends; the last one read tells why.
      if (own_journal() && !ended_) problem("the journal went " + when);
      return;
    }
    const std::optional<JournalContents> before = std::move(journal_);
    journal_ = read_journal(journal_name);
    if (!own_journal()) return;
    if (own(before) && !rewritten && journal_->changes.size() >= before->changes.size())
      figures_.changes += journal_->changes.size() - before->changes.size();
    if (rewritten && journal_->changes.empty()) count_load_or_save();
    replay_journal(when);
  }

  // The journal started afresh with nothing unsaved: after a load, or after
  // a save when its file is not as it was last seen.
  void count_load_or_save() {
    const std::optional<FileIdentity>& base = journal_->base;
    if (!base) return;
    const auto seen = files_seen_.find(base->path);
    const bool written = seen == files_seen_.end() || !base->unchanged_since(seen->second);
    ++(written ? figures_.saves : figures_.loads);
    files_seen_.insert_or_assign(base->path, *base);
  }

  // The journal's changes made again on its file must give the register.
  void replay_journal(const std::string& when) {
    const JournalContents& j = *journal_;
    RecordStore replayed;
    if (j.base) {
      const FileIdentity now = FileIdentity::of(j.base->path);
      if (!now.unchanged_since(*j.base))
        problem(when + ", the database file the journal's changes start from, " +
                literal(j.base->path) + ", is not as the journal took it");
      if (now.exists) {
        try {
          load_records(replayed, j.base->path, small_blocks);
        } catch (const FatalError& e) {
          problem(when + ", the database file the journal's changes start from does not load: " +
                  shown(e));
          return;
        }
      }
    }
    for (std::size_t i = 0; i < j.changes.size(); ++i) {
      const JournalChange& c = j.changes[i];
      if (!apply(replayed, c)) {
        problem(when + ", change " + std::to_string(i + 1) +
                " of the journal removes a record its register does not hold: " + shown(c.record));
        return;
      }
    }
    compare(test::records_of(replayed), test::records_of(store_),
            when + ", the journal replayed on its file, against the register");
  }

  Session& session_;
  Figures& figures_;
  const Start& start_;
  SoakTerminal& terminal_;
  const Console& console_;
  const RecordStore& store_;
  std::vector<std::string> problems_;
  int presents_ = 0;
  bool offer_seen_ = false;
  bool report_seen_ = false;
  bool screen_fault_ = false;
  bool ended_ = false;
  std::optional<Shape> shape_;
  bool journal_exists_ = false;
  std::string journal_bytes_;
  std::optional<JournalContents> journal_;
  std::map<std::string, FileIdentity> files_seen_;  // as the run last saw them
};

// A load error is expected only of a file that is there and is no database,
// as a name typed at the load prompt may give (".", the journal): one that
// the soak cannot load either.
bool expected_load_error(const FatalError& e) {
  const int n = e.number();
  const bool load_error = n == static_cast<int>(ErrorNumber::line_too_long) ||
                          n == static_cast<int>(ErrorNumber::file_not_opened) ||
                          (n >= static_cast<int>(ErrorNumber::bad_integer_field) &&
                           n <= static_cast<int>(ErrorNumber::no_field_separator));
  if (!load_error || e.file_name().empty() || e.file_name() == default_database_name) return false;
  // The journal is gone once the program has ended with nothing unsaved;
  // its first line is never a record.
  if (absolute_name(e.file_name()) == absolute_name(journal_name))
    return n == static_cast<int>(ErrorNumber::no_record_word) && e.line() == 1;
  try {
    RecordStore store;
    load_records(store, e.file_name(), small_blocks);
  } catch (const FatalError& mine) {
    return mine.number() == n;
  }
  return false;
}

// Runs the program to its end; how it ended, for the verbose lines.
std::string run_to_end(Console& console, RecordStore& store, RunCheck& check, Figures& figures) {
  try {
    run_program(console, store);
  } catch (const ProgramEnded& end) {
    if (end.status != 0)
      check.problem("the program ended with status " + std::to_string(end.status));
    return "ended";
  } catch (const FatalError& e) {
    if (expected_load_error(e)) {
      ++figures.expected_load_errors;
      return "load error " + std::to_string(e.number()) + " (expected)";
    }
    check.problem("fatal " + shown(e));
    return "fatal error";
  } catch (const ReadsPastTheEnd&) {
    check.problem("the program went on reading keys after the end of the input");
    return "reading past the end";
  } catch (const std::exception& e) {
    check.problem(std::string("exception: ") + e.what());
    return "exception";
  } catch (...) {
    check.problem("an exception of an unknown type");
    return "exception";
  }
}

// Texts the program could have produced: typed characters, and what the
// session's files brought.
void check_register(const RecordStore& store, const Session& s, RunCheck& check) {
  const auto records = store.all_records();
  for (std::size_t i = 0; i < records.size(); ++i) {
    const RecordView r = records[i];
    for (const RecordField f : all_fields) {
      if (is_integer_field(f)) continue;
      const std::string_view text = text_field(r, f);
      const bool typed = std::ranges::all_of(text, [&](char c) {
        const auto b = static_cast<std::uint8_t>(c);
        return LineEditor::is_typed_character(b) || (b == '\n' && s.line_feeds);
      });
      if (!typed || text.size() > s.longest_text) {
        check.problem("record " + std::to_string(i + 1) + " holds a " +
                      std::string(describe(f).name) + " no key could give: " + literal(text));
        return;
      }
    }
  }
}

void check_files(const RecordStore& store, const fs::path& scratch, RunCheck& check) {
  const std::string copy = (scratch / "round-trip.dat").string();
  try {
    save_records(store, copy);
    RecordStore back;
    load_records(back, copy, small_blocks);
    check.compare(test::records_of(store), test::records_of(back),
                  "the register saved and loaded again");
  } catch (const FatalError& e) {
    check.problem("the register does not save and load again: " + shown(e));
  }
  if (!fs::exists(default_database_name)) return;
  try {
    RecordStore saved;
    load_records(saved, default_database_name, small_blocks);
  } catch (const FatalError& e) {
    check.problem("avto.dat does not load: " + shown(e));
  }
}

struct RunOutcome {
  std::size_t consumed = 0;  // keys of the script
  bool found = false;
};

struct Soak {
  Soak(const Options& o, const std::function<void(const std::string&)>& r)
      : options(o), report(r) {}

  const Options& options;
  const std::function<void(const std::string&)>& report;
  Figures figures;
  test::TempDir scratch{"avto-soak-check"};

  RunOutcome run_once(Session& s, const Script& script, std::size_t at) {
    ++s.runs;
    ++figures.runs;
    note_where(options.seed, s.index, s.runs);
    const Start start = prepare_start(s);
    const std::string files_before = directory_listing();

    SoakTerminal terminal;
    type_from(terminal, script, at);
    const std::size_t script_keys = terminal.keys_left();
    Console console(terminal);
    RecordStore store;
    RunCheck check(s, figures, start, terminal, console, store);
    terminal.on_present = [&check](const Screen& screen) { check.waiting(screen); };
    running_terminal = &terminal;

    const std::string ending = run_to_end(console, store, check, figures);
    check.ended();
    check_register(store, s, check);
    check_files(store, scratch.path(), check);
    running_terminal = nullptr;
    where_note[0] = '\0';

    if (check.own_journal()) {
      s.left.reset();
      if (fs::exists(journal_name)) {
        s.left = LeftJournal{test::read_bytes(journal_name), test::records_of(store), {}, {}};
        if (const std::optional<FileIdentity>& base = check.journal()->base) {
          s.left->base = base->path;
          s.left->base_bytes = test::read_bytes(base->path);
        }
      }
    }

    RunOutcome out;
    out.consumed = script_keys - terminal.keys_left();
    figures.keys_typed += out.consumed + terminal.answered();
    figures.keys_read += terminal.keys_read().size();
    figures.largest_register = std::max<std::uint64_t>(figures.largest_register, store.size());
    if (options.verbose)
      std::printf(
          "session %llu run %llu: %s in window %d, %zu keys read, %zu records, journal %s; last "
          "keys %s\n",
          static_cast<unsigned long long>(s.index), static_cast<unsigned long long>(s.runs),
          ending.c_str(), console.windows.current_number(), terminal.keys_read().size(),
          store.size(), fs::exists(journal_name) ? "kept" : "gone",
          literal(std::string_view(terminal.keys_read())
                      .substr(terminal.keys_read().size() -
                              std::min<std::size_t>(12, terminal.keys_read().size())))
              .c_str());
    if (check.problems().empty()) return out;

    out.found = true;
    ++figures.findings;
    std::string text = "finding in session " + std::to_string(s.index) + ", run " +
                       std::to_string(s.runs) + " (seed " + std::to_string(options.seed) + "):";
    for (const std::string& p : check.problems()) text += "\n  " + p;
    text += "\n  repeat: " + session_command(options.seed, s.index);
    text += "\n  the working directory as the run found it:" + files_before;
    text += "\n  keys read in the run, each then a pause: " + literal(terminal.keys_read());
    report(text);
    return out;
  }

  void run_session(std::uint64_t index) {
    Session s;
    s.index = index;
    s.rng.seed(session_seed(options.seed, index));
    test::TempDir dir("avto-soak");
    test::InDirectory in_dir(dir.path());
    ++figures.sessions;
    seed_database(s);
    const std::uint64_t budget = 300 + below(s.rng, 5700);
    std::uint64_t typed = 0;
    while (typed < budget) {
      const Script script = make_script(s.rng);
      int idle_runs = 0;
      for (std::size_t at = 0; at < script.keys.size();) {
        const RunOutcome run = run_once(s, script, at);
        // A session that found a fault stops: what follows would repeat it.
        if (run.found) return;
        // The next start takes the keys from the next burst on: what was
        // left of this one was typed to a program that has ended.
        at = next_pause(script, at + run.consumed);
        idle_runs = run.consumed == 0 ? idle_runs + 1 : 0;
        if (idle_runs == 3) {
          ++figures.findings;
          report("finding in session " + std::to_string(index) + ", run " + std::to_string(s.runs) +
                 ": three starts in a row ended before reading a key of the script" +
                 "\n  repeat: " + session_command(options.seed, index));
          return;
        }
      }
      typed += script.keys.size();
    }
  }
};

}  // namespace

std::string repeat_command(const Options& options) {
  std::string command = "make soak SEED=" + std::to_string(options.seed);
  if (options.session) command += " SESSION=" + std::to_string(*options.session);
  if (options.keys != Options{}.keys) command += " KEYS=" + std::to_string(options.keys);
  return command;
}

Figures run_soak(const Options& options, const std::function<void(const std::string&)>& report) {
  install_crash_note();
  Soak soak(options, report);
  if (options.session) {
    soak.run_session(*options.session);
  } else {
    for (std::uint64_t i = 0; soak.figures.keys_typed < options.keys; ++i) soak.run_session(i);
  }
  return soak.figures;
}

}  // namespace avto::soak
