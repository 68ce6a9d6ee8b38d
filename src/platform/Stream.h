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
  // Where the next read starts, for a stream that can also be read at any
  // offset without moving on (a disk file); false for any other. Such a
  // stream can be read by several threads at once.
  virtual bool Position(std::uint64_t & /*Offset*/) { return false; }
  // One read of up to Count bytes at Offset. Never raises.
  virtual TReadResult ReadAt(void * /*Buffer*/, std::size_t /*Count*/,
                             std::uint64_t /*Offset*/) {
    return {0, 0};
  }
  // Moves the position to Offset, as the reads that ReadAt stood in for
  // would have.
  virtual void Seek(std::uint64_t /*Offset*/) {}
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
  bool Position(std::uint64_t &Offset) override {
    return !MayWait() && System().GetFilePosition(FHandle, Offset);
  }
  TReadResult ReadAt(void *Buffer, std::size_t Count,
                     std::uint64_t Offset) override;
  void Seek(std::uint64_t Offset) override {
    System().SetFilePosition(FHandle, Offset);
  }
  THandle Handle() const noexcept { return FHandle; }

protected:
  void SetHandle(THandle Handle) noexcept { FHandle = Handle; }

private:
  THandle FHandle;
};

} // namespace Rtl

#endif
