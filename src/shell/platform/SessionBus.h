// Whether SDL's start may let libdbus start a session bus of its own.
//
// SDL connects to the session bus at its start (for the screen saver and
// input methods). Where none is named and none listens at the per-user
// socket, libdbus "autolaunches" one for the X display: it forks and runs
// dbus-launch, which costs 3 to 7 ms before anything else of the intro can
// begin and, where dbus-x11 is installed, leaves a new bus daemon running
// after the intro has ended, with nothing on it. The intro uses nothing it
// could find on a bus it started itself, so then it names no bus at all.
#pragma once

namespace kvvn::platform {

// From DBUS_SESSION_BUS_ADDRESS (Address) and XDG_RUNTIME_DIR (RuntimeDir),
// either may be null: true when libdbus would find a bus without starting
// one, or has been told explicitly how to find or start one. An empty
// address counts as none, as libdbus reads it. The per-user socket counts
// when anything is at $XDG_RUNTIME_DIR/bus (libdbus decides the rest).
bool SessionBusFindable(const char* Address, const char* RuntimeDir);

// Sets DBUS_SESSION_BUS_ADDRESS to "disabled:" when no bus is findable, so
// that SDL's start neither forks nor leaves a daemon behind. Changes the
// environment: call it while the process has one thread.
void KeepSessionBusFromAutolaunching();

}  // namespace kvvn::platform
