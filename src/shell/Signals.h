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

#include <string>

namespace kvvn::shell {

constexpr unsigned kShutdownLimitSeconds = 2;

// First thing in main, before anything opens a file or a connection: any of
// fds 0, 1 and 2 that is closed gets /dev/null. Otherwise the next open
// takes its number, and a message meant for stderr goes into whatever that
// is: the X connection (which freezes the intro) or a written file.
void OpenMissingStandardStreams();
// SIGPIPE and SIGXFSZ are ignored, so that writing to a closed pipe or past
// the file-size limit fails with EPIPE or EFBIG, and is reported as such,
// instead of killing the process without a word.
void IgnoreWriteSignals();

// Threads started by the libraries (SDL's audio thread, the GL driver's)
// take their stack size from the stack limit; a small limit (ulimit -s 80)
// would crash them. They get at least kMinThreadStackBytes.
constexpr unsigned long kMinThreadStackBytes = 2ul * 1024 * 1024;
void EnsureThreadStacks();
// The main thread's stack is bounded by the stack limit itself, and the font
// library's configuration parser alone needs more than 80 KiB of it. A soft
// limit below kMinMainStackBytes is raised when the hard limit allows; false
// with a one-line reason when it cannot be.
constexpr unsigned long kMinMainStackBytes = 256ul * 1024;
bool EnsureMainStack(std::string& Error);

void InstallQuitSignals();
bool QuitSignalled();
// Hook is called, async-signal-safe, from the quit signal handler after the
// flag is raised (the intro takes down an error box shown in its own
// process there). Null removes it.
void SetQuitSignalHook(void (*Hook)());

// Arms the watchdog; called as the shut-down sequence begins. Only the first
// arming counts, so the limit runs from the start of the shut-down (or from
// the quit signal that asked for it).
void ArmShutdownWatchdog();

}  // namespace kvvn::shell
