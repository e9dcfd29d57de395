#include "platform/process.h"

#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace avto {

namespace {

std::string host_name() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::string user_name() {
  if (const passwd* pw = getpwuid(geteuid())) return pw->pw_name;
  return std::to_string(geteuid());
}

// When the system started, from /proc/stat.
std::optional<std::int64_t> boot_time() {
  std::ifstream in("/proc/stat");
  for (std::string key; in >> key;) {
    if (key == "btime") {
      std::int64_t seconds = 0;
      if (in >> seconds) return seconds;
      return std::nullopt;
    }
    in.ignore(1 << 20, '\n');
  }
  return std::nullopt;
}

// When process `pid` started, from /proc/<pid>/stat (field 22, in clock
// ticks since the system started); none when it cannot be read.
std::optional<std::int64_t> start_time_of(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return std::nullopt;
  // The command name in parentheses may hold blanks: fields count from its end.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  for (int i = 3; i < 22 && fields >> field; ++i) {
  }
  long long ticks = 0;
  const std::optional<std::int64_t> boot = boot_time();
  const long per_second = sysconf(_SC_CLK_TCK);
  if (!(fields >> ticks) || !boot || per_second <= 0) return std::nullopt;
  return *boot + ticks / per_second;
}

}  // namespace

ProcessIdentity ProcessIdentity::of_this_process() {
  const long pid = getpid();
  return {pid, host_name(), user_name(), start_time_of(pid).value_or(std::time(nullptr))};
}

bool ProcessIdentity::still_runs() const {
  if (host != host_name()) return true;
  if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)) return false;
  // The id may have been given to a later process.
  const std::optional<std::int64_t> started = start_time_of(pid);
  return !started || *started <= start_time + 1;
}

}  // namespace avto
