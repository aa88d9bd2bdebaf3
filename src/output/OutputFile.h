// Where the capture tool writes: a folder of the user's own, and files made
// in it that appear under their final names only once they are complete.
//
// The folder is opened once and checked (a directory owned by the effective
// user that neither its group nor others can write, so no other user can
// plant or swap names in it); every file is then made relative to that
// descriptor under a fresh temporary name ".<name>.<hex>" with
// O_CREAT|O_EXCL|O_NOFOLLOW, written, and renamed over the final name. A
// failed or interrupted run therefore leaves an earlier good file as it was
// and nothing half-written under a final name. POSIX and Linux calls only.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace kvvn::output {

// A problem with where the output goes, found before anything is written.
struct TPlaceError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class TOutputDir {
 public:
  TOutputDir() = default;
  ~TOutputDir();
  TOutputDir(const TOutputDir&) = delete;
  TOutputDir& operator=(const TOutputDir&) = delete;

  // Opens Path, first making it and any missing parents (mode 0755) when
  // Create, and checks it as above. Throws TPlaceError with one line naming
  // Path and the cause.
  void Open(const std::string& Path, bool Create);
  int Fd() const { return DirFd; }
  const std::string& Path() const { return DirPath; }
  // Path of Name in this folder, for messages.
  std::string PathOf(const std::string& Name) const;
  // Throws TPlaceError when Name exists and is neither a regular file nor a
  // symbolic link (a folder, a FIFO, a device): renaming over it would
  // destroy it or fail.
  void CheckTarget(const std::string& Name) const;

 private:
  int DirFd = -1;
  std::string DirPath;
};

// The user's folder part of File ("." when it has none) and the name in it.
void SplitPath(const std::string& File, std::string& Dir, std::string& Name);

class TOutputFile {
 public:
  TOutputFile() = default;
  // An uncommitted file is removed.
  ~TOutputFile() { Discard(); }
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  // Makes a fresh temporary file in Dir that Commit turns into Name. Throws
  // TPlaceError naming the file and the cause.
  void Create(const TOutputDir& Dir, const std::string& Name);
  int Fd() const { return FileFd; }
  bool IsOpen() const { return FileFd >= 0; }
  // The final path, for messages; the temporary file's path (for a library
  // that reads back what it wrote).
  const std::string& FinalPath() const { return Final; }
  std::string TempPath() const;

  // Writes all of Data. Throws std::runtime_error naming the final path and
  // the cause (errno).
  void Write(const void* Data, std::size_t Size);
  // Writes at byte Offset (for a header written last).
  void WriteAt(const void* Data, std::size_t Size, long long Offset);
  // Closes the file and renames it over Name. Throws std::runtime_error
  // naming the final path and the cause; the temporary file is then gone.
  void Commit();
  // Closes and removes the temporary file, if any.
  void Discard();
  // A line for a failed write: "cannot write PATH: CAUSE".
  std::string WriteError(int Errno) const;

 private:
  int DirFd = -1;  // not owned
  int FileFd = -1;
  std::string DirPath, Name, TempName, Final;
};

}  // namespace kvvn::output
