// The seam itself; the native calls are the backend's, included at the end.
#include "platform/System.h"

namespace Rtl {

namespace {
TSystem NativeSystem;
TSystem *CurrentSystem = &NativeSystem;
} // namespace

TSystem &System() { return *CurrentSystem; }

TSystem *SetSystem(TSystem *Replacement) {
  TSystem *Previous = CurrentSystem;
  CurrentSystem = Replacement ? Replacement : &NativeSystem;
  return Previous == &NativeSystem ? nullptr : Previous;
}

} // namespace Rtl

#if defined(_WIN32)
#include "Windows/System.inc"
#else
#include "Unix/System.inc"
#endif
