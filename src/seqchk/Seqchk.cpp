#include "seqchk/Seqchk.h"

#include "platform/Error.h"
#include "platform/Program.h"
#include "platform/System.h"
#include "reports/Json.h"
#include "seqchk/Settings.h"
#include "seqchk/check/Check.h"
#include "seqchk/link/Link.h"
#include "seqchk/report/Report.h"
#include "streams/StdStreams.h"

namespace Seqchk {

namespace {
// Tells why the link stopped the run before the check, as the report tells
// the same failure of the input itself.
void LinkFailed(const TLinkFailure &Failure, TReport &Report) {
  switch (Failure.Kind) {
  case TLinkFailure::TKind::CannotSetLine:
    return Report.CannotSetLine(Failure.Name, Failure.Error);
  case TLinkFailure::TKind::CannotOpen:
    return Report.CannotOpen(Failure.Name, Failure.Error);
  }
}

// The check and its report; everything the run handles itself ends here.
void Check(const TSettings &S, TReport &Report) {
  StdStreams::TStdStream &Input = StdStreams::StdInStream();
  if (S.Interruptible())
    // Ctrl-C (or a hang-up) then says how far the check got, and a line
    // that was set is put back.
    Rtl::System().CatchInterrupts();
  TLink Link(S);
  if (const std::optional<TLinkFailure> Failure = Link.Open(Input.Handle()))
    return LinkFailed(*Failure, Report);
  if (S.ProgressSeconds) {
    Rtl::TSystem &Sys = Rtl::System();
    std::uint64_t Expected = S.Size.value_or(0);
    if (!S.Size && !Sys.GetInputSize(Input.Handle(), Expected))
      Expected = 0;
    Report.StartStatus(
        Sys.MonotonicNanoseconds(),
        Sys.IsTerminal(Sys.GetStdHandle(Rtl::TStdHandleId::Error)), Expected);
  }
  Report.Begin();
  try {
    TCheckOptions Options = CheckOptions(S);
    Options.Stop = Report.StopFlag();
    Link.Attach(Options);
    Report.Follow(Link.WriteLog());
    TCheckResult Result = VerifySequence(Input, S.Count, Options, Report);
    const TLinkFigures Figures = Link.Finish();
    if (Figures.Sent)
      CompareWithSent(Result, Figures.Sent->Bytes);
    Report.Result(Result, Figures);
  } catch (const Reports::EEventsLost &) {
    throw; // the run ends with them
  } catch (const Rtl::Exception &E) {
    // No memory for the buffers, or a line that could not be written.
    Report.Failure(E.Message(),
                   dynamic_cast<const Rtl::EOutOfMemory *>(&E) != nullptr);
  }
}

// Points the input at the file of -file. Outside any handler: a file that
// cannot be opened ends the run as an unhandled error, before any
// complaint; under -json it ends the run with an end event that says so.
// A FIFO is opened without waiting for its writer when -timeout is to
// bound that wait too. False when the run ends here.
bool OpenInput(const TSettings &S, TReport &Report) {
  StdStreams::TStdStream &Input = StdStreams::StdInStream();
  // A serial port opens without waiting for its carrier, too.
  const bool NoWait = S.TimeoutSeconds > 0 || S.Line;
  // -send alone writes to the device it reads.
  const bool Both = S.Send && S.SendFile.empty();
  const std::int32_t Error = Input.TryRedirect(S.FileName, NoWait, Both);
  if (Error == 0)
    return true;
  Report.CannotOpen(S.FileName, Error);
  return false;
}

// The run from the first event on; false when the events' file cannot be
// opened.
bool Events(const TSettings &S, TReport &Report) {
  if (!Report.Open())
    return false;
  // A run that will not check leaves a line alone: it is not even opened.
  const bool LeaveAlone = S.Stopped && S.TouchesLine();
  if (S.FileName.empty() || LeaveAlone || OpenInput(S, Report)) {
    Report.Complaints();
    if (!S.Stopped)
      Check(S, Report);
  }
  return true;
}

void Entry() {
  const TSettings S = ReadSettings();
  TReport Report(S);
  if (S.NoArguments)
    return Report.Usage();
  // Nothing else is done, whatever else the command line holds.
  if (S.Help)
    return Report.Help();
  if (S.Version)
    return Report.Version();
  if (S.StatusWanted())
    // An error the program cannot handle is trouble too.
    Rtl::SetUnhandledExitStatus(StatusTrouble);
  try {
    if (!Events(S, Report))
      return Rtl::SetExitStatus(StatusTrouble);
  } catch (const Reports::EEventsLost &E) {
    // Wherever the run had got to, what it finds has nobody to go to.
    Report.EventsLost(E.Message());
  }
  Report.Finish();
  Rtl::SetExitStatus(Report.Status());
}
} // namespace

int Run(int Argc, char **Argv) {
  return Rtl::RunConsoleProgram(Argc, Argv, Entry, {StdStreams::Shutdown});
}

} // namespace Seqchk
