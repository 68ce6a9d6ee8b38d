#include "seqchk/Seqchk.h"

#include "platform/Error.h"
#include "platform/Program.h"
#include "platform/System.h"
#include "seqchk/Check.h"
#include "seqchk/Report.h"
#include "seqchk/Settings.h"
#include "streams/StdStreams.h"

namespace Seqchk {

namespace {
// The check and its report; everything the run handles itself ends here.
void Check(const TSettings &S, TReport &Report) {
  StdStreams::TStdStream &Input = StdStreams::StdInStream();
  if (S.Watched())
    // Ctrl-C (or a hang-up) then says how far the check got.
    Rtl::System().CatchInterrupts();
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
    Report.Result(VerifySequence(Input, S.Count, CheckOptions(S), Report));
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
  const bool NoWait = S.TimeoutSeconds > 0;
  if (!S.Json) {
    Input.Redirect(S.FileName, NoWait);
    return true;
  }
  const std::int32_t Error = Input.TryRedirect(S.FileName, NoWait);
  if (Error == 0)
    return true;
  Report.CannotOpen(S.FileName, Error);
  if (!S.JsonOnly())
    Rtl::RaiseOSError(Error); // the lines are as they are without -json
  return false;
}

void Entry() {
  const TSettings S = ReadSettings();
  TReport Report(S);
  if (S.NoArguments)
    return Report.Usage();
  if (S.StatusWanted())
    // An error the program cannot handle is trouble too.
    Rtl::SetUnhandledExitStatus(StatusTrouble);
  if (!Report.Open())
    return Rtl::SetExitStatus(StatusTrouble);
  if (S.FileName.empty() || OpenInput(S, Report)) {
    Report.Complaints();
    if (!S.Stopped)
      Check(S, Report);
  }
  Report.Finish();
  Rtl::SetExitStatus(Report.Status());
}
} // namespace

int Run(int Argc, char **Argv) {
  return Rtl::RunConsoleProgram(Argc, Argv, Entry, {StdStreams::Shutdown});
}

} // namespace Seqchk
