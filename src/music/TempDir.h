// The intro's private temporary folder, where the player library and the tune
// are written at start-up and the library is loaded from.
//
// It is $XDG_RUNTIME_DIR/kvvn/ when XDG_RUNTIME_DIR names a usable folder,
// else ${TMPDIR:-/tmp}/kvvn-<uid>/, created with mode 0700. Nothing is written
// there, and no library loaded from there, unless CheckPrivateDir accepts it.
#pragma once

#include <string>

namespace kvvn::music {

// The folder's path, ending in "/"; creates the folder (0700) when missing.
std::string GetTempDir();

// Empty when Dir is a real directory (not a symlink), owned by the effective
// user and writable by nobody else; otherwise the reason, one line.
std::string CheckPrivateDir(const std::string& Dir);

}  // namespace kvvn::music
