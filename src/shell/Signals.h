// SIGINT, SIGTERM and SIGHUP end the intro along the same path as Escape:
// the handler only raises a flag that the message loop reads, so the
// shut-down sequence always runs on the main thread.
#pragma once

namespace kvvn::shell {

void InstallQuitSignals();
bool QuitSignalled();

}  // namespace kvvn::shell
