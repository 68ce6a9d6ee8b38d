#include "seqgen/Seqgen.h"

#include "masters/Masters.h"
#include "platform/Arguments.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/PageBuffer.h"
#include "platform/Program.h"
#include "platform/Text.h"
#include "platform/TextChannel.h"
#include "switches/Clutils.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace Seqgen {

namespace {
// One write: large enough that a pipe or a disk is kept busy with few
// system calls, small enough to stay in the cache.
constexpr std::size_t WriteSize = 256 * 1024;

// Under -rate, at most this share of a second goes out in one write, so
// every tenth of a second carries its share closely.
constexpr std::uint64_t RateSlicesPerSecond = 1000;

constexpr std::int64_t NanosecondsPerSecond = 1000000000;

void Complain(std::string_view Message) {
  if (!Message.empty())
    Rtl::ErrOutput().WriteLine(Message);
  Rtl::ErrOutput().WriteLine("Usage: SEQGEN -count=count [-size=size] "
                             "[-seed=seed] [-master=file] [-rate=rate] "
                             "[-file=filename]");
  Rtl::SetExitStatus(ExitUsage);
}

void Fail(const std::string &Message) {
  Rtl::ErrOutput().WriteLine(Message);
  Rtl::SetExitStatus(ExitFailed);
}

// When the byte after Sent is due under Rate, counted from the start.
std::int64_t DueAt(std::uint64_t Sent, std::uint64_t Rate) {
  const std::uint64_t Seconds = Sent / Rate;
  const std::uint64_t Rest = Sent % Rate;
  return static_cast<std::int64_t>(Seconds) * NanosecondsPerSecond +
         static_cast<std::int64_t>(Rest * NanosecondsPerSecond / Rate);
}

bool FindSize(const char *Name, std::uint64_t &Value, bool &Found) {
  std::string Text;
  Found = Clutils::FindSwitch(Name, Text);
  return !Found || (!Text.empty() && Clutils::TryStrToSize(Text, Value));
}

void Entry() {
  if (Rtl::ParamCount() == 0) {
    Complain("");
    return;
  }
  std::int32_t Count = -1;
  if (!Clutils::FindIntSwitch("count", Count))
    return Complain("Count is not specified");
  if (Count <= 0)
    return Complain("Invalid count specified");

  TOutputPlan Plan;
  bool HasSize = false;
  if (!FindSize("size", Plan.Size, HasSize))
    return Complain("Invalid size specified");
  Plan.Endless = !HasSize;

  Masters::TMasterSource Source;
  if (const char *Complaint = Masters::FindMasterSwitches(Source))
    return Complain(Complaint);

  bool HasRate = false;
  if (!FindSize("rate", Plan.Rate, HasRate) || (HasRate && Plan.Rate == 0))
    return Complain("Invalid rate specified");

  std::string FileName;
  const bool HasFile = Clutils::FindSwitch("file", FileName);
  if (HasFile && FileName.empty())
    return Complain("File name is not specified");

  // The master is made, and a master file read, before the output is
  // opened: a file named for the output is not emptied for nothing.
  const std::size_t Length = static_cast<std::size_t>(Count);
  TPatternBuffer Pattern(Length);
  if (Source.HasFile) {
    try {
      Masters::ReadMasterFile(Source.File, Pattern.Master(), Length);
    } catch (const Masters::EMasterFile &E) {
      return Fail(E.Message());
    }
  } else {
    Masters::FillSeeded(Pattern.Master(), Length, Source.Seed);
  }

  Rtl::TSystem &Sys = Rtl::System();
  Rtl::THandle Out = Sys.GetStdHandle(Rtl::TStdHandleId::Output);
  if (HasFile) {
    const Rtl::TOpenResult Opened = Sys.CreateOutputFile(FileName);
    if (Opened.Handle == Rtl::InvalidHandle)
      return Fail(Masters::CannotOpenText(FileName, Opened.Error));
    Out = Opened.Handle;
  }
  Sys.AdviseStreamingWrite(Out);
  Rtl::SetExitStatus(Generate(Out, Pattern, Plan));
  if (HasFile)
    Sys.CloseHandle(Out);
}
} // namespace

// The master, then the master repeated for WriteSize bytes more, so that
// WriteSize bytes follow any phase: every write is one piece of it.
TPatternBuffer::TPatternBuffer(std::size_t Length)
    : FLength(Length), FBuffer(Length + WriteSize) {}

void TPatternBuffer::Repeat() noexcept {
  for (std::size_t Filled = FLength; Filled < FBuffer.Size();) {
    const std::size_t Part = std::min(Filled, FBuffer.Size() - Filled);
    std::memcpy(FBuffer.Data() + Filled, FBuffer.Data(), Part);
    Filled += Part;
  }
}

int Generate(Rtl::THandle Handle, TPatternBuffer &Pattern,
             const TOutputPlan &Plan) {
  Pattern.Repeat();
  const std::size_t Length = Pattern.Length();

  std::size_t Slice = WriteSize;
  if (Plan.Rate)
    Slice = static_cast<std::size_t>(std::clamp<std::uint64_t>(
        Plan.Rate / RateSlicesPerSecond, 1, WriteSize));
  const std::int64_t Start = Plan.Rate ? Rtl::MonotonicNanoseconds() : 0;

  Rtl::TSystem &Sys = Rtl::System();
  std::uint64_t Sent = 0;
  std::size_t Phase = 0;
  while (Plan.Endless || Sent < Plan.Size) {
    std::size_t Part = Slice;
    if (!Plan.Endless)
      Part = static_cast<std::size_t>(
          std::min<std::uint64_t>(Part, Plan.Size - Sent));
    if (Plan.Rate)
      // A byte leaves when it is due, never earlier: no opening burst.
      Rtl::SleepNanoseconds(Start + DueAt(Sent + Part, Plan.Rate) -
                            Rtl::MonotonicNanoseconds());
    const Rtl::TIoResult Put =
        Sys.WriteFile(Handle, Pattern.Master() + Phase, Part);
    Sent += Put.Count;
    if (Put.Error) {
      // The reader going away is how an endless run ends.
      if (Plan.Endless && Rtl::IsReaderGone(Put.Error))
        return ExitComplete;
      Rtl::ErrOutput().WriteLine(
          Rtl::Format("Failed to write output after %llu characters - %s",
                      static_cast<unsigned long long>(Sent),
                      Rtl::SysErrorMessage(Put.Error).c_str()));
      return ExitFailed;
    }
    Phase = (Phase + Part) % Length;
  }
  return ExitComplete;
}

int Run(int Argc, char **Argv) {
  return Rtl::RunConsoleProgram(Argc, Argv, Entry, {});
}

} // namespace Seqgen
