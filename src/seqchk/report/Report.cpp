/*
 * Turns the events of a running check into text lines, JSON events, metrics and a redrawn status
 * line, and keeps the verdict behind the exit status. An event passes first to the optional
 * collectors (seconds, diagnosis) and the metrics, then to the lines and JSON, and last to the
 * limit watch, which judges the sums just updated. Text goes through Out and Err, which wipe the
 * status line before they write and stay silent when JSON alone is wanted. Progress draws nothing
 * until StartStatus has set up a status.
 */
#include "seqchk/report/Report.h"

#include "platform/Error.h"
#include "platform/System.h"
#include "platform/TextChannel.h"
#include "reports/CommonTexts.h"
#include "reports/HelpTexts.h"
#include "seqchk/report/ReportTexts.h"

#include <algorithm>
#include <bit>

namespace Seqchk {

namespace {
// Columns of a terminal whose width the system does not tell.
constexpr int DefaultColumns = 80;
} // namespace

// The two modes treat an interruption differently: with StatusWanted it shares status 2 with
// Trouble, without it the result is 130. Without StatusWanted, Differs and Trouble both give 0.
int ExitStatus(TVerdict Verdict, bool StatusWanted) {
  if (StatusWanted)
    switch (Verdict) {
    case TVerdict::Same:
      return StatusSame;
    case TVerdict::Differs:
      return StatusDiffers;
    case TVerdict::Trouble:
    case TVerdict::Interrupted:
      return StatusTrouble;
    }
  return Verdict == TVerdict::Interrupted ? StatusInterrupted : 0;
}

// The report keeps a reference to Settings, so they must outlive it. The optional members are
// filled here according to the settings, and later methods test the member to learn whether that
// figure is collected.
TReport::TReport(const TSettings &Settings)
    : FSettings(Settings), FJson(Settings), FMetrics(Settings) {
  if (Settings.Watched()) {
    Rtl::Output().SetLineFlush(true);
    Rtl::ErrOutput().SetLineFlush(true);
  }
  // Limits on seconds keep them, whether or not their line is written.
  if (Settings.Seconds || NeedsSeconds(Settings.Limits))
    FSeconds.emplace(Settings.Send);
  // The clamp keeps a negative Count from turning into a huge unsigned number in the cast.
  if (Settings.Diagnose && Settings.Keep)
    FDiagnosis.emplace(static_cast<std::uint64_t>(std::max(Settings.Count, 0)),
                       Settings.KnownMaster());
  if (Settings.TimesArrivals())
    FLatency.emplace(Settings.Send, Settings.Rate,
                     Settings.Diagnose && Settings.Send);
}

// Relies on the declaration order of TVerdict, worst last. The verdict can only rise: a Differs
// reported after Trouble leaves Trouble standing.
void TReport::Worse(TVerdict Verdict) noexcept {
  FVerdict = std::max(FVerdict, Verdict);
}

std::int64_t TReport::Now() const {
  return Rtl::System().MonotonicNanoseconds();
}

void TReport::Out(std::string_view Text) {
  if (FSettings.JsonOnly())
    return;
  Erase();
  if (FClosed)
    // The closing lines on standard error come first on a shared pipe
    // too (2>&1 | tee), as they do on a terminal.
    Rtl::ErrOutput().HandOver();
  Rtl::Output().WriteLine(FStamp ? Stamped(Text) : std::string(Text));
}

void TReport::Err(std::string_view Text) {
  if (FSettings.JsonOnly())
    return;
  Erase();
  Rtl::ErrOutput().WriteLine(FStamp ? Stamped(Text) : std::string(Text));
  // Closing compares this counter before and after its own lines to decide whether FClosed must be
  // set, so a line suppressed above must not be counted.
  ++FErrLines;
}

void TReport::Usage() { Err(UsageText()); }

// Asked for by name: on standard output, whatever else the command line
// says (-json included).
void TReport::Help() {
  for (const std::string &Line :
       Reports::HelpPage("seqchk", UsageText(), PurposeText(), SwitchHelp()))
    Rtl::Output().WriteLine(Line);
}

void TReport::Version() {
  Rtl::Output().WriteLine(Reports::VersionText("seqchk"));
}

// False also when the metrics cannot be started; StartMetrics has then already written the reason
// and the end event.
bool TReport::Open() {
  if (const std::int32_t Error = FJson.Open()) {
    Worse(TVerdict::Trouble);
    Err(Reports::CannotOpenText(FSettings.JsonFile, Error));
    return false;
  }
  FJson.Start(Now());
  return StartMetrics();
}

void TReport::Complaints() {
  const std::vector<TComplaint> &All = FSettings.Complaints;
  for (std::size_t I = 0; I < All.size(); ++I) {
    Worse(TVerdict::Trouble);
    const std::string Text = ComplaintText(All[I], FSettings.Overwritten);
    Err(Text);
    Usage();
    // Only the last complaint of a stopped run becomes the end event's message. The earlier ones
    // wait in FComplaints, which JsonEnd copies into the event: of three complaints, two are
    // listed and the third ends the run.
    if (FSettings.Stopped && I + 1 == All.size()) {
      TJsonEnd End;
      End.Ending = TEnding::Usage;
      End.Message = Text;
      JsonEnd(std::move(End));
    } else {
      FComplaints.push_back(Text);
    }
  }
}

// Returns to the caller only when JSON alone is wanted. Otherwise the last step raises, so the end
// event and the metrics have to be written before it.
void TReport::CannotOpen(const std::string &Name, std::int32_t ErrorCode) {
  TJsonEnd End;
  End.Ending = TEnding::CannotOpen;
  End.Message = Reports::CannotOpenText(Name, ErrorCode);
  End.Error = Rtl::SysErrorMessage(ErrorCode);
  if (FSettings.Json) {
    Worse(TVerdict::Trouble);
    JsonEnd(std::move(End));
  } else {
    EndMetrics(End);
  }
  // The lines are as they are without -json: the unhandled error's report.
  if (!FSettings.JsonOnly())
    Rtl::RaiseOSError(ErrorCode);
}

void TReport::CannotSetLine(const std::string &Name, std::int32_t ErrorCode) {
  Worse(TVerdict::Trouble);
  TJsonEnd End;
  End.Ending = TEnding::CannotSetLine;
  End.Message = Reports::CannotSetLineText(Name, ErrorCode);
  End.Error = Rtl::SysErrorMessage(ErrorCode);
  Err(End.Message);
  JsonEnd(std::move(End));
}

void TReport::JsonEnd(TJsonEnd End) {
  // Must come before Status() is read: a failed write in EndMetrics sets FMetricsLost and worsens
  // the verdict, and the end event has to carry the resulting status.
  EndMetrics(End);
  End.ExitStatus = Status();
  End.Complaints = FComplaints;
  FJson.End(End, Now());
}

void TReport::StartStatus(std::int64_t Start, bool Terminal,
                          std::uint64_t Expected) {
  const int Interval = FSettings.ProgressSeconds.value_or(10);
  if (!FSettings.JsonOnly()) {
    FTerminal = Terminal;
    FProgress.emplace(Start, Terminal, Interval, Expected, FSettings.Keep);
  }
  // Passes false for Terminal even when the text status is on one. The two objects are updated
  // separately, so each decides for itself when a sample is due.
  if (FJson.Active())
    FJsonProgress.emplace(Start, false, Interval, Expected, FSettings.Keep);
}

void TReport::Started(std::int64_t Now) {
  if (FSeconds)
    FSeconds->Start(Now);
}

void TReport::Place(const TPlace &Place, std::uint64_t Number,
                    const TPlaceView &View) {
  if (FSeconds)
    FSeconds->Place(Place, View);
  FMetrics.Place(Place);
  if (FDiagnosis)
    FDiagnosis->Place(Place, View);
  ++FPlaces;
  // FPlaces and FSums have to be current before WatchLimits below, which judges them under Stop.
  AddCounts(FSums, Place);
  // With a KeepList of 3, places 1 to 3 are written in full, place 4 brings the one notice that
  // further places are unlisted, and place 5 onwards is silent but still counted in the sums.
  if (Number <= FSettings.KeepList) {
    Err(PlaceText(Place));
    if (FSettings.Dump) {
      Err(DumpExpectedText(ExpectedBytes(View)));
      Err(DumpReceivedText(ReceivedBytes(View)));
    }
    FJson.Place(Place, View, Now());
  } else if (Number == FSettings.KeepList + 1) {
    Err(UnlistedText());
    FJson.Unlisted();
  }
  WatchLimits(View.Ended, false, 0);
}

void TReport::BitErrors(const TBitErrors &Errors, std::int64_t At) {
  // The number of set bits is the error count for that second: Bits of binary 101 adds 2.
  if (FSeconds)
    FSeconds->Mismatch(At, static_cast<std::uint32_t>(std::popcount(
                               static_cast<unsigned>(Errors.Bits))));
  FMetrics.BitErrors(Errors.Bits);
  ++FErroredBytes;
  if (FErroredBytes <= FSettings.KeepList)
    Err(BitErrorsText(Errors));
  else if (FErroredBytes == FSettings.KeepList + 1)
    Err(UnlistedBitErrorsText());
  WatchLimits(At, false, 0);
}

void TReport::SyncLost(std::int64_t At) {
  FMetrics.SyncLost();
  // The stream was lost: whatever else came in that second.
  if (FSeconds)
    FSeconds->Mismatch(At, UINT32_MAX);
  WatchLimits(At, false, 0);
}

void TReport::Unlocked(std::int64_t Began, std::int64_t Ended) {
  // Every second in which bits went unjudged lost the stream.
  if (FSeconds)
    FSeconds->Unlocked(Began, Ended);
}

void TReport::PlaceBytes(const TPlaceBytes &Bytes) {
  if (FDiagnosis)
    FDiagnosis->Bytes(Bytes);
}

void TReport::Progress(const TProgressSample &Sample) {
  // Must run before FTotal is raised. TimeLimits recognises newly arrived bytes by Sample.Total
  // being above FTotal; after the update that would not hold, and no first or last byte time would
  // be recorded.
  TimeLimits(Sample);
  FTotal = std::max(FTotal, Sample.Total);
  if (FSeconds)
    FSeconds->Sample(Sample);
  // Follows the Sample call so that limits on seconds are judged with this sample included.
  WatchLimits(Sample.Now, Sample.InPlace, Sample.PlaceSince);
  TickMetrics(Sample);
  if (FJsonProgress)
    if (std::optional<TProgressFields> Fields = FJsonProgress->Update(Sample)) {
      Fields->ErroredBytes = FSettings.Prbs.has_value();
      AddLatency(*Fields);
      std::optional<TSecondsFigures> Seconds;
      if (FSeconds)
        Seconds =
            FSeconds->Figures(Sample.Now, Sample.InPlace, Sample.PlaceSince);
      FJson.Progress(*Fields, Seconds, Sample.Now);
    }
  // Empty when JSON alone is wanted, and again after Finish, so a late sample cannot redraw the
  // line.
  if (!FProgress)
    return;
  std::optional<TProgressFields> Fields = FProgress->Update(Sample);
  if (!Fields)
    return;
  Fields->ErroredBytes = FSettings.Prbs.has_value();
  AddLatency(*Fields);
  if (!FTerminal)
    return Err(ProgressText(*Fields, true));
  Rtl::TSystem &Sys = Rtl::System();
  int Columns = Sys.TerminalColumns(Sys.GetStdHandle(Rtl::TStdHandleId::Error));
  if (Columns <= 0)
    Columns = DefaultColumns;
  // The last column stays free: some consoles wrap as soon as it is
  // written.
  Draw(ProgressText(*Fields, false, static_cast<std::size_t>(Columns - 1)));
}

void TReport::Draw(const std::string &Text) {
  // Back to the start of the line, the new text, and blanks over whatever
  // the last one left.
  std::string Bytes = "\r";
  Bytes.append(Text);
  // If the last text had 20 characters and this one has 14, 6 blanks cover the remainder. FShown
  // then becomes 14, not 20, since the rest is already blank.
  if (Text.size() < FShown)
    Bytes.append(FShown - Text.size(), ' ');
  FShown = Text.size();
  Raw(Bytes);
}

// Leaves the cursor at the start of a blank line, ready for ordinary text. Setting FShown to zero
// makes a second call do nothing, so callers need not check whether a status is showing.
void TReport::Erase() {
  if (FShown == 0)
    return;
  std::string Bytes = "\r";
  Bytes.append(FShown, ' ').append("\r");
  FShown = 0;
  Raw(Bytes);
}

void TReport::Raw(const std::string &Bytes) {
  // The flush is needed because a status line has no line end that would push it out. Only
  // EInOutError is swallowed; other exceptions pass through.
  try {
    Rtl::ErrOutput().Write(Bytes);
    Rtl::ErrOutput().Flush();
  } catch (const Rtl::EInOutError &) {
    // A status line that cannot be drawn must not stop the check; the
    // next line will say what is wrong with the channel.
  }
}

} // namespace Seqchk
