/*
 * Makes file names comparable and takes snapshots of files through stat.
 */
#include "platform/file_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <system_error>

namespace avto {

std::string absolute_name(const std::string& name) {
  if (name.starts_with('/')) return name;
  char cwd[PATH_MAX];
  // If the working directory cannot be told, the name stays relative.
  if (getcwd(cwd, sizeof cwd) == nullptr) return name;
  return std::string(cwd) + "/" + name;
}

std::string canonical_name(const std::string& name) {
  const std::filesystem::path absolute(absolute_name(name));
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, error);
  // On failure only the spelling is tidied, with symbolic links left unresolved.
  return (error ? absolute.lexically_normal() : canonical).string();
}

bool one_file(const std::string& a, const std::string& b) {
  // Names are compared too because same_file() is false for files that do not exist yet.
  return canonical_name(a) == canonical_name(b) ||
         FileIdentity::of(a).same_file(FileIdentity::of(b));
}

FileIdentity FileIdentity::of(const std::string& name) {
  FileIdentity id;
  id.path = absolute_name(name);
  struct stat st;
  // Any stat failure, not just a missing file, leaves exists false and only the path filled in.
  if (::stat(id.path.c_str(), &st) != 0) return id;
  id.exists = true;
  id.size = st.st_size;
  // Widened before multiplying; 2 s and 5 ns give 2000000005.
  id.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  id.inode = st.st_ino;
  id.device = st.st_dev;
  return id;
}

}  // namespace avto
