// Music start-up and shutdown against the fake player libraries
// (FakeBassmod.cpp): the calls made and their order, silence where the
// library can't play, files that cannot be written (nothing is loaded then),
// full and read-only file systems, the choice and checks of the private
// temporary folder, and the library loader itself.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BASSMOD_Dynamic.h"
#include "Music.h"
#include "MusicAhead.h"
#include "Resources.h"
#include "TempDir.h"

namespace kvvn::music {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadBytes(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const std::string& Path, const std::string& Text) { std::ofstream(Path) << Text; }

std::vector<uint8_t> Bytes(std::span<const uint8_t> Span) { return {Span.begin(), Span.end()}; }

// True when Text is Prefix, then Count characters of Allowed, then Suffix
// (Count 0: one or more).
bool Matches(const std::string& Text, const std::string& Prefix, const std::string& Allowed, std::size_t Count,
             const std::string& Suffix) {
  if (Text.size() < Prefix.size() + Suffix.size() + std::max<std::size_t>(Count, 1)) return false;
  if (Text.compare(0, Prefix.size(), Prefix) != 0) return false;
  if (Text.compare(Text.size() - Suffix.size(), Suffix.size(), Suffix) != 0) return false;
  const std::string middle = Text.substr(Prefix.size(), Text.size() - Prefix.size() - Suffix.size());
  return (Count == 0 || middle.size() == Count) && middle.find_first_not_of(Allowed) == std::string::npos;
}

std::vector<std::string> Entries(const std::string& Dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(Dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A tmpfs of the given options mounted on a fresh folder, as root only.
class TTmpfs {
 public:
  TTmpfs(const std::string& Where, const char* Options) : Path(Where) {
    fs::create_directories(Path);
    Mounted = mount("tmpfs", Path.c_str(), "tmpfs", 0, Options) == 0;
  }
  ~TTmpfs() {
    if (Mounted) umount2(Path.c_str(), MNT_DETACH);
  }
  bool Remount(unsigned long Flags, const char* Options) {
    return mount("tmpfs", Path.c_str(), "tmpfs", MS_REMOUNT | Flags, Options) == 0;
  }
  std::string Path;
  bool Mounted = false;
};

class MusicStartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kvvn-music-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    Root = pattern;
    Xdg = Root + "/xdg";
    ASSERT_EQ(mkdir(Xdg.c_str(), 0700), 0);
    Dir = Xdg + "/kvvn/";
    LogPath = Root + "/calls.log";
    setenv("XDG_RUNTIME_DIR", Xdg.c_str(), 1);
    unsetenv("TMPDIR");
    setenv("KVVN_FAKE_BASSMOD_LOG", LogPath.c_str(), 1);
    unsetenv("KVVN_FAKE_BASSMOD_INIT_FAILS");
    Library = Bytes(resources::FindResource("DLL", "BASSMOD"));
  }
  void TearDown() override {
    MusicShutdown();
    unsetenv("KVVN_FAKE_BASSMOD_INIT_FAILS");
    unsetenv("TMPDIR");
    fs::remove_all(Root);
  }

  void Start() { MusicStartup(Library, Tune); }
  // A fresh start: nothing loaded, no folder, no log; the fake library's
  // Init failing when FailingEnv is named, and a directory standing in for
  // the file Blocked, which then cannot be written.
  void Arrange(const char* FailingEnv, const char* Blocked) {
    MusicShutdown();
    fs::remove_all(Dir);
    fs::remove(LogPath);
    if (FailingEnv) setenv(FailingEnv, "1", 1);
    if (Blocked) {
      ASSERT_TRUE(fs::create_directories(Dir + Blocked));
    }
  }

  std::vector<std::string> Calls() const {
    std::vector<std::string> lines;
    std::ifstream in(LogPath);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The calls of a good start. The tune is loaded through the descriptor of
  // the file start-up wrote, so MusicLoad names /proc/self/fd/N.
  void ExpectStartCalls(const std::vector<std::string>& Calls, const std::vector<std::string>& Before = {
                                                                  "GetVersion", "Init(-1,44100,0)", "MusicFree"}) {
    ASSERT_EQ(Calls.size(), Before.size() + 2) << ::testing::PrintToString(Calls);
    EXPECT_EQ(std::vector<std::string>(Calls.begin(), Calls.begin() + static_cast<long>(Before.size())), Before);
    EXPECT_TRUE(Matches(Calls[Before.size()], "MusicLoad(0,/proc/self/fd/", "0123456789", 0, ",0,0,0x105)"))
        << Calls[Before.size()];
    EXPECT_EQ(Calls.back(), "MusicPlay");
  }

  std::string Root, Xdg, Dir, LogPath;
  std::vector<uint8_t> Library;
  std::vector<uint8_t> Tune = Bytes(resources::FindResource("TUNE", "MOD"));
};

TEST_F(MusicStartupTest, WritesBothFilesLoadsTheLibraryAndStartsTheTuneThenReleasesIt) {
  Start();
  EXPECT_EQ(DllPath, Dir + "bassmod.dll");
  EXPECT_EQ(TunePath, Dir + "velmorath");
  EXPECT_EQ(GetTempDir(), Dir);
  EXPECT_EQ(ReadBytes(DllPath), Library);
  EXPECT_EQ(ReadBytes(TunePath), Tune);
  EXPECT_EQ(Entries(Dir), (std::vector<std::string>{"bassmod.dll", "velmorath"})) << "no temporary files left";
  ExpectStartCalls(Calls());
  EXPECT_NE(BASSMOD_Handle, nullptr);

  MusicShutdown();
  std::vector<std::string> calls = Calls();
  ASSERT_GE(calls.size(), 2u);
  // The tune is released, then the output is closed before the library is unloaded.
  EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
            (std::vector<std::string>{"MusicFree", "Free"}));
  calls.resize(calls.size() - 2);
  ExpectStartCalls(calls);
  EXPECT_EQ(BASSMOD_Handle, nullptr);
  EXPECT_EQ(BASSMOD_MusicPlay, nullptr);
  const std::size_t count = Calls().size();
  MusicShutdown();  // twice is harmless
  EXPECT_EQ(Calls().size(), count);
  EXPECT_TRUE(fs::exists(DllPath) && fs::exists(TunePath)) << "the files stay";
}

TEST_F(MusicStartupTest, StaysSilentWithOneLineWhenTheLibraryCannotPlay) {
  struct TCase {
    const char* Name;
    const char* LibraryPath;
    const char* FailingEnv;
    std::vector<std::string> Before;  // calls before MusicLoad; empty: no load
    std::string Says;
    bool Discarded = false;  // unloaded after these calls, without a load
  };
  const TCase cases[] = {
      // Nothing more of a library of another version is called, at start-up
      // or at shutdown.
      {"other version", FAKE_BASSMOD_V6_PATH, nullptr, {"GetVersion"}, "player library version 6.0, expected 7.0",
       true},
      {"no sound card", FAKE_BASSMOD_PATH, "KVVN_FAKE_BASSMOD_INIT_FAILS",
       {"GetVersion", "Init(-1,44100,0)", "Free", "MusicFree"}, "cannot open the default audio output (no such device)"},
      {"missing entry point", FAKE_BASSMOD_MISSING_PATH, nullptr, {}, "lacks the entry point BASSMOD_MusicRemoveSync"},
      // The load's own error, not the one MusicPlay leaves behind ("no tune").
      {"tune that does not load", FAKE_BASSMOD_PATH, "KVVN_FAKE_BASSMOD_LOAD_FAILS",
       {"GetVersion", "Init(-1,44100,0)", "MusicFree"}, "velmorath (not a module)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove(LogPath);
    if (c.FailingEnv) setenv(c.FailingEnv, "1", 1);
    Library = ReadBytes(c.LibraryPath);
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(Start());
    const std::string err = testing::internal::GetCapturedStderr();
    if (c.Before.empty() || c.Discarded) {
      EXPECT_EQ(Calls(), c.Before);
    } else {
      ExpectStartCalls(Calls(), c.Before);
    }
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.rfind("kvvn: no sound: ", 0), 0u) << err;
    EXPECT_NE(err.find(c.Says), std::string::npos) << err;
    EXPECT_EQ(BASSMOD_Handle != nullptr, !c.Before.empty() && !c.Discarded);
    const std::size_t started = Calls().size();
    MusicShutdown();
    if (c.Discarded) {
      EXPECT_EQ(Calls().size(), started) << "shutdown called the discarded library";
    }
    if (c.FailingEnv) unsetenv(c.FailingEnv);
  }
}

// Start-up in two halves, as the intro runs it (the first beside the
// display's start): Prepare prints, raises and plays nothing, and says once
// when the output is settled, before the tune is loaded; Start then gives the
// held line or error and plays.
TEST_F(MusicStartupTest, PrepareHoldsItsLineAndErrorForStartAndSettlesTheOutputBeforeTheLoad) {
  struct TCase {
    const char* Name;
    const char* FailingEnv;
    const char* Blocked;                     // a file that cannot be written
    std::vector<std::string> AtSettle;       // the calls made when the output is settled
    std::string Says;                        // Start's line, or "" for none
    bool Raises = false;
  };
  const TCase cases[] = {
      {"good start", nullptr, nullptr, {"GetVersion", "Init(-1,44100,0)"}, ""},
      {"no sound card", "KVVN_FAKE_BASSMOD_INIT_FAILS", nullptr, {"GetVersion", "Init(-1,44100,0)", "Free"},
       "kvvn: no sound: cannot open the default audio output (no such device)\n"},
      {"tune cannot be written", nullptr, "velmorath", {}, "", true},
  };
  Library = ReadBytes(FAKE_BASSMOD_PATH);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_NO_FATAL_FAILURE(Arrange(c.FailingEnv, c.Blocked));
    TMusicStart start;
    int settled = 0;
    std::vector<std::string> atSettle;
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(start.Prepare(Library, Tune, [&] {
      ++settled;
      atSettle = Calls();
    }));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(settled, 1);
    EXPECT_EQ(atSettle, c.AtSettle);
    const std::vector<std::string> prepared = Calls();
    EXPECT_EQ(std::count(prepared.begin(), prepared.end(), "MusicPlay"), 0) << "played before Start";

    testing::internal::CaptureStderr();
    if (c.Raises) {
      EXPECT_THROW(start.Start(), EFCreateError);
    } else {
      EXPECT_NO_THROW(start.Start());
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.Says);
    if (!c.Raises) {
      EXPECT_EQ(Calls().back(), "MusicPlay");
    }
    if (c.FailingEnv) unsetenv(c.FailingEnv);
  }
}

