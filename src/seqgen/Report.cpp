#include "seqgen/Report.h"

#include "platform/Error.h"
#include "platform/Program.h"
#include "platform/System.h"
#include "platform/TextChannel.h"
#include "reports/CommonTexts.h"
#include "reports/TimeTexts.h"

#include <algorithm>

namespace Seqgen {

namespace {
const char *EndingName(TEnding Ending) {
  switch (Ending) {
  case TEnding::Complete:
    return "complete";
  case TEnding::ReaderGone:
    return "reader_gone";
  case TEnding::WriteFailed:
    return "write_failed";
  case TEnding::Usage:
    return "usage";
  case TEnding::CannotOpen:
    return "cannot_open";
  case TEnding::CannotSetLine:
    return "cannot_set_line";
  case TEnding::OutOfMemory:
    return "out_of_memory";
  case TEnding::Interrupted:
    return "interrupted";
  }
  return "";
}
} // namespace

bool TReport::Open() {
  FStart = Rtl::System().MonotonicNanoseconds();
  const TSwitches &S = FSwitches;
  if (!S.Json)
    return true;
  if (S.JsonFile.empty()) {
    FJson.UseChannel(Rtl::TStdHandleId::Error);
  } else if (const std::int32_t Error = FJson.OpenFile(S.JsonFile)) {
    Line(Reports::CannotOpenText(S.JsonFile, Error));
    Rtl::SetExitStatus(ExitUsage);
    return false;
  }
  Reports::TJsonObject Event;
  Event.Text("event", "start")
      .Text("program", "seqgen")
      .Text("version", SEQCHK_VERSION)
      .Text("time", Reports::UtcNow());
  if (S.Count)
    Event.Signed("count", *S.Count);
  else
    Event.Null("count");
  Event.Text("output", S.File.Value.value_or("-"));
  const bool MasterValid = S.Master == Clutils::TComplaint::None;
  if (S.Source.HasFile || !MasterValid)
    Event.Null("seed");
  else
    Event.Unsigned("seed", S.Source.Seed);
  if (S.Source.HasFile && MasterValid)
    Event.Text("master", S.Source.File);
  else
    Event.Null("master");
  if (S.Size.Value)
    Event.Unsigned("size", *S.Size.Value);
  else
    Event.Null("size");
  if (S.Rate.Value)
    Event.Unsigned("rate_bytes_per_s", *S.Rate.Value);
  else
    Event.Null("rate_bytes_per_s");
  // Only under -line: without it the events are as they always were.
  if (S.Line.Value)
    Event.Text("line", Reports::LineSpecText(*S.Line.Value));
  else if (S.Line.Given)
    Event.Null("line");
  FJson.Write(Event.Take());
  return true;
}

void TReport::Line(std::string_view Text) {
  // Under -json the events are all that goes on standard error.
  if (!FSwitches.Json || !FSwitches.JsonFile.empty())
    Rtl::ErrOutput().WriteLine(Text);
}

void TReport::Complain(std::string_view Message) {
  if (!Message.empty())
    Line(Message);
  Line("Usage: SEQGEN -count=count [-size=size] [-seed=seed] [-master=file] "
       "[-rate=rate] [-file=filename]");
  End(TEnding::Usage, Message, ExitUsage, 0);
}

void TReport::Fail(TEnding Ending, const std::string &Message,
                   std::int32_t Error) {
  Line(Message);
  End(Ending, Message, ExitFailed, Error);
}

void TReport::Done(const Sending::TGenerateResult &Result) {
  FSent = Result.Sent;
  switch (Result.Outcome) {
  case Sending::TGenerated::Complete:
    return End(TEnding::Complete, "", ExitComplete, 0);
  case Sending::TGenerated::ReaderGone:
    return End(TEnding::ReaderGone, "", ExitComplete, 0);
  case Sending::TGenerated::WriteFailed:
    return Fail(TEnding::WriteFailed,
                Reports::WriteFailedText(Result.Sent, Result.Error),
                Result.Error);
  case Sending::TGenerated::Interrupted:
  case Sending::TGenerated::Stopped:
    // The line is put back; a run killed outright would say nothing either.
    return End(TEnding::Interrupted, "", ExitInterrupted, 0);
  }
}

void TReport::End(TEnding Ending, std::string_view Message, int Status,
                  std::int32_t Error) {
  Rtl::SetExitStatus(Status);
  if (!FJson.Active())
    return;
  const std::int64_t Elapsed =
      std::max<std::int64_t>(Rtl::System().MonotonicNanoseconds() - FStart, 0);
  Reports::TJsonObject Event;
  Event.Text("event", "end")
      .Text("outcome", EndingName(Ending))
      .Text("message", Message)
      .Unsigned("bytes", FSent)
      .Signed("exit_status", Status)
      .Number("elapsed_s", static_cast<double>(Elapsed) / 1e9)
      .Text("time", Reports::UtcNow());
  if (Ending == TEnding::OutOfMemory)
    Event.Text("error", Message);
  else if (Error != 0)
    Event.Text("error", Rtl::SysErrorMessage(Error));
  try {
    FJson.Write(Event.Take());
  } catch (const Rtl::Exception &) {
    // Standard error, or the events' file, is gone: the exit status is all
    // that is left to tell.
  }
}

} // namespace Seqgen
