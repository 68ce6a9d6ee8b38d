// Runs the program with CreateProcessA; pipes are anonymous Win32 pipes,
// read on threads of their own.
#include "Process.h"

#include "platform/Windows/WindowsSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace {
using Rtl::Windows::TScopedHandle;

void Check(bool Ok, const char *What) {
  if (!Ok)
    throw std::runtime_error(std::string(What) + " failed with " +
                             std::to_string(::GetLastError()));
}

// A pipe whose Child end the child inherits and whose Parent end we keep.
struct TPipe {
  TScopedHandle Parent, Child;
};

TPipe MakePipe(bool ChildReads) {
  HANDLE Read = nullptr, Write = nullptr;
  Check(::CreatePipe(&Read, &Write, nullptr, 0), "CreatePipe");
  TPipe Pipe;
  Pipe.Parent.Reset(ChildReads ? Write : Read);
  Pipe.Child.Reset(ChildReads ? Read : Write);
  Check(::SetHandleInformation(Pipe.Child.Get(), HANDLE_FLAG_INHERIT,
                               HANDLE_FLAG_INHERIT),
        "SetHandleInformation");
  return Pipe;
}

TScopedHandle OpenInheritable(const std::string &Path, bool ForWriting) {
  SECURITY_ATTRIBUTES Inherit{sizeof Inherit, nullptr, TRUE};
  TScopedHandle File(::CreateFileA(Path.c_str(),
                                   ForWriting ? GENERIC_WRITE : GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, &Inherit,
                                   ForWriting ? CREATE_ALWAYS : OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
  Check(static_cast<bool>(File), "CreateFileA");
  return File;
}

class TWindowsPipe : public TInputPipe {
public:
  TWindowsPipe(HANDLE Pipe, HANDLE Process) : FPipe(Pipe), FProcess(Process) {}
  bool Write(std::string_view Bytes) override {
    while (!Bytes.empty()) {
      DWORD Put = 0;
      if (!::WriteFile(FPipe, Bytes.data(), static_cast<DWORD>(Bytes.size()),
                       &Put, nullptr) ||
          Put == 0)
        return false;
      Bytes.remove_prefix(Put);
    }
    return true;
  }
  // The child holds the only read end, so the reader is gone when it is.
  bool WaitForReaderToLeave(int Ms) override {
    return ::WaitForSingleObject(FProcess, static_cast<DWORD>(Ms)) ==
           WAIT_OBJECT_0;
  }

  bool PauseReader(int) override { return false; }
  // A console control event needs a console the test shares with the
  // child, which a test under CTest does not have.
  bool SignalReader(int) override { return false; }

private:
  HANDLE FPipe;
  HANDLE FProcess;
};

std::string ReadToEnd(HANDLE Pipe) {
  std::string All;
  char Buffer[4096];
  DWORD Got = 0;
  while (::ReadFile(Pipe, Buffer, sizeof Buffer, &Got, nullptr) && Got > 0)
    All.append(Buffer, Got);
  return All;
}

// Appends Argument to a command line, in quotes when it holds blanks.
void AppendQuoted(std::string &Line, const std::string &Argument) {
  const bool Quote = Argument.find_first_of(" \t") != std::string::npos;
  if (Quote)
    Line += '"';
  Line += Argument;
  if (Quote)
    Line += '"';
}
} // namespace

namespace {
// The build names the programs relative to the test executable, since
// the build machine's absolute paths need not mean anything here.
std::string BesideTests(const char *Relative) {
  char Self[MAX_PATH + 1];
  const DWORD Length = ::GetModuleFileNameA(nullptr, Self, MAX_PATH);
  std::string Dir(Self, Length);
  Dir.erase(Dir.find_last_of("\\/") + 1);
  std::string Path = Dir + Relative;
  for (char &C : Path)
    if (C == '/')
      C = '\\';
  return Path;
}
} // namespace

std::string ProgramPath() { return BesideTests(SEQCHK_BINARY); }

std::string GeneratorPath() { return BesideTests(SEQGEN_BINARY); }

std::string ProgramFileName() {
  const std::string Path = ProgramPath();
  return Path.substr(Path.find_last_of('\\') + 1);
}

int ReaderGoneCode() { return ERROR_NO_DATA; }

std::string SystemErrorText(int Code) {
  char Text[256];
  DWORD Length = ::FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(Code), 0, Text, sizeof Text, nullptr);
  while (Length > 0 && (static_cast<unsigned char>(Text[Length - 1]) <= 32 ||
                        Text[Length - 1] == '.'))
    --Length;
  return std::string(Text, Length);
}

