/*
 * Turns a stream's sequential and positional reads into single calls on whichever TSystem is
 * installed at that moment.
 */
#include "platform/Stream.h"

namespace Rtl {

TReadResult THandleStream::Read(void *Buffer, std::size_t Count) {
  const TIoResult Result = System().ReadFile(FHandle, Buffer, Count);
  // An error discards any partial count: 5 bytes with error 9 become {0, 9}.
  return {Result.Error ? 0 : Result.Count, Result.Error};
}

TReadResult THandleStream::ReadAt(void *Buffer, std::size_t Count,
                                  std::uint64_t Offset) {
  const TIoResult Result = System().ReadFileAt(FHandle, Buffer, Count, Offset);
  return {Result.Error ? 0 : Result.Count, Result.Error};
}

} // namespace Rtl
