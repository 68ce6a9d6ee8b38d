// The system calls the runtime makes, behind one seam that a test can
// replace to count calls, deliver short reads or fail on purpose.
#ifndef SEQCHK_PLATFORM_SYSTEM_H
#define SEQCHK_PLATFORM_SYSTEM_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Rtl {

// A system handle: a file descriptor, or a Windows HANDLE.
using THandle = std::intptr_t;
inline constexpr THandle InvalidHandle = -1;

enum class TStdHandleId { Input, Output, Error };

enum class TFileType { Unknown, Disk, Char, Pipe };

struct TIoResult {
  std::size_t Count = 0;  // bytes moved
  std::int32_t Error = 0; // 0, or the system's error code
};

enum class TWaitResult {
  Ready,      // a read will not wait (data, the end, or an error to report)
  TimedOut,   // nothing came in the time given
  Interrupted // the user interrupted the program
};

struct TOpenResult {
  THandle Handle = InvalidHandle;
  std::int32_t Error = 0; // the system's error code when Handle is invalid
};

// The default methods are the native calls (Unix/System.inc,
// Windows/System.inc); a test installs a subclass with SetSystem.
class TSystem {
public:
  virtual ~TSystem() = default;
  // The arguments after the program's name (see SystemArguments).
  virtual std::vector<std::string> ProcessArguments(int Argc, char **Argv);
  virtual THandle GetStdHandle(TStdHandleId Id);
  // Opens an existing file for reading with the sequential-scan hint, or
  // creates (or empties) a file for reading and writing. NoWait opens a
  // FIFO for reading without waiting for its writer: the wait then
  // happens in WaitForInput, where a timeout can end it.
  virtual TOpenResult OpenFile(const std::string &Name, bool ForWriting,
                               bool NoWait = false);
  // Opens a file for writing only: a regular file is created or emptied, a
  // device or a FIFO is opened as it is.
  virtual TOpenResult CreateOutputFile(const std::string &Name);
  virtual void CloseHandle(THandle Handle);
  // One read: delivers what the system gives, 0 bytes at the end of the
  // input; interrupted calls are retried.
  virtual TIoResult ReadFile(THandle Handle, void *Buffer, std::size_t Count);
  // One read at Offset, leaving the file position alone (a disk file).
  virtual TIoResult ReadFileAt(THandle Handle, void *Buffer, std::size_t Count,
                               std::uint64_t Offset);
  // The file position of a disk file; false where it has none.
  virtual bool GetFilePosition(THandle Handle, std::uint64_t &Offset);
  virtual void SetFilePosition(THandle Handle, std::uint64_t Offset);
  // Writes the whole buffer unless an error stops it.
  virtual TIoResult WriteFile(THandle Handle, const void *Buffer,
                              std::size_t Count);
  virtual TFileType GetFileType(THandle Handle);
  // Waits up to TimeoutMs for a read on Handle to have something to
  // deliver. A disk file never waits. It may come back early.
  virtual TWaitResult WaitForInput(THandle Handle, int TimeoutMs);
  // True when Handle is a terminal (a console) that a person watches.
  virtual bool IsTerminal(THandle Handle);
  // The bytes still to be read from Handle, where that is known (a
  // regular file, a block device).
  virtual bool GetInputSize(THandle Handle, std::uint64_t &Size);
  // Tells the system that Handle will be read once, front to back.
  virtual void AdviseSequentialRead(THandle Handle);
  // Tells the system that Handle will be written in large pieces for long.
  virtual void AdviseStreamingWrite(THandle Handle);
  // Tells the system that the Size bytes at Memory, not yet touched, will
  // be read at random: large pages save the processor a page walk a read.
  virtual void AdviseRandomAccess(void *Memory, std::size_t Size);
  // The width of the terminal Handle is, in columns; 0 when not known.
  virtual int TerminalColumns(THandle Handle);

  // Time and interruptions come through here too, so that a test can run
  // timeouts and schedules on a clock of its own without sleeping.
  // Nanoseconds since some fixed point; never goes backwards.
  virtual std::int64_t MonotonicNanoseconds();
  // Sleeps for about Nanoseconds (nothing when it is 0 or less).
  virtual void SleepNanoseconds(std::int64_t Nanoseconds);
  // Milliseconds since 1970-01-01 UTC, and how far local time is ahead of
  // UTC at a given second.
  virtual std::int64_t WallClockMilliseconds();
  virtual std::int64_t LocalOffsetSeconds(std::int64_t UnixSeconds);
  // From now on the first interruption only raises a flag, which
  // Interrupted reads (see Interrupt.h).
  virtual void CatchInterrupts();
  virtual bool Interrupted();
};

TSystem &System();
// Installs Replacement (null: the native calls); returns the previous one.
TSystem *SetSystem(TSystem *Replacement);

} // namespace Rtl

#endif
