#include "storage/database_file.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "files/line_block_reader.h"
#include "files/text_file_writer.h"
#include "files/text_line.h"
#include "records/record_syntax.h"
#include "system/fatal_error.h"
#include "system/parallel_for.h"

namespace avto {

namespace {

// --- loading in parallel ---

// A part of a block of whole lines, read on the next free core into a store
// of its own; the loader joins the parts in order.
struct Part {
  std::string_view text;
  RecordStore records;
  long lines = 0;  // read, the malformed one included
  std::optional<ErrorNumber> error;
  LoadReport ignored;  // its lines numbered within the part
};

// The lines of a part, read in text mode, until the first that is too long
// or malformed.
void read_part(Part& part) {
  part.records.reserve_text(part.text.size());
  RecordLineReader reader;
  std::string blanked;  // a line whose lone CRs read as blanks
  const char* at = part.text.data();
  const char* const end = at + part.text.size();
  while (at != end) {
    const char* lf =
        static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
    const std::string_view bytes(at, static_cast<std::size_t>((lf ? lf : end) - at));
    at = lf ? lf + 1 : end;
    ++part.lines;
    const std::optional<std::string_view> line = text_mode_line(bytes, lf != nullptr, blanked);
    if (!line) {
      part.error = ErrorNumber::line_too_long;
      return;
    }
    RecordView record;
    part.error = reader.read(*line, record);
    if (part.error) return;
    if (reader.text_followed() && part.ignored.lines_with_ignored_text++ == 0)
      part.ignored.first_line_with_ignored_text = part.lines;
    part.records.append_view(record);
  }
}

// Parts of about equal size, each ending after a line feed (but the last).
std::vector<Part> split_into_parts(std::string_view block, const LoadPlan& plan) {
  const std::size_t most = plan.parts > 0 ? plan.parts : static_cast<std::size_t>(core_count());
  const std::size_t count =
      std::clamp<std::size_t>(block.size() / std::max<std::size_t>(plan.smallest_part, 1), 1, most);
  std::vector<Part> parts;
  std::size_t from = 0;
  for (std::size_t i = 1; i <= count && from < block.size(); ++i) {
    std::size_t to = block.size() * i / count;
    if (i < count) {
      const std::size_t lf = block.find('\n', std::max(to, from) - (to > 0 ? 1 : 0));
      to = lf == std::string_view::npos ? block.size() : lf + 1;
    }
    if (to <= from) continue;
    parts.push_back(Part{block.substr(from, to - from), {}, 0, std::nullopt, {}});
    from = to;
  }
  return parts;
}

void read_parts(std::vector<Part>& parts) {
  parallel_for(static_cast<int>(parts.size()),
               [&parts](int p) { read_part(parts[static_cast<std::size_t>(p)]); });
}

// --- saving in blocks ---

// Formats records [from, to) into `out` as the file's lines.
void format_lines(const RecordStore& store, std::size_t from, std::size_t to, std::string& out) {
  const auto records = store.all_records();
  for (std::size_t i = from; i < to; ++i) append_record_line(out, records[i]);
}

}  // namespace

void save_records(const RecordStore& store, const std::string& file_name) {
  // Rounds of one slice a core, formatted in parallel and written in order:
  // the lines go out in big writes, and only a round is held at once.
  constexpr std::size_t slice = 32 * 1024;
  const std::size_t count = store.size();
  const std::size_t per_round = count < 2 * slice ? 1 : static_cast<std::size_t>(core_count());
  TextFileWriter file(file_name);
  std::vector<std::string> buffers(per_round);
  for (std::size_t round = 0; round < count; round += per_round * slice) {
    parallel_for(static_cast<int>(per_round), [&](int t) {
      std::string& lines = buffers[static_cast<std::size_t>(t)];
      lines.clear();
      const std::size_t from = std::min(count, round + static_cast<std::size_t>(t) * slice);
      format_lines(store, from, std::min(count, from + slice), lines);
    });
    for (const std::string& lines : buffers) file.write(lines);
  }
  file.close();
}

LoadReport load_records(RecordStore& store, const std::string& file_name, const LoadPlan& plan) {
  LineBlockReader file(file_name, plan.block_size);
  long lines = 0;
  LoadReport report;
  while (const std::optional<std::string_view> block = file.next_block(lines)) {
    std::vector<Part> parts = split_into_parts(*block, plan);
    read_parts(parts);
    for (Part& part : parts) {
      store.absorb(std::move(part.records));
      const LoadReport& ignored = part.ignored;
      if (ignored.lines_with_ignored_text > 0 && report.lines_with_ignored_text == 0)
        report.first_line_with_ignored_text = lines + ignored.first_line_with_ignored_text;
      report.lines_with_ignored_text += ignored.lines_with_ignored_text;
      lines += part.lines;
      // The first malformed line of the file: the parts before it are
      // whole, and this one stopped at it.
      if (part.error) throw FatalError(*part.error, "load_records", file_name, lines);
    }
  }
  return report;
}

}  // namespace avto
