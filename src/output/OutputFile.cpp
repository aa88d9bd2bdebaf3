/*
 * Writes output files under temporary names and renames each one into place when it is finished.
 * TOutputDir opens and checks the folder, and Create copies its descriptor number into a
 * TOutputFile, which uses it for every later unlink and rename, so the folder object must outlive
 * the file object. The order is Open, Create, any writes, then Commit; Discard handles an
 * abandoned file. TempName is non-empty while a temporary file may still need removing, and FileFd
 * is non-negative while it is open.
 */
#include "OutputFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace kvvn::output {

namespace {

constexpr int kCreateAttempts = 16;

std::string Cause(int Errno) { return std::strerror(Errno); }

std::string Join(const std::string& Dir, const std::string& Name) {
  if (Dir.empty() || Dir == ".") return Name;
  return Dir.back() == '/' ? Dir + Name : Dir + "/" + Name;
}

// Sixteen hex digits for a temporary name; the name only has to be new,
// which O_EXCL checks, so a weak source is no risk.
std::string RandomHex() {
  uint64_t bits = 0;
  // GRND_NONBLOCK makes this fail rather than wait when the kernel's pool is not ready. The
  // fallback then combines the process id with a counter times an odd constant, which gives
  // different bits on successive calls.
  if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    static uint64_t counter = 0;
    bits = (static_cast<uint64_t>(getpid()) << 32) ^ (++counter * 0x9E3779B97F4A7C15ull);
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(bits));
  return hex;
}

// Makes Path's missing folders, each with mode 0755 (never more than the
// umask allows). Errors show up when Path is opened.
void MakeFolders(const std::string& Path) {
  // The search starts at 1 so that a leading slash is not taken for a folder. "/a/b" makes "/a",
  // then "/a/b" in the last round, where slash is npos and substr returns the whole path. Folders
  // that exist already just make mkdir fail.
  for (std::size_t slash = Path.find('/', 1); ; slash = Path.find('/', slash + 1)) {
    const std::string prefix = Path.substr(0, slash);
    if (!prefix.empty()) mkdir(prefix.c_str(), 0755);
    if (slash == std::string::npos) break;
  }
}

}  // namespace

void SplitPath(const std::string& File, std::string& Dir, std::string& Name) {
  const std::size_t slash = File.rfind('/');
  if (slash == std::string::npos) {
    Dir = ".";
    Name = File;
  } else {
    // "/x" splits into "/" and "x", "a/b/c" into "a/b" and "c"; a trailing slash leaves Name
    // empty.
    Dir = slash == 0 ? "/" : File.substr(0, slash);
    Name = File.substr(slash + 1);
  }
}

TOutputDir::~TOutputDir() {
  if (DirFd >= 0) close(DirFd);
}

void TOutputDir::Open(const std::string& Path, bool Create) {
  // DirFd stays -1 until every check has passed, so a throw leaves no folder open.
  if (DirFd >= 0) close(DirFd);
  DirFd = -1;
  DirPath = Path;
  if (Create) MakeFolders(Path);
  const int fd = open(Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    throw TPlaceError(err == ENOTDIR ? "\"" + Path + "\" is not a folder"
                                     : "cannot open the folder \"" + Path + "\": " + Cause(err));
  }
  struct stat st {};
  // Checking the descriptor rather than the path ties the result to the very folder that openat
  // will use, even if the path is renamed meanwhile.
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    close(fd);
    throw TPlaceError("cannot check the folder \"" + Path + "\": " + Cause(err));
  }
  if (st.st_uid != geteuid()) {
    close(fd);
    throw TPlaceError("refusing the folder \"" + Path + "\": it belongs to user " + std::to_string(st.st_uid) +
                      ", not to you (another user could replace its files)");
  }
  if (st.st_mode & (S_IWGRP | S_IWOTH)) {
    close(fd);
    throw TPlaceError("refusing the folder \"" + Path + "\": other users can write to it (use a folder of your own)");
  }
  DirFd = fd;
}

std::string TOutputDir::PathOf(const std::string& Name) const { return Join(DirPath, Name); }

void TOutputDir::CheckTarget(const std::string& Name) const {
  struct stat st {};
  // The link itself is examined, not its target, because the later rename replaces the link.
  if (fstatat(DirFd, Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return;
    throw TPlaceError("cannot check \"" + PathOf(Name) + "\": " + Cause(errno));
  }
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    throw TPlaceError("\"" + PathOf(Name) + "\" exists and is not a regular file");
  }
}

void TOutputFile::Create(const TOutputDir& Dir, const std::string& FinalName) {
  // Must come before DirFd changes: a leftover temporary file has to be unlinked in its own
  // folder.
  Discard();
  DirFd = Dir.Fd();
  DirPath = Dir.Path();
  Name = FinalName;
  Final = Dir.PathOf(FinalName);
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    TempName = "." + FinalName + "." + RandomHex();
    FileFd = openat(DirFd, TempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (FileFd >= 0) return;
    // Only a name clash is worth another random name; other errors would just repeat.
    if (errno != EEXIST) break;
  }
  const int err = errno;
  // Otherwise Discard could unlink a file that this object did not create.
  TempName.clear();
  throw TPlaceError("cannot create a file in \"" + DirPath + "\" for \"" + Final + "\": " + Cause(err));
}

std::string TOutputFile::TempPath() const { return Join(DirPath, TempName); }

std::string TOutputFile::WriteError(int Errno) const { return "cannot write \"" + Final + "\": " + Cause(Errno); }

void TOutputFile::Write(const void* Data, std::size_t Size) {
  const auto* bytes = static_cast<const uint8_t*>(Data);
  // write may take fewer bytes than asked, so the loop advances by n; an interrupted call is
  // repeated from the same place.
  while (Size > 0) {
    const ssize_t n = write(FileFd, bytes, Size);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(WriteError(errno));
    }
    bytes += n;
    Size -= static_cast<std::size_t>(n);
  }
}

void TOutputFile::WriteAt(const void* Data, std::size_t Size, long long Offset) {
  const auto* bytes = static_cast<const uint8_t*>(Data);
  while (Size > 0) {
    // pwrite leaves the file position alone, so a following Write continues where the last one
    // ended.
    const ssize_t n = pwrite(FileFd, bytes, Size, static_cast<off_t>(Offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(WriteError(errno));
    }
    bytes += n;
    Offset += n;
    Size -= static_cast<std::size_t>(n);
  }
}

void TOutputFile::Commit() {
  const int fd = FileFd;
  // Cleared before close so that Discard cannot close the number again after it has been reused.
  // Linux frees the descriptor even on EINTR, which is why that case carries on to the rename.
  FileFd = -1;
  // close reports the delayed write errors of some file systems (NFS).
  if (close(fd) != 0 && errno != EINTR) {
    const int err = errno;
    unlinkat(DirFd, TempName.c_str(), 0);
    TempName.clear();
    throw std::runtime_error(WriteError(err));
  }
  // Both names are in the same folder, so the rename swaps the file in atomically.
  if (renameat(DirFd, TempName.c_str(), DirFd, Name.c_str()) != 0) {
    const int err = errno;
    unlinkat(DirFd, TempName.c_str(), 0);
    TempName.clear();
    throw std::runtime_error("cannot rename the finished file to \"" + Final + "\": " + Cause(err));
  }
  TempName.clear();
}

void TOutputFile::Discard() {
  if (FileFd >= 0) close(FileFd);
  FileFd = -1;
  if (!TempName.empty()) unlinkat(DirFd, TempName.c_str(), 0);
  TempName.clear();
}

}  // namespace kvvn::output
