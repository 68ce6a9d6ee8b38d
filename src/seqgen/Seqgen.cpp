// seqgen's run; its switches are read by Switches.h, and its report
// (Report.h) writes every line.
#include "seqgen/Seqgen.h"

#include "masters/Generator.h"
#include "masters/MasterFile.h"
#include "masters/NumberedStream.h"
#include "platform/Arguments.h"
#include "platform/Error.h"
#include "platform/Handle.h"
#include "platform/Program.h"
#include "platform/SerialLine.h"
#include "reports/CommonTexts.h"
#include "sending/Send.h"
#include "seqgen/Report.h"

#include <memory>
#include <string>

namespace Seqgen {

namespace {
// The bytes of a PRBS that -inject leaves alone.
constexpr std::uint64_t PrbsSpared = 16;

// The master's Length bytes, from -seed or -master; false when a master
// file cannot be used (which is then said).
bool MakeMaster(const TSwitches &S, unsigned char *Out, std::size_t Length,
                TReport &Report) {
  if (!S.Source.HasFile) {
    Masters::FillSeeded(Out, Length, S.Source.Seed);
    return true;
  }
  const auto Error = Masters::ReadMasterFile(S.Source.File, Out, Length);
  if (Error)
    Report.Fail(Error->Error ? TEnding::CannotOpen : TEnding::Usage,
                Reports::MasterFileText(*Error), Error->Error);
  return !Error;
}

// Standard output, or the file of -file, with the line of -line set on
// it; InvalidHandle when that cannot be (which is then said).
Rtl::THandle OpenOutput(const TSwitches &S, Rtl::TOwnedHandle &Named,
                        Rtl::TLineGuard &Line, TReport &Report) {
  Rtl::TSystem &Sys = Rtl::System();
  Rtl::THandle Out = Sys.GetStdHandle(Rtl::TStdHandleId::Output);
  if (S.File.Given) {
    // A line is a device that is there: nothing is created or emptied.
    const Rtl::TOpenResult Opened =
        S.Line.Given ? Sys.OpenDevice(*S.File.Value, Rtl::TDeviceAccess::Write)
                     : Sys.CreateOutputFile(*S.File.Value);
    if (Opened.Handle == Rtl::InvalidHandle) {
      Report.Fail(TEnding::CannotOpen,
                  Reports::CannotOpenText(*S.File.Value, Opened.Error),
                  Opened.Error);
      return Rtl::InvalidHandle;
    }
    Named.Reset(Opened.Handle);
    Out = Named.Get();
  }
  if (S.Line.Given)
    if (const std::int32_t Error = Line.Set(Out, *S.Line.Value)) {
      const std::string Name =
          S.File.Given ? *S.File.Value : Reports::StandardOutputName();
      Report.Fail(TEnding::CannotSetLine,
                  Reports::CannotSetLineText(Name, Error), Error);
      return Rtl::InvalidHandle;
    }
  // A paced stream keeps the pipe as the system made it: a larger one
  // would fill while the reader stalls and then reach it in one burst.
  if (!S.Rate.Given)
    Sys.AdviseStreamingWrite(Out);
  return Out;
}

// Writes the stream and says how it went; a line is drained and put back
// once all of it is out.
template <class TStream>
void WriteOut(const TSwitches &S, TStream &Stream,
              const Sending::TOutputPlan &Plan, TReport &Report) {
  Rtl::TOwnedHandle Named;
  Rtl::TLineGuard Line;
  const Rtl::THandle Out = OpenOutput(S, Named, Line, Report);
  if (Out == Rtl::InvalidHandle)
    return;
  // The faults of -inject spare the first block, which a checker without
  // a known master takes for its master; a PRBS has none, and spares what
  // a checker needs to lock from its start (the longest register, 31
  // bits, and 64 bits predicted right, with room to spare), so that every
  // flip lands where it is counted.
  std::optional<Sending::TInjector> Injector;
  Sending::TOutputPlan Filtered = Plan;
  if (S.Inject) {
    Injector.emplace(*S.Inject, S.Source.Seed,
                     S.Prbs ? PrbsSpared
                            : static_cast<std::uint64_t>(*S.Count));
    Filtered.Filter = &*Injector;
    Report.Follow(&*Injector);
  }
  const Sending::TGenerateResult Result =
      Sending::Generate(Out, Stream, Filtered);
  Line.Restore(Result.Outcome == Sending::TGenerated::Complete);
  std::optional<Sending::TInjected> Injected;
  if (Injector)
    Injected = Injector->Injected(Result.Sent);
  Report.Done(Result, Injected);
}

void Generate(const TSwitches &S, TReport &Report) {
  Sending::TOutputPlan Plan;
  Plan.Endless = !S.Size.Given;
  Plan.Size = S.Size.Value.value_or(0);
  Plan.Rate = S.Rate.Value.value_or(0);
  if (Report.Metrics()) {
    Plan.Tick = [&Report](std::uint64_t Sent) { Report.Tick(Sent); };
    Plan.Stop = Report.StopFlag();
  }
  if (S.Line.Given || Report.Metrics()) {
    // Ctrl-C puts the line back before the program ends, and the last
    // metrics are written.
    Plan.Interruptible = true;
    Rtl::System().CatchInterrupts();
  }

  if (S.Prbs) {
    const Masters::TPrbsVariant Variant = S.Prbs->Variant;
    return WriteOut(S, Variant, Plan, Report);
  }
  // The master is made, and a master file read, before the output is
  // opened: a file named for the output is not emptied for nothing.
  const auto Count = static_cast<std::size_t>(*S.Count);
  if (S.Numbered) {
    Masters::TNumberedStream Stream(Count,
                                    S.Source.HasFile ? 0 : S.Source.Seed);
    if (MakeMaster(S, Stream.Master(), Stream.MasterLength(), Report))
      WriteOut(S, Stream, Plan, Report);
    return;
  }
  Masters::TRepeatedMaster Pattern(Count, Sending::WriteSize);
  if (MakeMaster(S, Pattern.Data(), Count, Report))
    WriteOut(S, Pattern, Plan, Report);
}

void Entry() {
  const TSwitches S = ReadSwitches();
  TReport Report(S);
  if (Rtl::ParamCount() == 0)
    return Report.Complain("");
  // Nothing else is done, whatever else the command line holds.
  if (S.Help)
    return Report.Help();
  if (S.Version)
    return Report.Version();
  if (!Report.Open())
    return;
  // Nothing is opened before every switch has passed.
  if (S.Judgement.Stopped)
    return Report.Complain(Reports::ComplaintText(S.Judgement.Complaints.back(),
                                                  S.Judgement.Named));
  if (!S.Json)
    return Generate(S, Report);
  try {
    Generate(S, Report);
  } catch (const Rtl::EOutOfMemory &E) {
    // Without -json this is the unhandled error's report.
    Report.Fail(TEnding::OutOfMemory, E.Message(), 0);
  }
}
} // namespace

int Run(int Argc, char **Argv) {
  return Rtl::RunConsoleProgram(Argc, Argv, Entry, {});
}

} // namespace Seqgen
