/*
 * Records what the form asks of its display in plain members, for the caller to read afterwards.
 */
#include "MemoryHost.h"

#include <cstdio>
#include <utility>

namespace kvvn::shell {

TMemoryHost::TMemoryHost(std::string ProgramName) : Name(std::move(ProgramName)) {}

void TMemoryHost::ScreenSize(int32_t& Width, int32_t& Height) {
  Width = ScreenWidth;
  Height = ScreenHeight;
}

void TMemoryHost::SetResolution(int32_t /*Width*/, int32_t /*Height*/) {}

void TMemoryHost::SetIcon(const render::TImage& /*Icon*/) {}

void TMemoryHost::HideCursor() {}

void TMemoryHost::Present(const render::TBitmap& Frame, const pixels::TFrameChanges& Changes) {
  ++Presented;
  // Only the address is kept, so LastFrame is valid no longer than the caller's bitmap.
  LastFrame = &Frame;
  LastChanges = Changes;
}

// Terminated is left alone, so callers check both flags.
void TMemoryHost::ShowError(const std::string& Message) {
  std::fprintf(stderr, "%s: %s\n", Name.c_str(), Message.c_str());
  Failed = true;
}

void TMemoryHost::Terminate() { Terminated = true; }

}  // namespace kvvn::shell
