#include "seqchk/Seqchk.h"

#include "platform/Arguments.h"
#include "platform/Error.h"
#include "platform/Program.h"
#include "platform/TextChannel.h"
#include "masters/Masters.h"
#include "streams/StdStreams.h"
#include "switches/Clutils.h"

#include <string>

namespace Seqchk {

namespace {
// The switch values, primed with what "not given" looks like: a count that
// is not a valid integer leaves -1 behind and is reported as invalid.
std::int32_t Count = -1;
std::string FileName;

void Entry() {
  if (Rtl::ParamCount() == 0) {
    ShowUsage("");
    return;
  }
  if (Clutils::FindSwitch("file", FileName)) {
    if (FileName.empty())
      ShowUsage("File name is not specified"); // and go on with stdin
    else
      // Outside the handler below: a file that cannot be opened ends the
      // run as an unhandled error, before the count is even looked at.
      StdStreams::StdInStream().Redirect(FileName);
  }
  if (!Clutils::FindIntSwitch("count", Count)) {
    ShowUsage("Count is not specified");
    return;
  }
  if (Count <= 0) {
    ShowUsage("Invalid count specified");
    return;
  }
  Masters::TMasterSource Source;
  if (const char *Complaint = Masters::FindMasterSwitches(Source)) {
    ShowUsage(Complaint);
    return;
  }
  TFillMaster KnownMaster;
  const std::size_t Length = static_cast<std::size_t>(Count);
  if (Source.HasSeed)
    KnownMaster = [&](unsigned char *Out) {
      Masters::FillSeeded(Out, Length, Source.Seed);
    };
  else if (Source.HasFile)
    KnownMaster = [&](unsigned char *Out) {
      Masters::ReadMasterFile(Source.File, Out, Length);
    };
  try {
    VerifySequence(StdStreams::StdInStream(), Count, KnownMaster);
  } catch (const Rtl::Exception &E) {
    Rtl::ErrOutput().WriteLine(E.Message());
  }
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
