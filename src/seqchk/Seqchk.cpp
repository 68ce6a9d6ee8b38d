#include "seqchk/Seqchk.h"

#include "masters/Masters.h"
#include "platform/Arguments.h"
#include "platform/Error.h"
#include "platform/Interrupt.h"
#include "platform/Program.h"
#include "platform/System.h"
#include "platform/Text.h"
#include "platform/TextChannel.h"
#include "seqchk/Progress.h"
#include "streams/StdStreams.h"
#include "switches/Clutils.h"

#include <memory>
#include <string>

namespace Seqchk {

namespace {
// The switch values, primed with what "not given" looks like: a count that
// is not a valid integer leaves -1 behind and is reported as invalid.
std::int32_t Count = -1;
std::string FileName;

// How the run went, for -status: a difference, and trouble (which
// outranks a difference).
bool StatusWanted = false;
bool Differs = false;
bool Trouble = false;
bool Stopped = false; // interrupted by the user

// A complaint about the command line; the run may still go on.
void Complain(std::string_view Message) {
  Trouble = true;
  ShowUsage(Message);
}

// -keep lists 100 places, -keep=N lists N (0 or more).
bool FindKeep(TCheckOptions &Options) {
  std::string Text;
  if (!Clutils::FindSwitch("keep", Text))
    return true;
  Options.Keep = true;
  if (Text.empty())
    return true;
  std::int32_t List = -1;
  if (!Rtl::TryStrToInt(Text, List) || List < 0)
    return false;
  Options.KeepList = static_cast<std::uint64_t>(List);
  return true;
}

// A whole number of seconds, 1 or more; Default when the switch has no
// value and a default is given.
bool FindSeconds(const char *Name, int &Value, bool &Found, int Default) {
  std::string Text;
  Found = Clutils::FindSwitch(Name, Text);
  if (!Found)
    return true;
  if (Text.empty() && Default > 0) {
    Value = Default;
    return true;
  }
  std::int32_t Seconds = 0;
  if (Text.empty() || !Rtl::TryStrToInt(Text, Seconds) || Seconds < 1)
    return false;
  Value = Seconds;
  return true;
}

// The run's live status, when -progress asks for one.
std::unique_ptr<TProgress> Status;

void Check() {
  if (Rtl::ParamCount() == 0) {
    ShowUsage("");
    return;
  }
  std::string Ignored;
  StatusWanted = Clutils::FindSwitch("status", Ignored);
  if (StatusWanted)
    // An error the program cannot handle is trouble too.
    Rtl::SetUnhandledExitStatus(StatusTrouble);
  if (Clutils::FindSwitch("file", FileName)) {
    if (FileName.empty())
      Complain("File name is not specified"); // and go on with stdin
    else
      // Outside the handler below: a file that cannot be opened ends the
      // run as an unhandled error, before the count is even looked at.
      StdStreams::StdInStream().Redirect(FileName);
  }
  if (!Clutils::FindIntSwitch("count", Count))
    return Complain("Count is not specified");
  if (Count <= 0)
    return Complain("Invalid count specified");

  TCheckOptions Options;
  if (!FindKeep(Options))
    return Complain("Invalid keep value specified");
  Masters::TMasterSource Source;
  if (const char *Complaint = Masters::FindMasterSwitches(Source))
    return Complain(Complaint);
  bool HasProgress = false;
  int Interval = 0;
  if (!FindSeconds("progress", Interval, HasProgress, 10))
    return Complain("Invalid progress interval specified");
  bool HasTimeout = false;
  if (!FindSeconds("timeout", Options.TimeoutSeconds, HasTimeout, 0))
    return Complain("Invalid timeout specified");
  std::string SizeText;
  if (Clutils::FindSwitch("size", SizeText)) {
    Options.HasSize = true;
    if (!Clutils::TryStrToSize(SizeText, Options.Size) ||
        Options.Size < static_cast<std::uint64_t>(Count))
      return Complain("Invalid size specified");
  }

  StdStreams::TStdStream &Input = StdStreams::StdInStream();
  if (Options.Keep || HasProgress) {
    // Ctrl-C then says how far the check got.
    Options.Interruptible = true;
    Rtl::CatchInterrupts();
  }
  if (HasProgress) {
    Rtl::TSystem &Sys = Rtl::System();
    std::uint64_t Expected = Options.Size;
    if (!Options.HasSize && !Sys.GetInputSize(Input.Handle(), Expected))
      Expected = 0;
    Status = std::make_unique<TProgress>(
        Sys.IsTerminal(Sys.GetStdHandle(Rtl::TStdHandleId::Error)), Interval,
        Expected, Options.Keep);
    Options.Progress = Status.get();
    // The status line leaves the screen before any other line comes.
    Rtl::SetBeforeLine([] { Status->Erase(); });
  }

  const std::size_t Length = static_cast<std::size_t>(Count);
  if (Source.HasSeed)
    Options.KnownMaster = [&](unsigned char *Out) {
      Masters::FillSeeded(Out, Length, Source.Seed);
    };
  else if (Source.HasFile)
    Options.KnownMaster = [&](unsigned char *Out) {
      Masters::ReadMasterFile(Source.File, Out, Length);
    };

  try {
    switch (VerifySequence(Input, Count, Options)) {
    case TVerdict::Verified:
      break;
    case TVerdict::Differs:
      Differs = true;
      break;
    case TVerdict::Failed:
      Trouble = true;
      break;
    case TVerdict::Interrupted:
      Stopped = true;
      break;
    }
  } catch (const EInterrupted &E) {
    Stopped = true;
    Rtl::ErrOutput().WriteLine(E.Message());
  } catch (const EDifference &E) {
    Differs = true;
    Rtl::ErrOutput().WriteLine(E.Message());
  } catch (const Rtl::Exception &E) {
    Trouble = true;
    Rtl::ErrOutput().WriteLine(E.Message());
  }
}

void Entry() {
  Check();
  // The status line is off the screen for good before the run ends.
  if (Status) {
    Status->End();
    Rtl::SetBeforeLine(nullptr);
  }
  if (StatusWanted)
    Rtl::SetExitStatus(Trouble || Stopped
                           ? StatusTrouble
                           : (Differs ? StatusDiffers : StatusSame));
  else if (Stopped)
    Rtl::SetExitStatus(StatusInterrupted);
}
} // namespace

void ShowUsage(std::string_view Message) {
  if (!Message.empty())
    Rtl::ErrOutput().WriteLine(Message);
  Rtl::ErrOutput().WriteLine("Usage: SEQCHK -count=count [-file=filename]");
}

int Run(int Argc, char **Argv) {
  return Rtl::RunConsoleProgram(Argc, Argv, Entry, {StdStreams::Shutdown});
}

} // namespace Seqchk
