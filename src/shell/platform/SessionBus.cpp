/*
 * Tests the environment for a findable session bus and, failing that, overwrites the address
 * variable.
 */
#include "SessionBus.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace kvvn::platform {

bool SessionBusFindable(const char* Address, const char* RuntimeDir) {
  if (Address != nullptr && *Address != '\0') return true;
  if (RuntimeDir == nullptr || *RuntimeDir == '\0') return false;
  struct stat entry{};
  // lstat does not follow links, so even a dangling one named bus counts as present.
  return lstat((std::string(RuntimeDir) + "/bus").c_str(), &entry) == 0;
}

void KeepSessionBusFromAutolaunching() {
  if (SessionBusFindable(std::getenv("DBUS_SESSION_BUS_ADDRESS"), std::getenv("XDG_RUNTIME_DIR"))) return;
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

}  // namespace kvvn::platform
