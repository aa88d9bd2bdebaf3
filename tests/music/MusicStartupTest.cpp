// Music start-up and shutdown against the fake player libraries
// (FakeBassmod.cpp): the calls made and their order, silence where the
// library can't play, missing resources, unwritable and read-only files, the
// private temporary folder's checks, and the library loader itself.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BASSMOD_Dynamic.h"
#include "Music.h"
#include "Resources.h"
#include "TempDir.h"

namespace kvvn::music {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadBytes(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

void WriteText(const std::string& Path, const std::string& Text) { std::ofstream(Path) << Text; }

std::vector<uint8_t> Bytes(std::span<const uint8_t> Span) { return {Span.begin(), Span.end()}; }

class MusicStartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char Template[] = "/tmp/kvvn-music-test-XXXXXX";
    ASSERT_NE(mkdtemp(Template), nullptr);
    Root = Template;
    Xdg = Root + "/xdg";
    ASSERT_EQ(mkdir(Xdg.c_str(), 0700), 0);
    Dir = Xdg + "/kvvn/";
    LogPath = Root + "/calls.log";
    setenv("XDG_RUNTIME_DIR", Xdg.c_str(), 1);
    setenv("KVVN_FAKE_BASSMOD_LOG", LogPath.c_str(), 1);
    unsetenv("KVVN_FAKE_BASSMOD_INIT_FAILS");
  }
  void TearDown() override {
    MusicShutdown();
    unsetenv("KVVN_FAKE_BASSMOD_INIT_FAILS");
    fs::remove_all(Root);
  }

  std::vector<std::string> Calls() const {
    std::vector<std::string> Lines;
    std::ifstream In(LogPath);
    for (std::string Line; std::getline(In, Line);) Lines.push_back(Line);
    return Lines;
  }
  std::vector<std::string> StartCalls() const {
    return {"GetVersion", "Init(-1,44100,0)", "MusicFree", "MusicLoad(0," + Dir + "velmorath,0,0,0x105)",
            "MusicPlay"};
  }

  // A resource table holding the library file at LibraryPath and a tune.
  void UseLibrary(const std::string& LibraryPath) {
    Library = ReadBytes(LibraryPath);
    ASSERT_FALSE(Library.empty());
    Table[0] = {"DLL", "BASSMOD", Library.data(), Library.data() + Library.size()};
    Table[1] = {"TUNE", "MOD", Tune.data(), Tune.data() + Tune.size()};
  }

  std::string Root, Xdg, Dir, LogPath;
  std::vector<uint8_t> Library;
  std::vector<uint8_t> Tune = Bytes(shell::FindResource("TUNE", "MOD"));
  shell::TResourceEntry Table[2]{};
};

