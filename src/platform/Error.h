// The errors the tool reports: each carries the text the user sees.
#ifndef SEQCHK_PLATFORM_ERROR_H
#define SEQCHK_PLATFORM_ERROR_H

#include <cstdint>
#include <exception>
#include <string>

namespace Rtl {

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

// Raise EOSError or EInOutError for ErrorCode, recording the caller as the
// place of the error.
[[noreturn]] void RaiseOSError(std::int32_t ErrorCode);
[[noreturn]] void RaiseInOutError(std::int32_t ErrorCode);

// True when a write failed because nobody reads the pipe any more.
bool IsReaderGone(std::int32_t ErrorCode);
// The code such a write gets.
std::int32_t ReaderGoneCode();

// The system's description of an error code, without trailing blanks,
// control characters and periods; empty when the system has none.
std::string SysErrorMessage(std::int32_t ErrorCode);

} // namespace Rtl

#endif
