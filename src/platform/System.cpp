// The seam itself; the native calls are the backend's, included at the end.
#include "platform/System.h"

#include "platform/Arguments.h"
#include "platform/Clock.h"
#include "platform/Interrupt.h"
#include "platform/SerialLine.h"

namespace Rtl {

namespace {
// Never destroyed: a thread that outlives the program's end (a write of
// -send held up for good) may still call through it.
TSystem *const NativeSystem = new TSystem;
TSystem *CurrentSystem = NativeSystem;
} // namespace

TSystem &System() { return *CurrentSystem; }

TSystem *SetSystem(TSystem *Replacement) {
  TSystem *Previous = CurrentSystem;
  CurrentSystem = Replacement ? Replacement : NativeSystem;
  return Previous == NativeSystem ? nullptr : Previous;
}

std::vector<std::string> TSystem::ProcessArguments(int Argc, char **Argv) {
  return SystemArguments(Argc, Argv);
}

// The clock and the interruption flag are the same on every system; their
// halves live in Clock and Interrupt.
std::int64_t TSystem::MonotonicNanoseconds() {
  return Rtl::MonotonicNanoseconds();
}

void TSystem::SleepNanoseconds(std::int64_t Nanoseconds) {
  Rtl::SleepNanoseconds(Nanoseconds);
}

std::int64_t TSystem::WallClockMilliseconds() {
  return Rtl::WallClockMilliseconds();
}

std::int64_t TSystem::LocalOffsetSeconds(std::int64_t UnixSeconds) {
  return Rtl::LocalOffsetSeconds(UnixSeconds);
}

std::int32_t TSystem::SetLine(THandle Handle, const TLineSettings &Settings,
                              std::string &Saved) {
  return SetSerialLine(Handle, Settings, Saved);
}

void TSystem::RestoreLine(THandle Handle, const std::string &Saved,
                          bool Drain) {
  RestoreSerialLine(Handle, Saved, Drain);
}

bool TSystem::LineErrors(THandle Handle, TLineErrors &Counts) {
  return SerialLineErrors(Handle, Counts);
}

void TSystem::CatchInterrupts() { Rtl::CatchInterrupts(); }

bool TSystem::Interrupted() { return Rtl::Interrupted(); }

} // namespace Rtl

#if defined(_WIN32)
#include "Windows/System.inc"
#else
#include "Unix/System.inc"
#endif
