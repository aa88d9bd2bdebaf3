// When the intro keeps libdbus from starting a session bus of its own: only
// where none is named and nothing is at the per-user socket; a bus the user
// names (even "autolaunch:") is left as it is.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/SessionBus.h"

namespace {

using kvvn::platform::KeepSessionBusFromAutolaunching;
using kvvn::platform::SessionBusFindable;

namespace fs = std::filesystem;

// A runtime folder of its own, with a listening socket "bus" in it when
// asked for.
struct TRuntimeDir {
  fs::path Path;
  // Stays -1 when no bus is wanted, which tells the destructor that there is nothing to close.
  int Socket = -1;
  explicit TRuntimeDir(bool WithBus) {
    // The process id keeps concurrent runs apart, and the suffix keeps apart the two folders a
    // test holds at once: for process 4242, kvvn-bus-test-4242-bus and kvvn-bus-test-4242.
    Path = fs::temp_directory_path() / ("kvvn-bus-test-" + std::to_string(getpid()) + (WithBus ? "-bus" : ""));
    // A folder left by an earlier run with the same process id would make bind fail, since a
    // socket file may not exist beforehand.
    fs::remove_all(Path);
    fs::create_directory(Path);
    if (!WithBus) return;
    Socket = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = (Path / "bus").string();
    // copy writes no terminating zero; the zeroed address and the byte held back supply it.
    name.copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(bind(Socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(Socket, 1), 0);
  }
  ~TRuntimeDir() {
    // Closing the socket leaves its file behind, so the folder is removed with everything in it.
    if (Socket >= 0) close(Socket);
    fs::remove_all(Path);
  }
};

TEST(SessionBus, OnlyAMissingBusIsKeptFromStarting) {
  const TRuntimeDir withBus(true), withoutBus(false);
  // These strings own the characters the table's pointers refer to, so they must outlive the loop.
  const std::string busDir = withBus.Path.string(), emptyDir = withoutBus.Path.string();
  struct TCase {
    const char* Name;
    // In both inputs nullptr stands for a variable that is not set, and "" for one set to nothing.
    const char* Address;
    const char* RuntimeDir;
    bool Findable;
  } const cases[] = {
      {"a bus named", "unix:path=/run/user/1000/bus", nullptr, true},
      {"autolaunch asked for by name", "autolaunch:", emptyDir.c_str(), true},
      {"none named, the per-user socket there", nullptr, busDir.c_str(), true},
      {"an empty name, the per-user socket there", "", busDir.c_str(), true},
      {"none named, the runtime folder without a bus", nullptr, emptyDir.c_str(), false},
      {"none named, no runtime folder", nullptr, nullptr, false},
      {"an empty name, an empty runtime folder name", "", "", false},
      {"none named, a runtime folder that does not exist", nullptr, "/nonexistent/kvvn-runtime", false},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(SessionBusFindable(c.Address, c.RuntimeDir), c.Findable) << c.Name;
  }
}

// The environment as SDL's start then reads it, restored afterwards.
TEST(SessionBus, TheEnvironmentNamesNoBusOnlyWhereNoneIsFindable) {
  // Copies the value, because later setenv calls may invalidate getenv's pointer; nullopt keeps an
  // unset variable distinct from an empty one.
  const auto saved = [](const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  const auto address = saved("DBUS_SESSION_BUS_ADDRESS"), runtime = saved("XDG_RUNTIME_DIR");
  const TRuntimeDir withBus(true), withoutBus(false);

  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  setenv("XDG_RUNTIME_DIR", withoutBus.Path.c_str(), 1);
  KeepSessionBusFromAutolaunching();
  EXPECT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), "disabled:");

  // The step before left "disabled:" here, which would otherwise count as a named bus.
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  setenv("XDG_RUNTIME_DIR", withBus.Path.c_str(), 1);
  KeepSessionBusFromAutolaunching();
  EXPECT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);

  // With no socket in the folder, only the name can account for the variable staying unchanged.
  setenv("DBUS_SESSION_BUS_ADDRESS", "autolaunch:", 1);
  setenv("XDG_RUNTIME_DIR", withoutBus.Path.c_str(), 1);
  KeepSessionBusFromAutolaunching();
  EXPECT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), "autolaunch:");

  const auto restore = [](const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  };
  // The checks above are EXPECTs, so a failed one still reaches this restoring.
  restore("DBUS_SESSION_BUS_ADDRESS", address);
  restore("XDG_RUNTIME_DIR", runtime);
}

}  // namespace
