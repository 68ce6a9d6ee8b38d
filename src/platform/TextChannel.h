// The two text channels, standard output and standard error.
#ifndef SEQCHK_PLATFORM_TEXTCHANNEL_H
#define SEQCHK_PLATFORM_TEXTCHANNEL_H

#include "platform/System.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Rtl {

// A text channel over a standard handle. It is opened on its first write;
// a console gets every line at once, a file or pipe when the 128-byte buffer
// is full and when the channel is closed. A failed write raises EInOutError
// and drops its bytes.
class TTextChannel {
public:
  explicit TTextChannel(TStdHandleId Id) : FId(Id) {}
  TTextChannel(const TTextChannel &) = delete;
  TTextChannel &operator=(const TTextChannel &) = delete;

  // Writes Text and CR LF.
  void WriteLine(std::string_view Text);
  // Writes Bytes as they are, with no line end (a status line redrawn in
  // place, say); they go out with the next flush.
  void Write(std::string_view Bytes);
  // From now on every line is handed to the system as soon as it is
  // complete, as on a console: a log that is read while the run goes on,
  // or that outlives a killed run, then has every line in it.
  void SetLineFlush(bool On) noexcept { FLineFlush = On; }
  // Hands what is buffered to the system; raises on failure.
  void Flush();
  // The same without raising: a failure is kept for the next Flush (or
  // the next full buffer) to raise, so that a line on the other channel,
  // which asked for this, is not the one that fails. Lines on two
  // channels that share a pipe (2>&1) keep their order this way.
  void HandOver() noexcept;
  // Hands over what is buffered, ignoring failures, and forgets the handle.
  void Close() noexcept;

private:
  void Open();
  void Append(std::string_view Bytes);

  static constexpr std::size_t BufferSize = 128;
  TStdHandleId FId;
  bool FOpen = false;
  bool FConsole = false;
  bool FLineFlush = false;
  THandle FHandle = InvalidHandle;
  std::size_t FUsed = 0;
  std::int32_t FFailed = 0; // a failure of HandOver, still to be raised
  char FBuffer[BufferSize] = {};
};

TTextChannel &Output();
TTextChannel &ErrOutput();

} // namespace Rtl

#endif
