// The two text channels, standard output and standard error.
#ifndef SEQCHK_PLATFORM_TEXTCHANNEL_H
#define SEQCHK_PLATFORM_TEXTCHANNEL_H

#include "platform/System.h"

#include <cstddef>
#include <functional>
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
  // Hands what is buffered to the system; raises on failure.
  void Flush();
  // Hands over what is buffered, ignoring failures, and forgets the handle.
  void Close() noexcept;

private:
  void Open();
  void Append(std::string_view Bytes);

  static constexpr std::size_t BufferSize = 128;
  TStdHandleId FId;
  bool FOpen = false;
  bool FConsole = false;
  THandle FHandle = InvalidHandle;
  std::size_t FUsed = 0;
  char FBuffer[BufferSize] = {};
};

TTextChannel &Output();
TTextChannel &ErrOutput();

// Called before any line is written to either channel (null: nothing), so
// that a live status line on the terminal can get out of the way.
void SetBeforeLine(std::function<void()> Hook);

} // namespace Rtl

#endif
