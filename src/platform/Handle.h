// A system handle that closes itself: whoever holds one owns the handle,
// and it is closed exactly once, through the system seam, when the owner
// goes.
#ifndef SEQCHK_PLATFORM_HANDLE_H
#define SEQCHK_PLATFORM_HANDLE_H

#include "platform/System.h"

#include <utility>

namespace Rtl {

class TOwnedHandle {
public:
  TOwnedHandle() = default;
  explicit TOwnedHandle(THandle Handle) noexcept : FHandle(Handle) {}
  TOwnedHandle(TOwnedHandle &&Other) noexcept : FHandle(Other.Release()) {}
  TOwnedHandle &operator=(TOwnedHandle &&Other) noexcept {
    if (this != &Other)
      Reset(Other.Release());
    return *this;
  }
  TOwnedHandle(const TOwnedHandle &) = delete;
  TOwnedHandle &operator=(const TOwnedHandle &) = delete;
  ~TOwnedHandle() { Reset(); }

  THandle Get() const noexcept { return FHandle; }
  bool Valid() const noexcept { return FHandle != InvalidHandle; }
  // Gives the handle up without closing it.
  THandle Release() noexcept { return std::exchange(FHandle, InvalidHandle); }
  // Closes the handle held, if any, and takes Handle.
  void Reset(THandle Handle = InvalidHandle) noexcept {
    if (FHandle != InvalidHandle)
      System().CloseHandle(FHandle);
    FHandle = Handle;
  }

private:
  THandle FHandle = InvalidHandle;
};

} // namespace Rtl

#endif
