// Input streams: the read operation the checker relies on, and a stream
// over a system handle.
#ifndef SEQCHK_PLATFORM_STREAM_H
#define SEQCHK_PLATFORM_STREAM_H

#include "platform/System.h"

#include <cstddef>
#include <cstdint>

namespace Rtl {

struct TReadResult {
  std::size_t Count = 0;  // bytes delivered; 0 with Error 0 is the end
  std::int32_t Error = 0; // 0, or the system's error code of a failed read
};

class TStream {
public:
  virtual ~TStream() = default;
  // Reads up to Count bytes into Buffer in one request. Never raises.
  virtual TReadResult Read(void *Buffer, std::size_t Count) = 0;
  // Waits up to TimeoutMs for a read to have something to deliver; a
  // stream that never waits is always ready.
  virtual TWaitResult WaitForData(int /*TimeoutMs*/) {
    return TWaitResult::Ready;
  }
  // False when a read never waits (a disk file), so nobody need ask.
  virtual bool MayWait() { return true; }
};

// A stream over a system handle, without buffering of its own: every read
// is one system read straight into the caller's buffer.
class THandleStream : public TStream {
public:
  explicit THandleStream(THandle Handle) : FHandle(Handle) {}
  TReadResult Read(void *Buffer, std::size_t Count) override;
  TWaitResult WaitForData(int TimeoutMs) override {
    return System().WaitForInput(FHandle, TimeoutMs);
  }
  bool MayWait() override {
    return System().GetFileType(FHandle) != TFileType::Disk;
  }
  THandle Handle() const noexcept { return FHandle; }

protected:
  void SetHandle(THandle Handle) noexcept { FHandle = Handle; }

private:
  THandle FHandle;
};

} // namespace Rtl

#endif
