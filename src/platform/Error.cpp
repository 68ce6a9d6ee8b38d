// The error classes and their messages; the system's texts for its error
// codes come from the backend included at the end.
#include "platform/Error.h"

#include "platform/Text.h"

#include <string>
#include <utility>

namespace Rtl {

namespace Native {
namespace {
// The system's raw text for an error code; empty when it has none.
std::string RawErrorMessage(std::int32_t ErrorCode);
// The fixed message of a failed write's error code, or null for the
// generic "I/O error %d".
const char *InOutErrorText(std::int32_t ErrorCode);
} // namespace
} // namespace Native

#if defined(__GNUC__)
#define RTL_NOINLINE __attribute__((noinline))
#define RTL_CALLER_ADDRESS() __builtin_return_address(0)
#else
#define RTL_NOINLINE
#define RTL_CALLER_ADDRESS() nullptr
#endif

Exception::Exception(std::string Message) : FMessage(std::move(Message)) {}

namespace {
std::string OSErrorMessage(std::int32_t ErrorCode) {
  if (ErrorCode == 0)
    return "A call to an OS function failed";
  return Format("System Error.  Code: %d.\r\n", static_cast<int>(ErrorCode)) +
         SysErrorMessage(ErrorCode);
}

std::string InOutErrorMessage(std::int32_t ErrorCode) {
  if (const char *Text = Native::InOutErrorText(ErrorCode))
    return Text;
  return Format("I/O error %d", static_cast<int>(ErrorCode));
}
} // namespace

EOSError::EOSError(std::int32_t ErrorCode)
    : Exception(OSErrorMessage(ErrorCode)), FErrorCode(ErrorCode) {}

EInOutError::EInOutError(std::int32_t ErrorCode)
    : Exception(InOutErrorMessage(ErrorCode)), FErrorCode(ErrorCode) {}

EOutOfMemory::EOutOfMemory() : Exception("Out of memory") {}

RTL_NOINLINE void RaiseOSError(std::int32_t ErrorCode) {
  EOSError E(ErrorCode);
  E.RaiseAddress = RTL_CALLER_ADDRESS();
  throw E;
}

RTL_NOINLINE void RaiseInOutError(std::int32_t ErrorCode) {
  EInOutError E(ErrorCode);
  E.RaiseAddress = RTL_CALLER_ADDRESS();
  throw E;
}

std::string SysErrorMessage(std::int32_t ErrorCode) {
  std::string Text = Native::RawErrorMessage(ErrorCode);
  while (!Text.empty() &&
         (static_cast<unsigned char>(Text.back()) <= 32 || Text.back() == '.'))
    Text.pop_back();
  return Text;
}

} // namespace Rtl

#if defined(_WIN32)
#include "Windows/Error.inc"
#else
#include "Unix/Error.inc"
#endif
