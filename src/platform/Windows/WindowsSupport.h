// The one gate to <windows.h>: everything that needs the Win32 API includes
// this header instead, so the macros that trim and tame it are set once.
#ifndef SEQCHK_PLATFORM_WINDOWS_WINDOWSSUPPORT_H
#define SEQCHK_PLATFORM_WINDOWS_WINDOWSSUPPORT_H

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace Rtl::Windows {

inline HANDLE ToHandle(std::intptr_t Handle) {
  return reinterpret_cast<HANDLE>(Handle);
}
inline std::intptr_t FromHandle(HANDLE Handle) {
  return reinterpret_cast<std::intptr_t>(Handle);
}

inline std::int32_t LastError() {
  return static_cast<std::int32_t>(::GetLastError());
}

// One request never asks for more than a DWORD can count.
inline DWORD Clamp(std::size_t Count) {
  return static_cast<DWORD>(std::min<std::size_t>(Count, 0x7FFFF000u));
}

// For a serial line this program set (SerialLine.h): the bytes waiting in
// its input queue, its errors counted on the way. False for any other
// handle.
bool PollComm(HANDLE Handle, DWORD &InQueue);

// Owns a handle and closes it when it goes; null and INVALID_HANDLE_VALUE
// both mean "none".
class TScopedHandle {
public:
  TScopedHandle() = default;
  explicit TScopedHandle(HANDLE Handle) : FHandle(Handle) {}
  ~TScopedHandle() { Reset(); }
  TScopedHandle(TScopedHandle &&Other) noexcept
      : FHandle(std::exchange(Other.FHandle, nullptr)) {}
  TScopedHandle &operator=(TScopedHandle &&Other) noexcept {
    if (this != &Other)
      Reset(std::exchange(Other.FHandle, nullptr));
    return *this;
  }
  TScopedHandle(const TScopedHandle &) = delete;
  TScopedHandle &operator=(const TScopedHandle &) = delete;

  HANDLE Get() const noexcept { return FHandle; }
  explicit operator bool() const noexcept {
    return FHandle != nullptr && FHandle != INVALID_HANDLE_VALUE;
  }
  void Reset(HANDLE Handle = nullptr) noexcept {
    if (*this)
      ::CloseHandle(FHandle);
    FHandle = Handle;
  }
  HANDLE Release() noexcept { return std::exchange(FHandle, nullptr); }

private:
  HANDLE FHandle = nullptr;
};

} // namespace Rtl::Windows

#endif