// The same two halves on the intro's own thread (shell::TMusicAhead). Once
// the output is open and nothing has failed, step 1 may leave the tune's
// start (Defer) until just before the window shows, so the rest of the
// set-up runs beside the load: nothing plays until Finish. An error met
// before the output settled is raised at step 1 itself, as before.
TEST_F(MusicStartupTest, AStartLeftForTheWindowPlaysOnlyAtFinishAndAnEarlyErrorIsNotLeft) {
  struct TCase {
    const char* Name;
    const char* FailingEnv;
    const char* Blocked;
    bool Defers;
    std::string Says;
  };
  const TCase cases[] = {
      {"good start", nullptr, nullptr, true, ""},
      {"no sound card", "KVVN_FAKE_BASSMOD_INIT_FAILS", nullptr, true,
       "kvvn: no sound: cannot open the default audio output (no such device)\n"},
      {"tune cannot be written", nullptr, "velmorath", false, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_NO_FATAL_FAILURE(Arrange(c.FailingEnv, c.Blocked));
    shell::TMusicAhead ahead;
    ahead.Begin();
    ASSERT_TRUE(ahead.Begun());
    ahead.WaitOutputSettled();
    EXPECT_EQ(ahead.Defer(), c.Defers);
    EXPECT_EQ(ahead.Deferred(), c.Defers);
    testing::internal::CaptureStderr();
    if (c.Defers) {
      ahead.Join();  // the load is over; still nothing plays
      const std::vector<std::string> loaded = Calls();
      EXPECT_EQ(std::count(loaded.begin(), loaded.end(), "MusicPlay"), 0) << "played before Finish";
      EXPECT_NO_THROW(ahead.Finish());
      if (c.FailingEnv == nullptr) ExpectStartCalls(Calls());
    } else {
      EXPECT_THROW(ahead.Finish(), EFCreateError);
      EXPECT_TRUE(Calls().empty());
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.Says);
    EXPECT_FALSE(ahead.Begun());
    EXPECT_FALSE(ahead.Deferred());
    if (c.FailingEnv) unsetenv(c.FailingEnv);
  }
}

TEST_F(MusicStartupTest, ReplacesReadOnlyLeftoversAndLeavesAMappedOldCopyIntact) {
  ASSERT_EQ(mkdir(Dir.c_str(), 0700), 0);
  for (const char* name : {"bassmod.dll", "velmorath"}) {
    WriteText(Dir + name, "left over from an earlier run");
    ASSERT_EQ(chmod((Dir + name).c_str(), 0444), 0);
  }
  // Another instance still holds the old library: it keeps its bytes.
  const int old = open((Dir + "bassmod.dll").c_str(), O_RDONLY);
  ASSERT_GE(old, 0);
  Start();
  EXPECT_EQ(ReadBytes(Dir + "bassmod.dll"), Library);
  EXPECT_EQ(ReadBytes(Dir + "velmorath"), Tune);
  ExpectStartCalls(Calls());
  char held[64] = {};
  EXPECT_EQ(pread(old, held, sizeof held, 0), 29);
  EXPECT_STREQ(held, "left over from an earlier run") << "the old file was rewritten in place";
  close(old);
}

// Directories stand in for files that cannot be written (as root, permission
// bits would not stop us). Whichever write fails, nothing is loaded: not the
// library just written, nor one left from an earlier run.
TEST_F(MusicStartupTest, AFileThatCannotBeWrittenLoadsNothingAndRaises) {
  for (const char* blocked : {"bassmod.dll", "velmorath"}) {
    SCOPED_TRACE(blocked);
    fs::remove_all(Dir);
    fs::remove(LogPath);
    ASSERT_EQ(mkdir(Dir.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((Dir + blocked).c_str(), 0700), 0);
    ASSERT_EQ(mkdir((Dir + blocked + "/keep").c_str(), 0700), 0);
    testing::internal::CaptureStderr();
    try {
      Start();
      ADD_FAILURE() << "no error";
    } catch (const EFCreateError& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + Dir + blocked + "\". Is a directory");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the error itself is the one report";
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(BASSMOD_Handle, nullptr);
    for (const std::string& name : Entries(Dir)) EXPECT_NE(name[0], '.') << "temporary file left: " << name;
  }
}

TEST_F(MusicStartupTest, AFullFileSystemLoadsNothingAndSaysSo) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  unsetenv("XDG_RUNTIME_DIR");
  TTmpfs small(Root + "/small", "size=64k,mode=0755");
  ASSERT_TRUE(small.Mounted) << "cannot mount a tmpfs";
  setenv("TMPDIR", small.Path.c_str(), 1);
  const std::string dir = small.Path + "/kvvn-0/";
  // The fake library fits in 64 KiB, the tune does not; then a library that
  // does not fit either. (The intro's own case, a 24 KiB file system, is in
  // the end-to-end test error_box_e2e.sh.)
  const std::vector<uint8_t> fakeLibrary = ReadBytes(FAKE_BASSMOD_PATH);
  ASSERT_LT(fakeLibrary.size(), 48u * 1024);
  std::vector<uint8_t> bigLibrary = fakeLibrary;
  bigLibrary.resize(128 * 1024, 0);
  Tune.resize(128 * 1024, 0);  // the tiny tune with room to spare after it
  for (const auto& [lib, failing] : {std::pair{fakeLibrary, "velmorath"}, std::pair{bigLibrary, "bassmod.dll"}}) {
    SCOPED_TRACE(failing);
    fs::remove_all(dir);
    fs::remove(LogPath);
    Library = lib;
    try {
      Start();
      ADD_FAILURE() << "no error";
    } catch (const EFCreateError& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + dir + failing + "\". No space left on device");
    }
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(BASSMOD_Handle, nullptr);
    for (const std::string& name : Entries(dir)) EXPECT_NE(name[0], '.') << "temporary file left: " << name;
  }
}

