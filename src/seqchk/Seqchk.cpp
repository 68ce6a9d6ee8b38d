#include "seqchk/Seqchk.h"

#include "masters/Masters.h"
#include "platform/Arguments.h"
#include "platform/Error.h"
#include "platform/Program.h"
#include "platform/Text.h"
#include "platform/TextChannel.h"
#include "streams/StdStreams.h"
#include "switches/Clutils.h"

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
    switch (VerifySequence(StdStreams::StdInStream(), Count, Options)) {
    case TVerdict::Verified:
      break;
    case TVerdict::Differs:
      Differs = true;
      break;
    case TVerdict::Failed:
      Trouble = true;
      break;
    }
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
  if (StatusWanted)
    Rtl::SetExitStatus(Trouble ? StatusTrouble
                               : (Differs ? StatusDiffers : StatusSame));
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
