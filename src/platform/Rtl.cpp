// The portable half of the runtime layer. The system-specific half is
// included at the end of this file, one backend per system.
#include "platform/Rtl.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <typeinfo>
#include <utility>

namespace Rtl {

// What each backend provides besides the TSystem methods.
namespace Native {
namespace {
// Takes the arguments and prepares the process (signals, console mode).
void StartProcess(int Argc, char **Argv);
// The system's raw text for an error code; empty when it has none.
std::string RawErrorMessage(std::int32_t ErrorCode);
// The fixed message of a failed write's error code, or null for the
// generic "I/O error %d".
const char *InOutErrorText(std::int32_t ErrorCode);
// The running program's file name, without its directory.
std::string ModuleFileName();
// Address relative to the start of the module that contains it.
std::uintptr_t ModuleRelative(const void *Address);
// Converts the report of an unhandled error to the console's code page.
std::string ToConsoleText(std::string Text);
// Offers an error that escaped the program to the system's own handling
// of unhandled errors; true when the system took it, and the program then
// reports nothing itself.
bool SystemTakesUnhandled(const void *Address);
} // namespace
} // namespace Native

#if defined(__GNUC__)
#define RTL_NOINLINE __attribute__((noinline))
#define RTL_CALLER_ADDRESS() __builtin_return_address(0)
#else
#define RTL_NOINLINE
#define RTL_CALLER_ADDRESS() nullptr
#endif

// ---------------------------------------------------------------- errors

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

[[noreturn]] RTL_NOINLINE void RaiseInOutError(std::int32_t ErrorCode) {
  EInOutError E(ErrorCode);
  E.RaiseAddress = RTL_CALLER_ADDRESS();
  throw E;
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

// ---------------------------------------------------------------- text

std::string Format(const char *Fmt, ...) {
  va_list Args;
  va_start(Args, Fmt);
  va_list Again;
  va_copy(Again, Args);
  const int Length = std::vsnprintf(nullptr, 0, Fmt, Args);
  va_end(Args);
  std::string Result;
  if (Length > 0) {
    Result.resize(static_cast<std::size_t>(Length));
    std::vsnprintf(Result.data(), Result.size() + 1, Fmt, Again);
  }
  va_end(Again);
  return Result;
}

namespace {
int HexDigit(char C) {
  if (C >= '0' && C <= '9')
    return C - '0';
  if (C >= 'a' && C <= 'f')
    return C - 'a' + 10;
  if (C >= 'A' && C <= 'F')
    return C - 'A' + 10;
  return -1;
}
} // namespace

bool TryStrToInt(std::string_view Text, std::int32_t &Value) {
  std::size_t I = 0;
  while (I < Text.size() && Text[I] == ' ')
    ++I;
  bool Negative = false;
  if (I < Text.size() && (Text[I] == '+' || Text[I] == '-'))
    Negative = Text[I++] == '-';

  bool Hex = false;
  if (I < Text.size() && (Text[I] == '$' || Text[I] == 'x' || Text[I] == 'X')) {
    Hex = true;
    ++I;
  } else if (I + 1 < Text.size() && Text[I] == '0' &&
             (Text[I + 1] == 'x' || Text[I + 1] == 'X')) {
    Hex = true;
    I += 2;
  }
  if (I == Text.size())
    return false; // no digit at all

  // Accumulate in 64 bits and stop as soon as the value is out of reach,
  // so any number of leading zeros is fine and nothing overflows.
  const std::uint64_t Limit =
      Hex ? 0xFFFFFFFFu : (Negative ? 0x80000000u : 0x7FFFFFFFu);
  const std::uint64_t Base = Hex ? 16 : 10;
  std::uint64_t Magnitude = 0;
  for (; I < Text.size(); ++I) {
    const int Digit = HexDigit(Text[I]);
    if (Digit < 0 || static_cast<std::uint64_t>(Digit) >= Base)
      return false;
    Magnitude = Magnitude * Base + static_cast<std::uint64_t>(Digit);
    if (Magnitude > Limit)
      return false;
  }
  // Hexadecimal digits are the 32 bits of a two's-complement number, and
  // "-" negates modulo 2^32; a decimal is simply signed.
  std::uint32_t Bits = static_cast<std::uint32_t>(Magnitude);
  if (Negative)
    Bits = 0u - Bits;
  Value = static_cast<std::int32_t>(Bits);
  return true;
}

std::string SysErrorMessage(std::int32_t ErrorCode) {
  std::string Text = Native::RawErrorMessage(ErrorCode);
  while (!Text.empty() &&
         (static_cast<unsigned char>(Text.back()) <= 32 || Text.back() == '.'))
    Text.pop_back();
  return Text;
}

// ---------------------------------------------------------------- arguments

namespace {
std::vector<std::string> &Params() {
  static std::vector<std::string> List;
  return List;
}
} // namespace

std::size_t ParamCount() { return Params().size(); }

std::string ParamStr(std::size_t Index) {
  if (Index == 0 || Index > Params().size())
    return {};
  return Params()[Index - 1];
}

void SetParams(std::vector<std::string> List) { Params() = std::move(List); }

namespace {
bool IsSeparator(char C) {
  const auto Code = static_cast<unsigned char>(C);
  return Code >= 1 && Code <= 32;
}
} // namespace

std::vector<std::string> SplitCommandLine(const char *Line, TCharNext Next) {
  // Always moves on, whatever the stepper says, so a line cannot hang us.
  const auto Step = [Next](const char *P) {
    const char *Q = Next ? Next(P) : P + 1;
    return Q > P ? Q : P + 1;
  };
  std::vector<std::string> List;
  const char *P = Line ? Line : "";
  for (bool ProgramName = true;; ProgramName = false) {
    for (;;) {
      while (IsSeparator(*P))
        P = Step(P);
      if (P[0] != '"' || P[1] != '"')
        break;
      P += 2; // "" where an argument would begin is no argument
    }
    std::string Argument;
    const auto Take = [&] {
      const char *Q = Step(P);
      Argument.append(P, Q);
      P = Q;
    };
    while (*P != '\0' && !IsSeparator(*P)) {
      if (*P != '"') {
        Take();
        continue;
      }
      P = Step(P);
      while (*P != '\0' && *P != '"')
        Take();
      if (*P != '\0')
        P = Step(P);
    }
    // Only the end of the line leaves an argument empty.
    if (Argument.empty())
      break;
    if (!ProgramName)
      List.push_back(std::move(Argument));
  }
  return List;
}

// ---------------------------------------------------------------- system

namespace {
TSystem NativeSystem;
TSystem *CurrentSystem = &NativeSystem;
} // namespace

TSystem &System() { return *CurrentSystem; }

TSystem *SetSystem(TSystem *Replacement) {
  TSystem *Previous = CurrentSystem;
  CurrentSystem = Replacement ? Replacement : &NativeSystem;
  return Previous == &NativeSystem ? nullptr : Previous;
}

// ---------------------------------------------------------------- streams

TReadResult THandleStream::Read(void *Buffer, std::size_t Count) {
  const TIoResult Result = System().ReadFile(FHandle, Buffer, Count);
  return {Result.Error ? 0 : Result.Count, Result.Error};
}

// ---------------------------------------------------------------- memory

TPageBuffer::TPageBuffer(std::size_t Size)
    : FData(static_cast<unsigned char *>(
          ::operator new(std::max<std::size_t>(Size, 1),
                         std::align_val_t(Alignment), std::nothrow))),
      FSize(Size) {
  if (!FData)
    throw EOutOfMemory();
}

void TPageBuffer::TFree::operator()(unsigned char *P) const noexcept {
  ::operator delete(P, std::align_val_t(Alignment));
}

// ---------------------------------------------------------------- text out

void TTextChannel::Open() {
  const THandle Handle = System().GetStdHandle(FId);
  const TFileType Type = Handle == InvalidHandle ? TFileType::Unknown
                                                 : System().GetFileType(Handle);
  if (Type == TFileType::Unknown)
    RaiseInOutError(EInOutError::UnusableHandle);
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
  if (FConsole)
    Flush();
}

void TTextChannel::Append(std::string_view Bytes) {
  while (!Bytes.empty()) {
    const std::size_t Part = std::min(BufferSize - FUsed, Bytes.size());
    std::memcpy(FBuffer + FUsed, Bytes.data(), Part);
    FUsed += Part;
    Bytes.remove_prefix(Part);
    if (FUsed == BufferSize)
      Flush();
  }
}

void TTextChannel::Flush() {
  if (FUsed == 0)
    return;
  const TIoResult Result = System().WriteFile(FHandle, FBuffer, FUsed);
  FUsed = 0; // the bytes of a failed write are dropped
  if (Result.Error)
    RaiseInOutError(Result.Error);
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
}

TTextChannel &Output() {
  static TTextChannel Channel(TStdHandleId::Output);
  return Channel;
}

TTextChannel &ErrOutput() {
  static TTextChannel Channel(TStdHandleId::Error);
  return Channel;
}

// ---------------------------------------------------------------- program

namespace {
// Writes the report of an error that escaped the program straight to the
// standard-error handle, bypassing its text channel, which may be the very
// thing that failed.
void ReportUnhandled(std::exception_ptr Error) noexcept {
  std::string ClassName;
  std::string Message; // stays empty for anything but an Exception
  const void *Address = nullptr;
  try {
    std::rethrow_exception(Error);
  } catch (const Exception &E) {
    ClassName = E.ClassName();
    Message = E.Message();
    Address = E.RaiseAddress;
  } catch (const std::exception &E) {
    ClassName = typeid(E).name();
  } catch (...) {
    ClassName = "(unknown)";
  }
  if (Native::SystemTakesUnhandled(Address))
    return;

  Output().Close();

  try {
    const char *Period = !Message.empty() && Message.back() != '.' ? "." : "";
    const std::string Report = Format(
        "Exception %s in module %s at %08" PRIXPTR ".\r\n%s%s\r\n\r\n",
        ClassName.c_str(), Native::ModuleFileName().c_str(),
        Native::ModuleRelative(Address) & 0xFFFFFFFFu, Message.c_str(), Period);
    const std::string Text = Native::ToConsoleText(Report);
    TSystem &Sys = System();
    Sys.WriteFile(Sys.GetStdHandle(TStdHandleId::Error), Text.data(),
                  Text.size());
  } catch (...) {
    // Out of memory while reporting: there is nothing more to say.
  }
}
} // namespace

int RunConsoleProgram(int Argc, char **Argv, void (*Entry)(),
                      std::initializer_list<void (*)()> UnitShutdowns) {
  Native::StartProcess(Argc, Argv);
  int ExitStatus = 0;
  try {
    Entry();
  } catch (...) {
    ExitStatus = 1;
    ReportUnhandled(std::current_exception());
  }
  for (auto It = std::rbegin(UnitShutdowns); It != std::rend(UnitShutdowns);
       ++It)
    (*It)();
  Output().Close();
  ErrOutput().Close();
  return ExitStatus;
}

} // namespace Rtl

#if defined(_WIN32)
#include "Windows/Rtl.inc"
#else
#include "Unix/Rtl.inc"
#endif
