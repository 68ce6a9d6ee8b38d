#include "seqchk/Report.h"

#include "platform/Error.h"
#include "platform/System.h"
#include "platform/TextChannel.h"
#include "reports/CommonTexts.h"
#include "seqchk/ReportTexts.h"

#include <algorithm>

namespace Seqchk {

namespace {
// Columns of a terminal whose width the system does not tell.
constexpr int DefaultColumns = 80;
} // namespace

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

TVerdict VerdictOf(TOutcome Outcome) {
  switch (Outcome) {
  case TOutcome::Verified:
    return TVerdict::Same;
  case TOutcome::Mismatch:
  case TOutcome::Damaged:
  case TOutcome::MasterShort:
  case TOutcome::EndedEarly:
    return TVerdict::Differs;
  case TOutcome::MasterUnusable:
  case TOutcome::ReadFailed:
  case TOutcome::TimedOut:
    return TVerdict::Trouble;
  case TOutcome::Interrupted:
    return TVerdict::Interrupted;
  }
  return TVerdict::Trouble;
}

TReport::TReport(const TSettings &Settings) : FSettings(Settings) {
  if (Settings.Watched()) {
    Rtl::Output().SetLineFlush(true);
    Rtl::ErrOutput().SetLineFlush(true);
  }
}

void TReport::Worse(TVerdict Verdict) noexcept {
  FVerdict = std::max(FVerdict, Verdict);
}

void TReport::Out(std::string_view Text) {
  Erase();
  Rtl::Output().WriteLine(Text);
}

void TReport::Err(std::string_view Text) {
  Erase();
  Rtl::ErrOutput().WriteLine(Text);
}

void TReport::Usage() { Err(UsageText()); }

void TReport::Complaint(TComplaint Complaint) {
  Worse(TVerdict::Trouble);
  Err(ComplaintText(Complaint));
  Usage();
}

void TReport::StartStatus(std::int64_t Start, bool Terminal,
                          std::uint64_t Expected) {
  FTerminal = Terminal;
  FProgress.emplace(Start, Terminal, FSettings.ProgressSeconds.value_or(10),
                    Expected, FSettings.Keep);
}

void TReport::Place(const TPlace &Place, std::uint64_t Number) {
  if (Number <= FSettings.KeepList)
    Err(PlaceText(Place));
  else if (Number == FSettings.KeepList + 1)
    Err(UnlistedText());
}

void TReport::Progress(const TProgressSample &Sample) {
  if (!FProgress)
    return;
  const std::optional<TProgressFields> Fields = FProgress->Update(Sample);
  if (!Fields)
    return;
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
  if (Text.size() < FShown)
    Bytes.append(FShown - Text.size(), ' ');
  FShown = Text.size();
  Raw(Bytes);
}

void TReport::Erase() {
  if (FShown == 0)
    return;
  std::string Bytes = "\r";
  Bytes.append(FShown, ' ').append("\r");
  FShown = 0;
  Raw(Bytes);
}

void TReport::Raw(const std::string &Bytes) {
  try {
    Rtl::ErrOutput().Write(Bytes);
    Rtl::ErrOutput().Flush();
  } catch (const Rtl::EInOutError &) {
    // A status line that cannot be drawn must not stop the check; the
    // next line will say what is wrong with the channel.
  }
}

void TReport::Result(const TCheckResult &R) {
  Worse(VerdictOf(R.Outcome));
  const auto Summary = [&] { Err(SummaryText(R.Total, R.Places, R.Sums)); };
  switch (R.Outcome) {
  case TOutcome::Verified:
    return Out(SuccessText(R.Total));
  case TOutcome::Mismatch:
    return Err(MismatchText(R.MismatchAt));
  case TOutcome::Damaged:
    return Summary();
  case TOutcome::MasterShort:
    return Err(
        MasterShortText(R.Total, static_cast<std::uint64_t>(FSettings.Count)));
  case TOutcome::MasterUnusable:
    return Err(Reports::MasterFileText(*R.MasterError));
  case TOutcome::ReadFailed:
    Err(ReadFailedText(R.Total, R.Error));
    break;
  case TOutcome::TimedOut:
    Err(TimedOutText(R.Total, FSettings.TimeoutSeconds));
    break;
  case TOutcome::EndedEarly:
    Err(EndedEarlyText(R.Total, FSettings.Size.value_or(0)));
    break;
  case TOutcome::Interrupted:
    Err(InterruptedText(R.Total));
    break;
  }
  // A run that stopped early is summed up under -keep; one that stopped
  // while the master came in has nothing to sum up, unless the user
  // stopped it and wants to know how far it got.
  if (FSettings.Keep && (!R.InMaster || R.Outcome == TOutcome::Interrupted))
    Summary();
}

void TReport::Failure(std::string_view Message) {
  Worse(TVerdict::Trouble);
  Err(Message);
}

void TReport::Finish() {
  Erase();
  FProgress.reset();
}

} // namespace Seqchk
