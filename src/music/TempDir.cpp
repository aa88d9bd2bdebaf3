#include "TempDir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace kvvn::music {

namespace {

constexpr int kFreshDirAttempts = 16;
constexpr int kDirOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::string LastTempDir;

std::string StripSlashes(std::string Path) {
  while (Path.size() > 1 && Path.back() == '/') Path.pop_back();
  return Path;
}

// Six random letters and digits for a fresh folder's name.
std::string RandomSuffix() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6] = {};
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // No entropy source: the name only has to be new, which mkdirat checks.
    static unsigned counter = 0;
    const auto mix = static_cast<unsigned>(getpid()) * 2654435761u + ++counter * 40503u;
    for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(mix >> (i * 5));
  }
  std::string suffix;
  for (const unsigned char b : bytes) suffix += kAlphabet[b % (sizeof kAlphabet - 1)];
  return suffix;
}

// Opens Name under BaseFd as a private folder, creating it first when
// Create. Returns the descriptor, or -1 with Error set.
int OpenPrivateSubdir(int BaseFd, const std::string& BasePath, const std::string& Name, bool Create,
                      std::string& Error) {
  const std::string path = JoinPath(BasePath, Name);
  if (Create && mkdirat(BaseFd, Name.c_str(), 0700) != 0 && errno != EEXIST) {
    Error = "cannot create the temporary folder \"" + path + "\": " + std::strerror(errno);
    return -1;
  }
  const int fd = openat(BaseFd, Name.c_str(), kDirOpenFlags);
  if (fd < 0) {
    const int err = errno;
    Error = err == ELOOP     ? "temporary folder \"" + path + "\" is a symbolic link"
            : err == ENOTDIR ? "temporary folder \"" + path + "\" is not a directory"
                             : "cannot open the temporary folder \"" + path + "\": " + std::strerror(err);
    return -1;
  }
  if (std::string why = CheckPrivateDir(fd, path); !why.empty()) {
    close(fd);
    Error = why;
    return -1;
  }
  return fd;
}

bool IsTempFileName(const char* Name) {
  const std::size_t length = std::strlen(Name);
  constexpr std::size_t kHexDigits = 16;
  // ".", at least one character, ".", the digits.
  if (length < kHexDigits + 3 || Name[0] != '.' || Name[length - kHexDigits - 1] != '.') return false;
  for (std::size_t i = length - kHexDigits; i < length; ++i) {
    const char c = Name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Removes our temporary files older than kStaleTempFileSeconds: left by a
// run that died (or was killed) between writing a file and renaming it.
void RemoveStaleTempFiles(int DirFd) {
  const int listFd = openat(DirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return;
  DIR* dir = fdopendir(listFd);
  if (dir == nullptr) {
    close(listFd);
    return;
  }
  const time_t now = time(nullptr);
  while (const dirent* entry = readdir(dir)) {
    if (!IsTempFileName(entry->d_name)) continue;
    struct stat st {};
    if (fstatat(DirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != geteuid() || now - st.st_mtime < kStaleTempFileSeconds) {
      continue;
    }
    unlinkat(DirFd, entry->d_name, 0);
  }
  closedir(dir);
}

}  // namespace

std::string TempFileName(const std::string& Name) {
  uint64_t bits = 0;
  if (getrandom(&bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits)) bits = static_cast<uint64_t>(getpid());
  char text[32];
  std::snprintf(text, sizeof text, ".%016llx", static_cast<unsigned long long>(bits));
  return "." + Name + text;
}

std::string JoinPath(const std::string& Dir, const std::string& Name) {
  std::string path = Dir;
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path + "/" + Name;
}

std::string CheckPrivateDir(int Fd, const std::string& Path) {
  struct stat st {};
  if (fstat(Fd, &st) != 0) return "temporary folder \"" + Path + "\" is not usable: " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return "temporary folder \"" + Path + "\" is not a directory";
  if (st.st_uid != geteuid()) {
    return "temporary folder \"" + Path + "\" belongs to user " + std::to_string(st.st_uid) + ", not to us";
  }
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return "temporary folder \"" + Path + "\" is writable by other users";
  return {};
}

bool TTempDir::Open(std::string& Error) {
  Close();
  // 1. The user's runtime folder, when it really is theirs alone.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    const int runtimeFd = open(runtime, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (runtimeFd >= 0 && fstat(runtimeFd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 07777) == 0700) {
      const std::string base = StripSlashes(runtime);
      std::string ignored;
      DirFd = OpenPrivateSubdir(runtimeFd, base, "kvvn", true, ignored);
      if (DirFd >= 0) DirPath = JoinPath(base, "kvvn");
    }
    if (runtimeFd >= 0) close(runtimeFd);
    if (DirFd >= 0) {
      LastTempDir = DirPath + "/";
      RemoveStaleTempFiles(DirFd);
      return true;
    }
  }

  // 2. ${TMPDIR:-/tmp}/kvvn-<uid>.
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = StripSlashes(tmp && tmp[0] != '\0' ? tmp : "/tmp");
  const int baseFd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (baseFd < 0) {
    Error = "cannot open the temporary folder \"" + base + "\": " + std::strerror(errno);
    return false;
  }
  const std::string name = "kvvn-" + std::to_string(geteuid());
  std::string why;
  DirFd = OpenPrivateSubdir(baseFd, base, name, true, why);
  if (DirFd >= 0) DirPath = JoinPath(base, name);

  // 3. A fresh folder of our own: the usual name is someone else's, or is
  // not a private folder. Its owner may have cost us that name, no more.
  for (int attempt = 0; DirFd < 0 && attempt < kFreshDirAttempts; ++attempt) {
    const std::string fresh = name + "-" + RandomSuffix();
    if (mkdirat(baseFd, fresh.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      // The real cause (a read-only or full file system, no permission),
      // not whatever the usual name's check said.
      why = "cannot create a temporary folder in \"" + base + "\": " + std::strerror(errno);
      break;
    }
    std::string freshWhy;
    DirFd = OpenPrivateSubdir(baseFd, base, fresh, false, freshWhy);
    if (DirFd >= 0) DirPath = JoinPath(base, fresh);
  }
  close(baseFd);
  if (DirFd < 0) {
    Error = why;
    return false;
  }
  LastTempDir = DirPath + "/";
  RemoveStaleTempFiles(DirFd);
  return true;
}

void TTempDir::Close() {
  if (DirFd >= 0) close(DirFd);
  DirFd = -1;
  DirPath.clear();
}

std::string GetTempDir() { return LastTempDir; }

}  // namespace kvvn::music
