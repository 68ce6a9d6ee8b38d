// seqgen's switches and its report: every line it writes is spelled here
// or among the texts it shares with seqchk.
#include "seqgen/Seqgen.h"

#include "masters/Generator.h"
#include "masters/MasterFile.h"
#include "platform/Arguments.h"
#include "platform/Handle.h"
#include "platform/Program.h"
#include "platform/TextChannel.h"
#include "reports/CommonTexts.h"
#include "switches/Clutils.h"
#include "switches/SwitchValues.h"

#include <string>
#include <string_view>

namespace Seqgen {

namespace {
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

void Entry() {
  if (Rtl::ParamCount() == 0)
    return Complain("");
  std::int32_t Count = -1;
  if (!Clutils::FindIntSwitch("count", Count))
    return Complain("Count is not specified");
  if (Count <= 0)
    return Complain("Invalid count specified");

  TOutputPlan Plan;
  const Clutils::TSwitch<std::uint64_t> Size = Clutils::FindSize("size");
  if (Size.Bad())
    return Complain("Invalid size specified");
  Plan.Endless = !Size.Given;
  Plan.Size = Size.Value.value_or(0);

  Clutils::TMasterSource Source;
  const Clutils::TMasterComplaint Master = Clutils::FindMasterSource(Source);
  if (Master != Clutils::TMasterComplaint::None)
    return Complain(Reports::MasterComplaintText(Master));

  const Clutils::TSwitch<std::uint64_t> Rate = Clutils::FindSize("rate", 1);
  if (Rate.Bad())
    return Complain("Invalid rate specified");
  Plan.Rate = Rate.Value.value_or(0);

  const Clutils::TSwitch<std::string> File = Clutils::FindText("file");
  if (File.Bad())
    return Complain("File name is not specified");

  // The master is made, and a master file read, before the output is
  // opened: a file named for the output is not emptied for nothing.
  const std::size_t Length = static_cast<std::size_t>(Count);
  Masters::TRepeatedMaster Pattern(Length, WriteSize);
  if (Source.HasFile) {
    if (const auto Error =
            Masters::ReadMasterFile(Source.File, Pattern.Data(), Length))
      return Fail(Reports::MasterFileText(*Error));
  } else {
    Masters::FillSeeded(Pattern.Data(), Length, Source.Seed);
  }

  Rtl::TSystem &Sys = Rtl::System();
  Rtl::THandle Out = Sys.GetStdHandle(Rtl::TStdHandleId::Output);
  Rtl::TOwnedHandle Named;
  if (File.Given) {
    const Rtl::TOpenResult Opened = Sys.CreateOutputFile(*File.Value);
    if (Opened.Handle == Rtl::InvalidHandle)
      return Fail(Reports::CannotOpenText(*File.Value, Opened.Error));
    Named.Reset(Opened.Handle);
    Out = Named.Get();
  }
  Sys.AdviseStreamingWrite(Out);
  const TGenerateResult Result = Generate(Out, Pattern, Plan);
  if (Result.Outcome == TGenerated::WriteFailed)
    Fail(Reports::WriteFailedText(Result.Sent, Result.Error));
}
} // namespace

int Run(int Argc, char **Argv) {
  return Rtl::RunConsoleProgram(Argc, Argv, Entry, {});
}

} // namespace Seqgen