TEST_F(MusicStartupTest, AReadOnlyFileSystemIsNamedAndAStaleLibraryIsNotLoaded) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a read-only tmpfs needs root";
  unsetenv("XDG_RUNTIME_DIR");
  TTmpfs ro(Root + "/ro", "size=1m,mode=0755");
  ASSERT_TRUE(ro.Mounted) << "cannot mount a tmpfs";
  setenv("TMPDIR", ro.Path.c_str(), 1);
  const std::string dir = ro.Path + "/kvvn-0/";
  // A folder and a working library from an earlier run, then read-only.
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  fs::copy_file(FAKE_BASSMOD_PATH, dir + "bassmod.dll");
  ASSERT_TRUE(ro.Remount(MS_RDONLY, "size=1m,mode=0755"));
  try {
    Start();
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + dir + "bassmod.dll\". Read-only file system");
  }
  EXPECT_TRUE(Calls().empty()) << "the stale library was loaded";
  EXPECT_EQ(BASSMOD_Handle, nullptr);

  // No folder there at all: the silence line names the file system.
  ASSERT_TRUE(ro.Remount(0, "size=1m,mode=0755"));
  fs::remove_all(dir);
  ASSERT_TRUE(ro.Remount(MS_RDONLY, "size=1m,mode=0755"));
  testing::internal::CaptureStderr();
  EXPECT_NO_THROW(Start());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kvvn: no sound: cannot create a temporary folder in \"" + ro.Path + "\": Read-only file system\n");
  EXPECT_TRUE(Calls().empty());
}

