// The system calls the runtime makes, behind one seam that a test can
// replace to count calls, deliver short reads or fail on purpose.
#ifndef SEQCHK_PLATFORM_SYSTEM_H
#define SEQCHK_PLATFORM_SYSTEM_H

#include <cstddef>
#include <cstdint>
#include <optional>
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

// How a device that already exists is opened.
enum class TDeviceAccess { Read, Write, ReadWrite };

// What tells one file from another, whichever name or link leads to it:
// the device and inode on POSIX, the volume serial number and file index
// on Windows.
struct TFileIdentity {
  std::uint64_t Volume = 0;
  std::uint64_t File = 0;
  bool operator==(const TFileIdentity &) const = default;
};

// A serial line's settings: BAUD bits a second, the frame, the flow
// control. The line is always raw: every byte as it is, both ways.
enum class TParity { None, Even, Odd, Mark, Space };
enum class TFlow { None, RtsCts, XonXoff };
struct TLineSettings {
  std::uint32_t Baud = 0;
  int DataBits = 8; // 5 to 8
  TParity Parity = TParity::None;
  int StopBits = 1; // 1 or 2
  TFlow Flow = TFlow::None;
  bool operator==(const TLineSettings &) const = default;
};

// What a line's UART counted: characters with a framing or parity error,
// overruns (of the UART or of the driver's buffer), breaks.
struct TLineErrors {
  std::uint64_t Framing = 0;
  std::uint64_t Parity = 0;
  std::uint64_t Overrun = 0;
  std::uint64_t Break = 0;
  bool operator==(const TLineErrors &) const = default;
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
  // Opens a device (or any file) that exists, without creating or emptying
  // anything, and without waiting for a modem's carrier; a FIFO opened to
  // be written waits for its reader.
  virtual TOpenResult OpenDevice(const std::string &Name, TDeviceAccess Access);
  // A second handle on what Handle is open on, closed on its own.
  virtual TOpenResult DuplicateHandle(THandle Handle);
  // The identity of the file Name, looked up without opening it to read or
  // write (nothing is created, emptied or waited for); none when it does
  // not exist, is not a file or a disk (a terminal, a pipe, a serial line,
  // /dev/null: writing it spoils nothing that is read), or the system
  // cannot tell.
  virtual std::optional<TFileIdentity> FileIdentity(const std::string &Name);
  // The identity of what Handle is open on, on the same terms; none where
  // the system cannot tell (a handle that is not open).
  virtual std::optional<TFileIdentity> HandleIdentity(THandle Handle);
  virtual void CloseHandle(THandle Handle);
  // Renames the file From to To, replacing a file To in one step, so that a
  // reader of To sees the old file or the new one, never a part. 0, or the
  // system's error code.
  virtual std::int32_t RenameFile(const std::string &From,
                                  const std::string &To);
  // Deletes the file Name, where it exists; what it was does not matter.
  virtual void RemoveFile(const std::string &Name);
  // One read: delivers what the system gives, 0 bytes at the end of the
  // input; interrupted calls are retried.
  virtual TIoResult ReadFile(THandle Handle, void *Buffer, std::size_t Count);
  // One read at Offset, leaving the file position alone (a disk file).
  virtual TIoResult ReadFileAt(THandle Handle, void *Buffer, std::size_t Count,
                               std::uint64_t Offset);
  // How many threads gain by reading one disk file at once with
  // ReadFileAt: about one a core, fewer where the system makes positional
  // reads on one handle wait for each other.
  virtual unsigned PositionalReaders();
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

  // Serial lines (SerialLine.h). Makes the line on Handle raw, as Settings
  // says, and throws away what is queued on it; Saved receives what it
  // was. 0, or the system's error code (a pipe, a file, a refusal).
  virtual std::int32_t SetLine(THandle Handle, const TLineSettings &Settings,
                               std::string &Saved);
  // Puts back what SetLine saved; Drain first waits for the output.
  virtual void RestoreLine(THandle Handle, const std::string &Saved,
                           bool Drain);
  // The errors the line's UART counted so far; false where the system
  // counts none.
  virtual bool LineErrors(THandle Handle, TLineErrors &Counts);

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
