// The portable part of serial lines; each system's calls are its half,
// included at the end.
#include "platform/SerialLine.h"

namespace Rtl {

int FrameBits(const TLineSettings &Settings) noexcept {
  return 1 + Settings.DataBits + (Settings.Parity == TParity::None ? 0 : 1) +
         Settings.StopBits;
}

std::int32_t TLineGuard::Set(THandle Handle, const TLineSettings &Settings) {
  Restore(false);
  std::string Saved;
  if (const std::int32_t Error = System().SetLine(Handle, Settings, Saved))
    return Error;
  FHandle = Handle;
  FSaved = std::move(Saved);
  return 0;
}

void TLineGuard::Restore(bool Drain) {
  if (FHandle == InvalidHandle)
    return;
  System().RestoreLine(FHandle, FSaved, Drain);
  FHandle = InvalidHandle;
}

} // namespace Rtl

#if defined(_WIN32)
#include "Windows/SerialLine.inc"
#else
#include "Unix/SerialLine.inc"
#endif
