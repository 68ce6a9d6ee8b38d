// The runtime layer under seqchk: errors, the process arguments, handle
// streams, the two text channels and the program's start and end.
//
// Everything here is portable. What differs between systems lives behind
// TSystem (whose default methods are the native system calls) and a few
// free functions, implemented once per system: Unix/Rtl.inc for POSIX and
// Windows/Rtl.inc for Win32.
#ifndef SEQCHK_PLATFORM_RTL_H
#define SEQCHK_PLATFORM_RTL_H

#include <cstddef>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Rtl {

// ---------------------------------------------------------------- errors

// The base of every error the tool reports; its message is the text the
// user sees.
class Exception : public std::exception {
public:
  explicit Exception(std::string Message);
  const std::string &Message() const noexcept { return FMessage; }
  const char *what() const noexcept override { return FMessage.c_str(); }
  virtual const char *ClassName() const noexcept { return "Exception"; }

  // Where the error was raised, for the report of an unhandled error; null
  // when nobody recorded it.
  const void *RaiseAddress = nullptr;

private:
  std::string FMessage;
};

// A system call failed and the run cannot go on without it.
class EOSError : public Exception {
public:
  explicit EOSError(std::int32_t ErrorCode);
  std::int32_t ErrorCode() const noexcept { return FErrorCode; }
  const char *ClassName() const noexcept override { return "EOSError"; }

private:
  std::int32_t FErrorCode;
};

// A write to standard output or standard error failed.
class EInOutError : public Exception {
public:
  explicit EInOutError(std::int32_t ErrorCode);
  std::int32_t ErrorCode() const noexcept { return FErrorCode; }
  const char *ClassName() const noexcept override { return "EInOutError"; }

  // The code used when a standard handle cannot be written at all.
  static constexpr std::int32_t UnusableHandle = 105;

private:
  std::int32_t FErrorCode;
};

class EOutOfMemory : public Exception {
public:
  EOutOfMemory();
  const char *ClassName() const noexcept override { return "EOutOfMemory"; }
};

// Raises EOSError for ErrorCode, recording the caller as the place of the
// error.
[[noreturn]] void RaiseOSError(std::int32_t ErrorCode);

// ---------------------------------------------------------------- text

// printf-style formatting into a string.
std::string Format(const char *Fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Case-insensitive equality under the user's locale (at least the two
// cases of every ASCII letter are equal).
bool SameText(std::string_view A, std::string_view B);

// Converts Text to a 32-bit integer: leading blanks, an optional sign, then
// decimal digits or a hexadecimal number ("$", "x", "X", "0x" or "0X" and
// up to eight significant digits, read as two's complement). Anything else,
// or a decimal out of range, is invalid and leaves Value alone.
bool TryStrToInt(std::string_view Text, std::int32_t &Value);

// The system's description of an error code, without trailing blanks,
// control characters and periods; empty when the system has none.
std::string SysErrorMessage(std::int32_t ErrorCode);

// ---------------------------------------------------------------- arguments

// The process arguments after the program's own name.
std::size_t ParamCount();
// Argument Index, counted from 1; empty outside 1..ParamCount().
std::string ParamStr(std::size_t Index);
// Replaces the argument list (the program's start does this; tests too).
void SetParams(std::vector<std::string> Params);

// Steps over one character of a zero-terminated string, as CharNextA does:
// a double-byte character counts as one, and the terminator is never
// passed.
using TCharNext = const char *(*)(const char *);

// Splits a Windows command line into the arguments after the program's
// name. Characters 1 to 32 separate arguments; a pair of quotes where an
// argument would begin is skipped; a quote opens a stretch that runs to the
// next quote or the end of the line, separators included, and both quotes
// are dropped. There is no escape character, and no argument is empty.
// Next steps through the line (null: one byte at a time).
std::vector<std::string> SplitCommandLine(const char *Line,
                                          TCharNext Next = nullptr);

// ---------------------------------------------------------------- system

// A system handle: a file descriptor, or a Windows HANDLE.
using THandle = std::intptr_t;
inline constexpr THandle InvalidHandle = -1;

enum class TStdHandleId { Input, Output, Error };

enum class TFileType { Unknown, Disk, Char, Pipe };

struct TIoResult {
  std::size_t Count = 0;  // bytes moved
  std::int32_t Error = 0; // 0, or the system's error code
};

struct TOpenResult {
  THandle Handle = InvalidHandle;
  std::int32_t Error = 0; // the system's error code when Handle is invalid
};

// The system calls the runtime makes. The default methods are the native
// calls; a test installs a subclass with SetSystem to count calls, deliver
// short reads or fail on purpose.
class TSystem {
public:
  virtual ~TSystem() = default;
  virtual THandle GetStdHandle(TStdHandleId Id);
  // Opens an existing file for reading with the sequential-scan hint, or
  // creates (or empties) a file for reading and writing.
  virtual TOpenResult OpenFile(const std::string &Name, bool ForWriting);
  virtual void CloseHandle(THandle Handle);
  // One read: delivers what the system gives, 0 bytes at the end of the
  // input; interrupted calls are retried.
  virtual TIoResult ReadFile(THandle Handle, void *Buffer, std::size_t Count);
  // Writes the whole buffer unless an error stops it.
  virtual TIoResult WriteFile(THandle Handle, const void *Buffer,
                              std::size_t Count);
  virtual TFileType GetFileType(THandle Handle);
  // Tells the system that Handle will be read once, front to back.
  virtual void AdviseSequentialRead(THandle Handle);
};

TSystem &System();
// Installs Replacement (null: the native calls); returns the previous one.
TSystem *SetSystem(TSystem *Replacement);

// ---------------------------------------------------------------- streams

struct TReadResult {
  std::size_t Count = 0;  // bytes delivered; 0 with Error 0 is the end
  std::int32_t Error = 0; // 0, or the system's error code of a failed read
};

class TStream {
public:
  virtual ~TStream() = default;
  // Reads up to Count bytes into Buffer in one request. Never raises.
  virtual TReadResult Read(void *Buffer, std::size_t Count) = 0;
};

// A stream over a system handle, without buffering of its own: every read
// is one system read straight into the caller's buffer.
class THandleStream : public TStream {
public:
  explicit THandleStream(THandle Handle) : FHandle(Handle) {}
  TReadResult Read(void *Buffer, std::size_t Count) override;
  THandle Handle() const noexcept { return FHandle; }

protected:
  void SetHandle(THandle Handle) noexcept { FHandle = Handle; }

private:
  THandle FHandle;
};

// ---------------------------------------------------------------- memory

// A buffer of Size bytes, aligned for the system's pages and not cleared,
// so a large buffer costs nothing until it is used. Raises EOutOfMemory.
class TPageBuffer {
public:
  static constexpr std::size_t Alignment = 4096;
  explicit TPageBuffer(std::size_t Size);
  unsigned char *Data() const noexcept { return FData.get(); }
  std::size_t Size() const noexcept { return FSize; }

private:
  struct TFree {
    void operator()(unsigned char *P) const noexcept;
  };
  std::unique_ptr<unsigned char, TFree> FData;
  std::size_t FSize;
};

// ---------------------------------------------------------------- text out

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

// ---------------------------------------------------------------- program

// Runs a console program: takes the arguments, calls Entry, reports an
// error that escapes it on standard error, shuts the units down in the
// reverse order of UnitShutdowns, closes the text channels and returns the
// exit status (0, or 1 after an unhandled error).
int RunConsoleProgram(int Argc, char **Argv, void (*Entry)(),
                      std::initializer_list<void (*)()> UnitShutdowns);

} // namespace Rtl

#endif