std::string ScratchPath() {
  static int Serial = 0;
  return testing::TempDir() + "seqchk-e2e-" +
         std::to_string(::GetCurrentProcessId()) + "-" +
         std::to_string(++Serial);
}

bool MakeFifo(const std::string &) { return false; }

bool MakeHardLink(const std::string &Existing, const std::string &Link) {
  return ::CreateHardLinkA(Link.c_str(), Existing.c_str(), nullptr) != 0;
}

std::optional<std::vector<std::string>> UnprivilegedWrapper() {
  return std::nullopt;
}

TRunResult RunProgram(const std::vector<std::string> &Args,
                      const TRunOptions &Options) {
  const auto Stageable = [](TSink Sink) { return Sink != TSink::Closed; };
  if (Options.InputClosed || !Stageable(Options.OutputSink) ||
      !Stageable(Options.ErrorSink) || !Options.Wrapper.empty() ||
      !Options.Environment.empty() || Options.AddressSpace != 0)
    throw std::runtime_error("cannot be staged on Windows");
  TPipe In, Out, Err;
  TScopedHandle InFile, OutFile, ErrFile;
  STARTUPINFOA Startup{};
  Startup.cb = sizeof Startup;
  Startup.dwFlags = STARTF_USESTDHANDLES;

  if (Options.InputPath.empty()) {
    In = MakePipe(true);
    Startup.hStdInput = In.Child.Get();
  } else {
    InFile = OpenInheritable(Options.InputPath, false);
    Startup.hStdInput = InFile.Get();
  }
  // The child's end of an output channel: the named file, or a pipe that
  // we read.
  // A pipe whose reader has gone loses its read end before the start.
  const auto OutputChannel = [](const std::string &Path, TSink Sink,
                                TPipe &Pipe, TScopedHandle &File) {
    if (!Path.empty()) {
      File = OpenInheritable(Path, true);
      return File.Get();
    }
    Pipe = MakePipe(false);
    if (Sink == TSink::ReaderGone)
      Pipe.Parent.Reset();
    return Pipe.Child.Get();
  };
  Startup.hStdOutput =
      OutputChannel(Options.OutputPath, Options.OutputSink, Out, OutFile);
  Startup.hStdError =
      Options.ErrorToOutput
          ? Startup.hStdOutput
          : OutputChannel(Options.ErrorPath, Options.ErrorSink, Err, ErrFile);

  const std::string Program =
      Options.Program.empty() ? ProgramPath() : Options.Program;
  std::string Line = Options.CommandLine;
  if (Line.empty()) {
    AppendQuoted(Line, Program);
    for (const std::string &A : Args) {
      Line += ' ';
      AppendQuoted(Line, A);
    }
  }
  PROCESS_INFORMATION Info{};
  Check(::CreateProcessA(Program.c_str(), Line.data(), nullptr, nullptr, TRUE,
                         0, nullptr, nullptr, &Startup, &Info),
        "CreateProcessA");
  TScopedHandle Process(Info.hProcess);
  TScopedHandle Thread(Info.hThread);
  // Only the child may hold its ends, or no pipe would ever end.
  In.Child.Reset();
  Out.Child.Reset();
  Err.Child.Reset();
  InFile.Reset();
  OutFile.Reset();
  ErrFile.Reset();

  std::thread Feeder;
  if (In.Parent)
    Feeder = std::thread([&] {
      TWindowsPipe Pipe(In.Parent.Get(), Process.Get());
      if (Options.Feed)
        Options.Feed(Pipe);
      In.Parent.Reset();
    });
  TRunResult Result;
  std::thread ErrReader;
  if (Err.Parent)
    ErrReader = std::thread([&] { Result.Err = ReadToEnd(Err.Parent.Get()); });
  if (Out.Parent)
    Result.Out = ReadToEnd(Out.Parent.Get());
  if (ErrReader.joinable())
    ErrReader.join();
  ::WaitForSingleObject(Process.Get(), INFINITE);
  if (Feeder.joinable())
    Feeder.join();
  DWORD Code = 0;
  Check(::GetExitCodeProcess(Process.Get(), &Code), "GetExitCodeProcess");
  Result.Status = static_cast<int>(Code);
  return Result;
}
