/*
 * Collects the process id, host, user and current time that name this process.
 */
#include "platform/process.h"

#include <pwd.h>
#include <unistd.h>

#include <ctime>
#include <string>

namespace avto {

namespace {

std::string host_name() {
  char name[256] = {};
  // One byte is held back so that the name stays zero-terminated even when cut.
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::string user_name() {
  if (const passwd* pw = getpwuid(geteuid())) return pw->pw_name;
  return std::to_string(geteuid());
}

}  // namespace

ProcessIdentity ProcessIdentity::of_this_process() {
  return {getpid(), host_name(), user_name(), std::time(nullptr)};
}

}  // namespace avto
