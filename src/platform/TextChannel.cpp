/*
 * Collects text in a fixed buffer and passes it to the system when the buffer fills, when a line
 * has to go out at once, or on request. The first write opens the channel, and a write after Close
 * opens it again. HandOver does the writing and keeps the first error code; Flush turns that code
 * into an exception.
 */
#include "platform/TextChannel.h"

#include "platform/Error.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Rtl {

void TTextChannel::Open() {
  const THandle Handle = System().GetStdHandle(FId);
  const TFileType Type = Handle == InvalidHandle ? TFileType::Unknown
                                                 : System().GetFileType(Handle);
  if (Type == TFileType::Unknown)
    RaiseInOutError(EInOutError::UnusableHandle);
  // The fields change only after the checks, so a failed open leaves the channel closed and the
  // next write tries again.
  FHandle = Handle;
  FConsole = Type == TFileType::Char;
  FUsed = 0;
  FOpen = true;
}

void TTextChannel::WriteLine(std::string_view Text) {
  if (!FOpen)
    Open();
  Append(Text);
  Append("\r\n");
  if (FConsole || FLineFlush)
    Flush();
}

void TTextChannel::Write(std::string_view Bytes) {
  if (!FOpen)
    Open();
  Append(Bytes);
}

void TTextChannel::Append(std::string_view Bytes) {
  while (!Bytes.empty()) {
    const std::size_t Part = std::min(BufferSize - FUsed, Bytes.size());
    std::memcpy(FBuffer + FUsed, Bytes.data(), Part);
    FUsed += Part;
    Bytes.remove_prefix(Part);
    // Emptying a full buffer at once keeps Part above 0 on each pass: 300 bytes into an empty
    // buffer flush twice and leave 44.
    if (FUsed == BufferSize)
      Flush();
  }
}

void TTextChannel::Flush() {
  HandOver();
  if (const std::int32_t Error = std::exchange(FFailed, 0))
    RaiseInOutError(Error);
}

void TTextChannel::HandOver() noexcept {
  if (FUsed == 0)
    return;
  const TIoResult Result = System().WriteFile(FHandle, FBuffer, FUsed);
  FUsed = 0; // the bytes of a failed write are dropped
  if (Result.Error && FFailed == 0)
    FFailed = Result.Error;
}

void TTextChannel::Close() noexcept {
  if (!FOpen)
    return;
  try {
    Flush();
  } catch (...) {
    // Nobody is left to tell at the end of the run.
  }
  FOpen = false;
  FUsed = 0;
  FFailed = 0;
  FLineFlush = false;
}

TTextChannel &Output() {
  static TTextChannel Channel(TStdHandleId::Output);
  return Channel;
}

TTextChannel &ErrOutput() {
  static TTextChannel Channel(TStdHandleId::Error);
  return Channel;
}

} // namespace Rtl
