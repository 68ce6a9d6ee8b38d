// The program's start and end; what the system adds to them (signals,
// error dialogs, the module's name and address) is the backend's,
// included at the end.
#include "platform/Program.h"

#include "platform/Arguments.h"
#include "platform/Error.h"
#include "platform/System.h"
#include "platform/Text.h"
#include "platform/TextChannel.h"

#include <cinttypes>
#include <exception>
#include <iterator>
#include <string>
#include <typeinfo>

namespace Rtl {

namespace Native {
namespace {
// Prepares the process (signals, error modes) before the arguments are
// taken.
void StartProcess(int Argc, char **Argv);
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

namespace {
int NormalExitStatus = 0;
int UnhandledExitStatus = 1;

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
  LoadParams(Argc, Argv);
  NormalExitStatus = 0;
  UnhandledExitStatus = 1;
  int ExitStatus = 0;
  try {
    Entry();
    ExitStatus = NormalExitStatus;
  } catch (...) {
    ExitStatus = UnhandledExitStatus;
    ReportUnhandled(std::current_exception());
  }
  for (auto It = std::rbegin(UnitShutdowns); It != std::rend(UnitShutdowns);
       ++It)
    (*It)();
  Output().Close();
  ErrOutput().Close();
  return ExitStatus;
}

void SetExitStatus(int Status) { NormalExitStatus = Status; }

void SetUnhandledExitStatus(int Status) { UnhandledExitStatus = Status; }

} // namespace Rtl

#if defined(_WIN32)
#include "Windows/Program.inc"
#else
#include "Unix/Program.inc"
#endif