TEST_F(MusicStartupTest, RuntimeFolderOnlyWhenOursAndPrivateElseTmpdir) {
  const std::string tmp = Root + "/tmp";
  ASSERT_EQ(mkdir(tmp.c_str(), 01777), 0);
  setenv("TMPDIR", (tmp + "//").c_str(), 1);
  const std::string fallback = tmp + "/kvvn-" + std::to_string(geteuid()) + "/";

  Start();
  EXPECT_EQ(GetTempDir(), Dir);
  struct stat st {};
  ASSERT_EQ(lstat(Dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  MusicShutdown();

  const std::string shared = Root + "/shared-runtime";
  ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
  ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
  const std::string loose = Root + "/loose-runtime";
  ASSERT_EQ(mkdir(loose.c_str(), 0750), 0);
  for (const std::string& runtime : {std::string(""), std::string("relative/path"), std::string("/nonexistent/run"),
                                     shared, loose}) {
    SCOPED_TRACE(runtime);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    Start();
    EXPECT_EQ(GetTempDir(), fallback);
    EXPECT_EQ(DllPath, fallback + "bassmod.dll");
    EXPECT_NE(BASSMOD_Handle, nullptr);
    MusicShutdown();
  }
  EXPECT_FALSE(fs::exists(shared + "/kvvn")) << "a shared runtime folder was used";
  if (geteuid() == 0) {
    // Someone else's runtime folder, open to all.
    const std::string foreign = Root + "/foreign-runtime";
    ASSERT_EQ(mkdir(foreign.c_str(), 0700), 0);
    ASSERT_EQ(chmod(foreign.c_str(), 0700), 0);
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    setenv("XDG_RUNTIME_DIR", foreign.c_str(), 1);
    Start();
    EXPECT_EQ(GetTempDir(), fallback);
    EXPECT_FALSE(fs::exists(foreign + "/kvvn"));
  }
}

// Whatever a stranger (or an accident) put at ${TMPDIR}/kvvn-<uid>, start-up
// goes to a fresh folder of its own and plays; the stranger's thing is left
// as it was.
TEST_F(MusicStartupTest, ASquattedFolderNameCostsOnlyThatName) {
  unsetenv("XDG_RUNTIME_DIR");
  const std::string tmp = Root + "/tmp";
  ASSERT_EQ(mkdir(tmp.c_str(), 01777), 0);
  setenv("TMPDIR", tmp.c_str(), 1);
  const std::string name = tmp + "/kvvn-" + std::to_string(geteuid());
  const std::string real = Root + "/real";
  ASSERT_EQ(mkdir(real.c_str(), 0700), 0);
  struct TCase {
    const char* Name;
    void (*Squat)(const std::string& Real, const std::string& Name);
    const char* Says;  // what the check says about the name
  };
  const TCase cases[] = {
      {"symlink to a folder of ours",
       [](const std::string& R, const std::string& N) { ASSERT_EQ(symlink(R.c_str(), N.c_str()), 0); },
       "is a symbolic link"},
      {"group-writable",
       [](const std::string&, const std::string& N) {
         ASSERT_EQ(mkdir(N.c_str(), 0700), 0);
         ASSERT_EQ(chmod(N.c_str(), 0770), 0);
       },
       "writable by other users"},
      {"other-writable",
       [](const std::string&, const std::string& N) {
         ASSERT_EQ(mkdir(N.c_str(), 0700), 0);
         ASSERT_EQ(chmod(N.c_str(), 0707), 0);
       },
       "writable by other users"},
      {"foreign owner",
       [](const std::string&, const std::string& N) {
         ASSERT_EQ(mkdir(N.c_str(), 0700), 0);
         ASSERT_EQ(chown(N.c_str(), 65534, 65534), 0);
       },
       "belongs to user 65534"},
      {"plain file", [](const std::string&, const std::string& N) { WriteText(N, "x"); }, "is not a directory"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    if (std::string(c.Name) == "foreign owner" && geteuid() != 0) continue;  // chown needs root
    fs::remove_all(name);
    fs::remove(LogPath);
    c.Squat(real, name);
    const int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      const std::string why = CheckPrivateDir(fd, name);
      EXPECT_NE(why.find(c.Says), std::string::npos) << why;
      close(fd);
    }
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(Start());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(Matches(GetTempDir(), name + "-", "abcdefghijklmnopqrstuvwxyz0123456789", 6, "/")) << GetTempDir();
    ExpectStartCalls(Calls());
    EXPECT_TRUE(fs::is_empty(real)) << "something was written through the symlink";
    if (fs::is_directory(fs::symlink_status(name))) {
      EXPECT_TRUE(fs::is_empty(name));
    }
    MusicShutdown();
    fs::remove_all(GetTempDir());
  }
}

TEST_F(MusicStartupTest, LoaderTakesOnlyARegularFileOfOursAndLoadsOnce) {
  const std::pair<const char*, const char*> joins[] = {
      {"/a/b", "/a/b/x.so"}, {"/a/b/", "/a/b/x.so"}, {"/a/b//", "/a/b/x.so"}, {"/", "/x.so"}};
  for (const auto& [in, out] : joins) EXPECT_EQ(JoinPath(in, "x.so"), out) << in;

  EXPECT_FALSE(LoadModuleLibrary(-1, "nothing"));
  const int folder = open(Root.c_str(), O_RDONLY | O_DIRECTORY);
  EXPECT_FALSE(LoadModuleLibrary(folder, Root));
  EXPECT_NE(ModuleLibraryError().find("not a file of ours"), std::string::npos);
  close(folder);

  const std::string copy = Root + "/lib.so";
  fs::copy_file(FAKE_BASSMOD_PATH, copy);
  const int fd = open(copy.c_str(), O_RDONLY | O_CLOEXEC);
  // The name now points elsewhere; the descriptor is what gets loaded.
  fs::rename(copy, Root + "/moved.so");
  WriteText(copy, "not a library");
  ASSERT_TRUE(LoadModuleLibrary(fd, copy)) << ModuleLibraryError();
  close(fd);
  void* const handle = BASSMOD_Handle;
  EXPECT_TRUE(LoadModuleLibrary(-1, "ignored")) << "second load must not load again";
  EXPECT_EQ(BASSMOD_Handle, handle);
  EXPECT_EQ(BASSMOD_GetVersion(), kBassmodVersion);
  UnloadModuleLibrary();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"GetVersion", "MusicFree", "Free"}));
  EXPECT_EQ(BASSMOD_GetVersion, nullptr);
  UnloadModuleLibrary();
}

}  // namespace
}  // namespace kvvn::music
