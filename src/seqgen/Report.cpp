#include "seqgen/Report.h"

#include "platform/Error.h"
#include "platform/Program.h"
#include "platform/System.h"
#include "platform/Text.h"
#include "platform/TextChannel.h"
#include "reports/CommonTexts.h"
#include "reports/HelpTexts.h"
#include "switches/Overwrites.h"

namespace Seqgen {

bool TReport::Open() { return OpenEvents() && StartMetrics(); }

bool TReport::StartMetrics() {
  // A run that a complaint stops writes them once, as it ends.
  if (FSwitches.Judgement.Stopped)
    return true;
  const std::int32_t Error = FMetrics.Start();
  if (Error == 0)
    return true;
  // Nothing is generated for a run whose metrics nobody would see.
  Fail(TEnding::WriteFailed,
       Reports::CannotWriteMetricsText(FMetrics.FileName(), Error), Error,
       ExitMetricsLost);
  return false;
}

void TReport::Tick(std::uint64_t Sent) {
  if (const std::int32_t Error = FMetrics.Tick(Sent)) {
    FMetricsError = Error;
    FStop.store(true, std::memory_order_relaxed);
  }
}

int TReport::EndMetrics(TEnding Ending, int Status) {
  const std::int32_t Error =
      FMetrics.End(Reports::EndingName(Ending), FSent, FInjected);
  if (Error == 0)
    return Status;
  try {
    // Said also under -json, whose end event follows.
    Rtl::ErrOutput().WriteLine(
        Reports::CannotWriteMetricsText(FMetrics.FileName(), Error));
  } catch (const Rtl::Exception &) {
    // The exit status still tells.
  }
  return ExitMetricsLost;
}

bool TReport::OpenEvents() {
  FStart = Rtl::System().MonotonicNanoseconds();
  const TSwitches &S = FSwitches;
  if (!S.Json)
    return true;
  if (S.JsonFile.empty()) {
    FJson.UseChannel(Rtl::TStdHandleId::Error);
  } else if (Clutils::StoppedByOverwrite(S.Judgement)) {
    // A run that would write over a file it reads opens nothing to write:
    // its complaint goes on standard error alone.
    return true;
  } else if (const std::int32_t Error = FJson.OpenFile(S.JsonFile)) {
    Line(Reports::CannotOpenText(S.JsonFile, Error));
    Rtl::SetExitStatus(ExitUsage);
    return false;
  }
  const bool MasterValid = S.Master == Clutils::TFault::None;
  Reports::TStartFields Fields;
  Fields.Program = "seqgen";
  Fields.Count = S.Count;
  Fields.Stream = "output";
  Fields.StreamName = S.File.Value.value_or("-");
  if (!S.Source.HasFile && MasterValid)
    Fields.Seed = S.Source.Seed;
  if (S.Source.HasFile && MasterValid)
    Fields.Master = S.Source.File;
  Fields.Size = S.Size.Value;
  Reports::TJsonObject Event = Reports::StartEvent(Fields);
  if (S.Rate.Value)
    Event.Unsigned("rate_bytes_per_s", *S.Rate.Value);
  else
    Event.Null("rate_bytes_per_s");
  // Only under -line: without it the events are as they always were.
  if (S.Line.Value)
    Event.Text("line", Reports::LineSpecText(*S.Line.Value));
  else if (S.Line.Given)
    Event.Null("line");
  try {
    FJson.Write(Event.Take());
  } catch (const Reports::EEventsLost &Lost) {
    // Nothing is generated for a run whose end nobody would learn.
    EventsLost(Lost);
    return false;
  }
  return true;
}

void TReport::EventsLost(const Reports::EEventsLost &Lost) {
  Rtl::SetExitStatus(ExitEventsLost);
  try {
    Rtl::ErrOutput().WriteLine(Lost.Message());
  } catch (const Rtl::Exception &) {
    // The events were on standard error, which is gone.
  }
}

void TReport::Line(std::string_view Text) {
  // Under -json the events are all that goes on standard error.
  if (!FSwitches.Json || !FSwitches.JsonFile.empty())
    Rtl::ErrOutput().WriteLine(Text);
}

namespace {
std::string_view UsageText() {
  return "Usage: SEQGEN -count=count [-size=size] [-seed=seed] "
         "[-master=file] [-rate=rate] [-file=filename]";
}
} // namespace

void TReport::Help() {
  for (const std::string &Text : Reports::HelpPage(
           "seqgen", UsageText(),
           "Writes a pattern of -count= bytes over and over, for seqchk.",
           SwitchHelp()))
    Rtl::Output().WriteLine(Text);
}

void TReport::Version() {
  Rtl::Output().WriteLine(Reports::VersionText("seqgen"));
}

void TReport::Complain(std::string_view Message) {
  if (!Message.empty())
    Line(Message);
  Line(UsageText());
  End(TEnding::Usage, Message, ExitUsage, 0);
}

void TReport::Fail(TEnding Ending, const std::string &Message,
                   std::int32_t Error, int Status) {
  Line(Message);
  End(Ending, Message, Status, Error);
}

void TReport::Done(const Sending::TGenerateResult &Result,
                   const std::optional<Sending::TInjected> &Injected) {
  FSent = Result.Sent;
  FInjected = Injected;
  FMetrics.Follow(nullptr);
  // What was injected is the run's last line, whatever ended it.
  if (Result.Outcome == Sending::TGenerated::WriteFailed)
    Line(Reports::WriteFailedText(Result.Sent, Result.Error));
  if (Injected)
    Line(Rtl::Format("Injected %llu bit flips, %llu dropped, %llu extra",
                     static_cast<unsigned long long>(Injected->Flips),
                     static_cast<unsigned long long>(Injected->Dropped),
                     static_cast<unsigned long long>(Injected->Extra)));
  switch (Result.Outcome) {
  case Sending::TGenerated::Complete:
    return End(TEnding::Complete, "", ExitComplete, 0);
  case Sending::TGenerated::ReaderGone:
    return End(TEnding::ReaderGone, "", ExitComplete, 0);
  case Sending::TGenerated::WriteFailed:
    return End(TEnding::WriteFailed,
               Reports::WriteFailedText(Result.Sent, Result.Error), ExitFailed,
               Result.Error);
  case Sending::TGenerated::Stopped:
    if (FMetricsError != 0) {
      return Fail(
          TEnding::WriteFailed,
          Reports::CannotWriteMetricsText(FMetrics.FileName(), FMetricsError),
          FMetricsError, ExitMetricsLost);
    }
    [[fallthrough]];
  case Sending::TGenerated::Interrupted:
    // The line is put back; a run killed outright would say nothing either.
    return End(TEnding::Interrupted, "", ExitInterrupted, 0);
  }
}

void TReport::End(TEnding Ending, std::string_view Message, int Status,
                  std::int32_t Error) {
  Status = EndMetrics(Ending, Status);
  Rtl::SetExitStatus(Status);
  if (!FJson.Active())
    return;
  Reports::TJsonObject Event =
      Reports::EndEvent({.Ending = Ending,
                         .Message = Message,
                         .Bytes = FSent,
                         .ExitStatus = Status,
                         .Elapsed = Reports::ElapsedSeconds(
                             FStart, Rtl::System().MonotonicNanoseconds())});
  if (FInjected)
    Event.Raw("injected", Reports::TJsonObject()
                              .Unsigned("flips", FInjected->Flips)
                              .Unsigned("dropped", FInjected->Dropped)
                              .Unsigned("extra", FInjected->Extra)
                              .Take());
  if (Ending == TEnding::OutOfMemory)
    Event.Text("error", Message);
  else if (Error != 0)
    Event.Text("error", Rtl::SysErrorMessage(Error));
  try {
    FJson.Write(Event.Take());
  } catch (const Reports::EEventsLost &Lost) {
    EventsLost(Lost);
  }
}

} // namespace Seqgen
