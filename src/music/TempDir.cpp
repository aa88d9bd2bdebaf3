#include "TempDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kvvn::music {

namespace {

std::string StripSlashes(std::string Path) {
  while (Path.size() > 1 && Path.back() == '/') Path.pop_back();
  return Path;
}

// XDG_RUNTIME_DIR counts when it is an absolute path to a directory we can
// create entries in.
bool UsableRuntimeDir(const char* Dir) {
  struct stat St {};
  return Dir && Dir[0] == '/' && stat(Dir, &St) == 0 && S_ISDIR(St.st_mode) && access(Dir, W_OK | X_OK) == 0;
}

}  // namespace

std::string GetTempDir() {
  std::string Dir;
  const char* Runtime = std::getenv("XDG_RUNTIME_DIR");
  if (UsableRuntimeDir(Runtime)) {
    Dir = StripSlashes(Runtime) + "/kvvn";
  } else {
    const char* Tmp = std::getenv("TMPDIR");
    const std::string Base = (Tmp && Tmp[0] != '\0') ? StripSlashes(Tmp) : "/tmp";
    Dir = (Base == "/" ? "" : Base) + "/kvvn-" + std::to_string(geteuid());
  }
  mkdir(Dir.c_str(), 0700);  // an existing folder is judged by CheckPrivateDir
  return Dir + "/";
}

std::string CheckPrivateDir(const std::string& Dir) {
  const std::string Path = StripSlashes(Dir);
  struct stat St {};
  if (Path.empty() || lstat(Path.c_str(), &St) != 0) {
    return "temporary folder \"" + Dir + "\" is not usable: " + std::strerror(errno ? errno : ENOENT);
  }
  if (S_ISLNK(St.st_mode)) return "temporary folder \"" + Dir + "\" is a symbolic link";
  if (!S_ISDIR(St.st_mode)) return "temporary folder \"" + Dir + "\" is not a directory";
  if (St.st_uid != geteuid()) {
    return "temporary folder \"" + Dir + "\" belongs to user " + std::to_string(St.st_uid) + ", not to us";
  }
  if (St.st_mode & (S_IWGRP | S_IWOTH)) {
    return "temporary folder \"" + Dir + "\" is writable by other users";
  }
  return {};
}

}  // namespace kvvn::music
