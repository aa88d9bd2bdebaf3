// SIGINT, SIGTERM and SIGHUP end the intro along the same path as Escape:
// the handler only raises a flag that the message loop reads, so the
// shut-down sequence always runs on the main thread.
//
// The shut-down watchdog is the last line of defence against a shut-down
// that never finishes (an audio back end that never lets go, say): once
// armed, by the shut-down sequence or by the first quit signal, SIGALRM ends
// the process kShutdownLimitSeconds later if it is still there, with one
// line on stderr and status 1. InstallQuitSignals installs its handler.
#pragma once

namespace kvvn::shell {

constexpr unsigned kShutdownLimitSeconds = 2;

void InstallQuitSignals();
bool QuitSignalled();

// Arms the watchdog; called as the shut-down sequence begins. Only the first
// arming counts, so the limit runs from the start of the shut-down (or from
// the quit signal that asked for it).
void ArmShutdownWatchdog();

}  // namespace kvvn::shell
