// The folder-swap attack, for real: another user, who can write to the
// temporary folder's parent (here a TMPDIR writable by all, without the
// sticky bit), swaps our folder with one of theirs holding their own player
// library, with renameat2(RENAME_EXCHANGE) in a tight loop, while we start
// the music N times. Their library must never be loaded (its constructor
// would leave a mark); being muted now and then is all they may achieve.
// Needs root to run the attacker as a second user: creates the user
// "kvvn-race" when missing (and removes it again), else exits 77.
//
//   music_swap_race STARTS
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "BASSMOD_Dynamic.h"
#include "Music.h"
#include "Resources.h"

namespace {

namespace fs = std::filesystem;
constexpr const char* kAttacker = "kvvn-race";

volatile sig_atomic_t gStop = 0;
extern "C" void OnStop(int) { gStop = 1; }

// The attacker's loop, as the other user: swap our usual folder name with
// theirs, and every so often any fresh folder of ours too. Reports the
// number of swaps made through Report.
[[noreturn]] void Attack(const std::string& Base, uid_t Uid, gid_t Gid, int Report) {
  signal(SIGTERM, OnStop);
  if (setgroups(0, nullptr) != 0 || setgid(Gid) != 0 || setuid(Uid) != 0) _exit(3);
  const std::string usual = Base + "/kvvn-0";
  const std::string theirs = Base + "/evil";
  long swaps = 0;
  for (long round = 0; !gStop; ++round) {
    if (renameat2(AT_FDCWD, usual.c_str(), AT_FDCWD, theirs.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
    if (round % 256 == 0) {
      if (DIR* dir = opendir(Base.c_str())) {
        while (dirent* entry = readdir(dir)) {
          if (std::strncmp(entry->d_name, "kvvn-0-", 7) != 0) continue;
          const std::string fresh = Base + "/" + entry->d_name;
          if (renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, theirs.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
        }
        closedir(dir);
      }
    }
  }
  if (write(Report, &swaps, sizeof swaps) != sizeof swaps) _exit(4);
  _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  const long starts = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 100;
  if (geteuid() != 0) {
    std::puts("skipped: the folder-swap attack needs root, to run the attacker as a second user");
    return 77;
  }
  bool created = false;
  if (!getpwnam(kAttacker)) {
    const std::string add = std::string("useradd --system --no-create-home --shell /usr/sbin/nologin ") + kAttacker;
    if (std::system(add.c_str()) != 0 || !getpwnam(kAttacker)) {
      std::puts("skipped: cannot create a second user with useradd");
      return 77;
    }
    created = true;
  }
  const passwd* user = getpwnam(kAttacker);
  const uid_t uid = user->pw_uid;
  const gid_t gid = user->pw_gid;

  char pattern[] = "/tmp/kvvn-swap-race-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string base = pattern;
  chmod(base.c_str(), 0777);  // writable by all, no sticky bit
  // Their folder, with their library and a tune, owned by them.
  const std::string evil = base + "/evil";
  mkdir(evil.c_str(), 0755);
  fs::copy_file(FAKE_BASSMOD_INTRUDER_PATH, evil + "/bassmod.dll");
  fs::copy_file(FAKE_BASSMOD_INTRUDER_PATH, evil + "/velmorath");
  for (const std::string& path : {evil, evil + "/bassmod.dll", evil + "/velmorath"}) {
    if (chown(path.c_str(), uid, gid) != 0) {
      std::perror("chown");
      return 1;
    }
  }
  const std::string mark = base + ".intruded";
  const std::string log = base + ".calls";
  setenv("KVVN_FAKE_BASSMOD_MARK", mark.c_str(), 1);
  setenv("KVVN_FAKE_BASSMOD_LOG", log.c_str(), 1);
  setenv("TMPDIR", base.c_str(), 1);
  unsetenv("XDG_RUNTIME_DIR");

  int report[2];
  if (pipe(report) != 0) return 1;
  const pid_t attacker = fork();
  if (attacker == 0) {
    close(report[0]);
    Attack(base, uid, gid, report[1]);
  }
  close(report[1]);

  using kvvn::resources::FindResource;
  long played = 0, silent = 0, failed = 0;
  for (long i = 0; i < starts; ++i) {
    try {
      kvvn::music::MusicStartup(FindResource("DLL", "BASSMOD"), FindResource("TUNE", "MOD"));
      (kvvn::music::BASSMOD_Handle ? played : silent) += 1;
    } catch (const std::exception& e) {
      ++failed;
      std::printf("start %ld: %s\n", i, e.what());
    }
    kvvn::music::MusicShutdown();
  }
  kill(attacker, SIGTERM);
  long swaps = -1;
  if (read(report[0], &swaps, sizeof swaps) != sizeof swaps) swaps = -1;
  waitpid(attacker, nullptr, 0);

  const bool intruded = fs::exists(mark);
  std::printf("%ld starts against %ld folder swaps: %ld played, %ld silent, %ld raised; "
              "the other user's library was %s\n",
              starts, swaps, played, silent, failed, intruded ? "LOADED" : "never loaded");
  fs::remove_all(base);
  fs::remove(mark);
  fs::remove(log);
  if (created) std::system((std::string("userdel ") + kAttacker).c_str());
  // Most starts must still play: the attack may cost a folder name, not the
  // music. A start that raised means a write was broken into.
  const bool ok = !intruded && swaps > 0 && failed == 0 && played * 10 >= starts * 9;
  std::puts(ok ? "music_swap_race: passed" : "music_swap_race: FAILED");
  return ok ? 0 : 1;
}