TEST_F(MusicStartupTest, WritesBothFilesLoadsTheLibraryAndStartsTheTuneThenReleasesIt) {
  MusicStartup();
  EXPECT_EQ(DllPath, Dir + "bassmod.dll");
  EXPECT_EQ(TunePath, Dir + "velmorath");
  EXPECT_EQ(ReadBytes(DllPath), Bytes(shell::FindResource("DLL", "BASSMOD")));
  EXPECT_EQ(ReadBytes(TunePath), Tune);
  EXPECT_EQ(Calls(), StartCalls());
  EXPECT_NE(BASSMOD_Handle, nullptr);

  MusicShutdown();
  std::vector<std::string> Expected = StartCalls();
  Expected.push_back("MusicFree");
  Expected.push_back("Free");  // the output is closed before the library is unloaded
  EXPECT_EQ(Calls(), Expected);
  EXPECT_EQ(BASSMOD_Handle, nullptr);
  EXPECT_EQ(BASSMOD_MusicPlay, nullptr);
  EXPECT_EQ(dlopen(DllPath.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "library still loaded";
  MusicShutdown();  // twice is harmless
  EXPECT_EQ(Calls(), Expected);
  EXPECT_TRUE(fs::exists(DllPath) && fs::exists(TunePath)) << "the files stay";
}

TEST_F(MusicStartupTest, StaysSilentWithOneLineWhenTheLibraryCannotPlay) {
  struct TCase {
    const char* Name;
    const char* Library;
    bool InitFails;
    std::vector<std::string> Calls;
    std::string Says;
  };
  const std::string Load = "MusicLoad(0," + Dir + "velmorath,0,0,0x105)";
  const TCase Cases[] = {
      {"other version", FAKE_BASSMOD_V6_PATH, false, {"GetVersion", "Free", "MusicFree", Load, "MusicPlay"},
       "player library version 6.0, expected 7.0"},
      {"no sound card", FAKE_BASSMOD_PATH, true,
       {"GetVersion", "Init(-1,44100,0)", "Free", "MusicFree", Load, "MusicPlay"},
       "cannot open the default audio output (no such device)"},
      {"missing entry point", FAKE_BASSMOD_MISSING_PATH, false, {}, "lacks the entry point BASSMOD_MusicRemoveSync"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    fs::remove(LogPath);
    if (C.InitFails) setenv("KVVN_FAKE_BASSMOD_INIT_FAILS", "1", 1);
    UseLibrary(C.Library);
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(MusicStartupFrom(Table, 2));
    const std::string Err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Calls(), C.Calls);
    EXPECT_EQ(std::count(Err.begin(), Err.end(), '\n'), 1) << Err;
    EXPECT_EQ(Err.rfind("kvvn: no sound: ", 0), 0u) << Err;
    EXPECT_NE(Err.find(C.Says), std::string::npos) << Err;
    EXPECT_EQ(BASSMOD_Handle != nullptr, !C.Calls.empty());
    MusicShutdown();
    unsetenv("KVVN_FAKE_BASSMOD_INIT_FAILS");
  }
}

TEST_F(MusicStartupTest, MissingResourceRaisesBeforeAnythingIsWritten) {
  UseLibrary(FAKE_BASSMOD_PATH);
  const shell::TResourceEntry OnlyTune[] = {Table[1]};
  const shell::TResourceEntry OnlyLibrary[] = {Table[0]};
  for (const auto& [Entries, Name] : {std::pair{OnlyTune, "BASSMOD"}, std::pair{OnlyLibrary, "MOD"}}) {
    try {
      MusicStartupFrom(Entries, 1);
      ADD_FAILURE() << "no error for missing " << Name;
    } catch (const shell::EResNotFound& E) {
      EXPECT_EQ(std::string(E.what()), std::string("Resource ") + Name + " not found");
    }
    EXPECT_FALSE(fs::exists(Dir)) << "nothing may be written";
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(BASSMOD_Handle, nullptr);
  }
}

TEST_F(MusicStartupTest, ReplacesReadOnlyLeftovers) {
  ASSERT_EQ(mkdir(Dir.c_str(), 0700), 0);
  for (const char* Name : {"bassmod.dll", "velmorath"}) {
    WriteText(Dir + Name, "left over from an earlier run");
    ASSERT_EQ(chmod((Dir + Name).c_str(), 0444), 0);
  }
  MusicStartup();
  EXPECT_EQ(ReadBytes(Dir + "bassmod.dll"), Bytes(shell::FindResource("DLL", "BASSMOD")));
  EXPECT_EQ(ReadBytes(Dir + "velmorath"), Tune);
  EXPECT_EQ(Calls(), StartCalls());
}

// Directories stand in for files that cannot be written (as root, permission
// bits would not stop us).
TEST_F(MusicStartupTest, UnwritableFileRaisesAfterTheCleanUpTriedToLoad) {
  ASSERT_EQ(mkdir(Dir.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((Dir + "velmorath").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((Dir + "velmorath/keep").c_str(), 0700), 0);
  try {
    MusicStartup();
    ADD_FAILURE() << "no error for an unwritable tune file";
  } catch (const EFCreateError& E) {
    EXPECT_EQ(std::string(E.what()), "Cannot create file \"" + Dir + "velmorath\". Is a directory");
  }
  EXPECT_EQ(Calls(), StartCalls()) << "the library written before the failure is loaded";
  MusicShutdown();

  // The library itself can't be written: no load, one line, the error.
  fs::remove_all(Dir);
  fs::remove(LogPath);
  ASSERT_EQ(mkdir(Dir.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((Dir + "bassmod.dll").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((Dir + "bassmod.dll/keep").c_str(), 0700), 0);
  testing::internal::CaptureStderr();
  EXPECT_THROW(MusicStartup(), EFCreateError);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("kvvn: no sound: cannot load the player library"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(Dir + "velmorath"));
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(BASSMOD_Handle, nullptr);
}

TEST_F(MusicStartupTest, TempDirIsPrivateAndFallsBackToTmpdir) {
  EXPECT_EQ(GetTempDir(), Dir);
  struct stat St {};
  ASSERT_EQ(lstat(Dir.c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 0777, 0700u);

  const std::string Tmp = Root + "/tmp//";
  ASSERT_EQ(mkdir(Tmp.c_str(), 01777), 0);
  setenv("TMPDIR", Tmp.c_str(), 1);
  const std::string Fallback = Root + "/tmp/kvvn-" + std::to_string(geteuid()) + "/";
  for (const char* Runtime : {"", "relative/path", "/nonexistent/runtime"}) {
    SCOPED_TRACE(Runtime);
    setenv("XDG_RUNTIME_DIR", Runtime, 1);
    EXPECT_EQ(GetTempDir(), Fallback);
    EXPECT_EQ(CheckPrivateDir(Fallback), "");
  }
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(GetTempDir(), Fallback);
  unsetenv("TMPDIR");
}

TEST_F(MusicStartupTest, FolderChecksRefuseLinksForeignOwnersAndSharedWriting) {
  const std::string Real = Root + "/real";
  ASSERT_EQ(mkdir(Real.c_str(), 0700), 0);
  struct TCase {
    const char* Name;
    void (*Spoil)(const std::string& Real, const std::string& Dir);
    const char* Says;
  };
  const TCase Cases[] = {
      {"symlink", [](const std::string& R, const std::string& D) { ASSERT_EQ(symlink(R.c_str(), D.c_str()), 0); },
       "is a symbolic link"},
      {"group-writable", [](const std::string&, const std::string& D) { ASSERT_EQ(mkdir(D.c_str(), 0770), 0); chmod(D.c_str(), 0770); },
       "writable by other users"},
      {"other-writable", [](const std::string&, const std::string& D) { ASSERT_EQ(mkdir(D.c_str(), 0707), 0); chmod(D.c_str(), 0707); },
       "writable by other users"},
      {"foreign owner",
       [](const std::string&, const std::string& D) {
         ASSERT_EQ(mkdir(D.c_str(), 0700), 0);
         ASSERT_EQ(chown(D.c_str(), 65534, 65534), 0);
       },
       "belongs to user 65534"},
      {"plain file", [](const std::string&, const std::string& D) { WriteText(D, "x"); }, "is not a directory"},
  };
  const std::string Target = Dir.substr(0, Dir.size() - 1);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    if (std::string(C.Name) == "foreign owner" && geteuid() != 0) continue;  // needs root to chown
    fs::remove_all(Target);
    fs::remove(LogPath);
    C.Spoil(Real, Target);
    EXPECT_NE(CheckPrivateDir(Dir).find(C.Says), std::string::npos) << CheckPrivateDir(Dir);
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(MusicStartup());
    const std::string Err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Err, "kvvn: no sound: " + CheckPrivateDir(Dir) + "\n");
    EXPECT_TRUE(fs::is_empty(Real));
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(BASSMOD_Handle, nullptr);
  }

  // The loader refuses a shared folder even when a library is there.
  fs::remove_all(Target);
  ASSERT_EQ(mkdir(Target.c_str(), 0700), 0);
  fs::copy_file(FAKE_BASSMOD_PATH, Dir + "bassmod.dll");
  ASSERT_EQ(chmod(Target.c_str(), 0777), 0);
  EXPECT_FALSE(LoadModuleLibrary(Dir, "bassmod.dll"));
  EXPECT_NE(ModuleLibraryError().find("writable by other users"), std::string::npos);
  ASSERT_EQ(chmod(Target.c_str(), 0700), 0);
  EXPECT_TRUE(LoadModuleLibrary(Dir, "bassmod.dll"));
}

TEST_F(MusicStartupTest, LoaderJoinsWithOneSeparatorAndLoadsOnlyOnce) {
  const std::pair<const char*, const char*> Joins[] = {
      {"/a/b", "/a/b/x.so"}, {"/a/b/", "/a/b/x.so"}, {"/a/b//", "/a/b/x.so"}, {"/", "/x.so"}};
  for (const auto& [In, Out] : Joins) EXPECT_EQ(ModuleLibraryPath(In, "x.so"), Out) << In;

  EXPECT_FALSE(LoadModuleLibrary("", "bassmod.dll"));
  const std::string Folder = Root + "/lib";
  ASSERT_EQ(mkdir(Folder.c_str(), 0700), 0);
  fs::copy_file(FAKE_BASSMOD_PATH, Folder + "/bassmod.dll");
  ASSERT_TRUE(LoadModuleLibrary(Folder, "bassmod.dll"));
  void* const Handle = BASSMOD_Handle;
  EXPECT_TRUE(LoadModuleLibrary(Root + "/nowhere", "nothing.so")) << "second load must not load again";
  EXPECT_EQ(BASSMOD_Handle, Handle);
  EXPECT_EQ(BASSMOD_GetVersion(), kBassmodVersion);
  UnloadModuleLibrary();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"GetVersion", "MusicFree", "Free"}));
  EXPECT_EQ(BASSMOD_GetVersion, nullptr);
  UnloadModuleLibrary();
}

}  // namespace
}  // namespace kvvn::music
