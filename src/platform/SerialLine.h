// Serial lines: the settings a line is given, the error counts its UART
// keeps, and a guard that gives a line back as it found it.
#ifndef SEQCHK_PLATFORM_SERIALLINE_H
#define SEQCHK_PLATFORM_SERIALLINE_H

#include "platform/System.h"

#include <cstdint>
#include <string>

namespace Rtl {

// Sets the line on Handle as Settings says (System().SetLine) and, when it
// goes, puts back what was there before: after a complete run, an
// interruption or a failure alike.
class TLineGuard {
public:
  TLineGuard() = default;
  TLineGuard(const TLineGuard &) = delete;
  TLineGuard &operator=(const TLineGuard &) = delete;
  ~TLineGuard() { Restore(false); }

  // 0, or the system's error code (nothing is changed then).
  std::int32_t Set(THandle Handle, const TLineSettings &Settings);
  // Puts the earlier settings back now; Drain first lets what was written
  // leave at the speed it was written for.
  void Restore(bool Drain);
  bool Active() const noexcept { return FHandle != InvalidHandle; }
  THandle Handle() const noexcept { return FHandle; }

private:
  THandle FHandle = InvalidHandle;
  std::string FSaved;
};

// The bits a character takes on the line: a start bit, its data bits, a
// parity bit if any, its stop bits.
int FrameBits(const TLineSettings &Settings) noexcept;

// The native calls behind TSystem's serial-line methods.
std::int32_t SetSerialLine(THandle Handle, const TLineSettings &Settings,
                           std::string &Saved);
void RestoreSerialLine(THandle Handle, const std::string &Saved, bool Drain);
bool SerialLineErrors(THandle Handle, TLineErrors &Counts);

} // namespace Rtl

#endif
