// The system calls the runtime makes, behind one seam that a test can
// replace to count calls, deliver short reads or fail on purpose.
#ifndef SEQCHK_PLATFORM_SYSTEM_H
#define SEQCHK_PLATFORM_SYSTEM_H

#include <cstddef>
#include <cstdint>
#include <string>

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

struct TOpenResult {
  THandle Handle = InvalidHandle;
  std::int32_t Error = 0; // the system's error code when Handle is invalid
};

// The default methods are the native calls (Unix/System.inc,
// Windows/System.inc); a test installs a subclass with SetSystem.
class TSystem {
public:
  virtual ~TSystem() = default;
  virtual THandle GetStdHandle(TStdHandleId Id);
  // Opens an existing file for reading with the sequential-scan hint, or
  // creates (or empties) a file for reading and writing.
  virtual TOpenResult OpenFile(const std::string &Name, bool ForWriting);
  // Opens a file for writing only: a regular file is created or emptied, a
  // device or a FIFO is opened as it is.
  virtual TOpenResult CreateOutputFile(const std::string &Name);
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
  // Tells the system that Handle will be written in large pieces for long.
  virtual void AdviseStreamingWrite(THandle Handle);
};

TSystem &System();
// Installs Replacement (null: the native calls); returns the previous one.
TSystem *SetSystem(TSystem *Replacement);

} // namespace Rtl

#endif
