// The intro's private temporary folder, where start-up writes the player
// library and the tune and loads them from.
//
// The folder is resolved, created and checked once, at start-up, and then
// held open: every later step works relative to the descriptor (openat,
// renameat, unlinkat), so swapping the folder's name for another folder
// after the check changes nothing for us. Which folder:
//   1. $XDG_RUNTIME_DIR/kvvn, when XDG_RUNTIME_DIR is an absolute path to a
//      folder of ours with mode 0700 (as its own convention requires);
//   2. else ${TMPDIR:-/tmp}/kvvn-<uid>;
//   3. else, when that name is taken by someone else or is not a private
//      folder of ours, a fresh folder ${TMPDIR:-/tmp}/kvvn-<uid>-XXXXXX.
// A folder is accepted only when it is a directory (not a symbolic link),
// owned by the effective user and writable by nobody else. Temporary files
// of ours (TempFileName) left there by a run that died or failed before its
// rename, and older than kStaleTempFileSeconds, are removed when the folder
// is opened: no running instance holds one that long.
// POSIX and Linux calls only; used by Music.cpp on the main thread.
#pragma once

#include <string>

namespace kvvn::music {

constexpr long kStaleTempFileSeconds = 600;

class TTempDir {
 public:
  TTempDir() = default;
  ~TTempDir() { Close(); }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  // Resolves, creates (mode 0700) and checks the folder as above and holds
  // it open. False with a one-line reason naming the real cause when no
  // private folder can be had.
  bool Open(std::string& Error);
  void Close();

  int Fd() const { return DirFd; }
  // The folder's path, for messages only; ends without "/".
  const std::string& Path() const { return DirPath; }

 private:
  int DirFd = -1;
  std::string DirPath;
};

// The name a file called Name is written under before it is renamed into
// place: ".<Name>.<16 random hex digits>".
std::string TempFileName(const std::string& Name);

// Empty when Fd is a directory owned by the effective user that neither its
// group nor others can write; otherwise the reason, one line naming Path.
std::string CheckPrivateDir(int Fd, const std::string& Path);

// The path of the folder the last TTempDir::Open chose, ending in "/";
// empty before that.
std::string GetTempDir();

// Dir and Name joined by exactly one "/", whatever Dir ends with.
std::string JoinPath(const std::string& Dir, const std::string& Name);

}  // namespace kvvn::music
