// How a run ends: the hints, the figures and the summary or the outcome's
// line, and the exit status they give.
#include "seqchk/report/Report.h"

#include "platform/Error.h"
#include "platform/System.h"
#include "platform/TextChannel.h"
#include "reports/CommonTexts.h"
#include "seqchk/report/ReportTexts.h"

#include <algorithm>

namespace Seqchk {

TVerdict VerdictOf(TOutcome Outcome) {
  switch (Outcome) {
  case TOutcome::Verified:
    return TVerdict::Same;
  case TOutcome::Mismatch:
  case TOutcome::Damaged:
  case TOutcome::MasterShort:
  case TOutcome::EndedEarly:
  case TOutcome::InputEnded:
  case TOutcome::Stopped:
  case TOutcome::NotLocked:
    return TVerdict::Differs;
  case TOutcome::MasterUnusable:
  case TOutcome::ReadFailed:
  case TOutcome::TimedOut:
  case TOutcome::SendFailed:
    return TVerdict::Trouble;
  case TOutcome::Interrupted:
    return TVerdict::Interrupted;
  }
  return TVerdict::Trouble;
}

void TReport::Closing(const std::vector<TFoundHint> &Hints,
                      const std::optional<TSecondsFigures> &Seconds,
                      const TLinkFigures *Link) {
  const std::uint64_t Before = FErrLines;
  for (const TFoundHint &Hint : Hints)
    Err(HintLine(Hint));
  if (Link && FSettings.Keep && Link->Sent)
    Err(SentText(Link->Sent->Bytes));
  if (Link && FSettings.Keep && Link->LineErrors)
    Err(LineErrorsText(*Link->LineErrors));
  if (Link)
    LatencyLine();
  if (Seconds)
    Err(SecondsText(*Seconds));
  FClosed = FClosed || FErrLines != Before;
}

void TReport::Result(const TCheckResult &R, const TLinkFigures &Link) {
  // A write of the metrics that failed stopped the check.
  const bool MetricsFailed =
      FMetricsError != 0 && R.Outcome == TOutcome::Interrupted;
  if (MetricsFailed)
    Worse(TVerdict::Trouble);
  if (FSeconds && R.Outcome == TOutcome::Mismatch)
    FSeconds->Mismatch(R.Ended, R.MismatchBits);

  // The outcome's line (standard output for the success line alone), the
  // summary where one follows, and a mismatch's dump.
  std::vector<std::string> Lines;
  std::vector<std::string> Dump;
  std::optional<std::string> Error;
  bool Summed = FSettings.Keep;
  switch (R.Outcome) {
  case TOutcome::Verified:
    // Under -keep a PRBS is summed up, clean too: the line names the
    // sequence found.
    Lines.push_back(R.Prbs && FSettings.Keep ? PrbsCheckedText(R.Total, *R.Prbs)
                                             : SuccessText(R.Total));
    Summed = false;
    break;
  case TOutcome::NotLocked:
    Lines.push_back(NotLockedText(*FSettings.Prbs, R.Total));
    Summed = false;
    break;
  case TOutcome::Mismatch:
    Lines.push_back(MismatchText(R.MismatchAt));
    if (FSettings.Dump)
      Dump = {DumpExpectedText(R.Expected), DumpReceivedText(R.Received)};
    Summed = false;
    break;
  case TOutcome::Damaged:
    break;
  case TOutcome::MasterShort:
    Lines.push_back(
        MasterShortText(R.Total, static_cast<std::uint64_t>(FSettings.Count)));
    Summed = false;
    break;
  case TOutcome::MasterUnusable:
    Lines.push_back(Reports::MasterFileText(*R.MasterError));
    if (R.MasterError->Error)
      Error = Rtl::SysErrorMessage(R.MasterError->Error);
    Summed = false;
    break;
  case TOutcome::ReadFailed:
    Lines.push_back(ReadFailedText(R.Total, R.Error));
    Error = Rtl::SysErrorMessage(R.Error);
    break;
  case TOutcome::TimedOut:
    Lines.push_back(TimedOutText(R.Total, FSettings.TimeoutSeconds));
    Error = NoDataText(FSettings.TimeoutSeconds);
    break;
  case TOutcome::EndedEarly:
    Lines.push_back(EndedEarlyText(R.Total, FSettings.Size.value_or(0)));
    break;
  case TOutcome::InputEnded:
    // What was sent is what the input should have brought back.
    Lines.push_back(EndedEarlyText(R.Total, Link.Sent.value_or(TSent{}).Bytes));
    break;
  case TOutcome::Interrupted:
    if (MetricsFailed) {
      Lines.push_back(
          Reports::CannotWriteMetricsText(FMetrics.FileName(), FMetricsError));
      Error = Rtl::SysErrorMessage(FMetricsError);
    } else {
      Lines.push_back(InterruptedText(R.Total));
    }
    break;
  case TOutcome::Stopped:
    if (FBroken)
      Lines.push_back(StoppedText(*FBroken));
    break;
  case TOutcome::SendFailed: {
    // The sending failed: the run ends as a failed read does.
    const TSent Sent = Link.Sent.value_or(TSent{});
    Lines.push_back(Reports::WriteFailedText(Sent.Bytes, Sent.Error));
    Error = Rtl::SysErrorMessage(Sent.Error);
    break;
  }
  }
  // A run that stopped early is summed up under -keep; one that stopped
  // while the master came in has nothing to sum up, unless the user
  // stopped it and wants to know how far it got.
  const bool Summary =
      R.Outcome == TOutcome::Damaged ||
      (Summed && (!R.InMaster || R.Outcome == TOutcome::Interrupted));
  if (Summary && R.Prbs) {
    if (R.Prbs->Locked)
      Lines.push_back(PrbsCheckedText(R.Total, *R.Prbs));
  } else if (Summary) {
    Lines.push_back(SummaryText(R.Total, R.Places, R.Sums));
  }

  std::vector<TFoundHint> Hints;
  if (FDiagnosis)
    Hints = FDiagnosis->Hints(R.Total);
  LatencyHint(Hints);
  // Seconds kept only for the limits have no line.
  std::optional<TSecondsFigures> Seconds;
  if (FSettings.Seconds && FSeconds && FSeconds->Read())
    Seconds = FSeconds->Figures(R.Ended);

  for (std::size_t I = 0; I + 1 < Lines.size(); ++I)
    Err(Lines[I]);
  // What the link did goes with the summary, or with the success line.
  Closing(Hints, Seconds,
          Summary || R.Outcome == TOutcome::Verified ? &Link : nullptr);
  // What became of the stream's positions goes right before the summary.
  if (Summary && R.Stream)
    Err(StreamText(*R.Stream));
  if (R.Outcome == TOutcome::Verified)
    Out(Lines.back());
  else
    Err(Lines.back());
  for (const std::string &Line : Dump)
    Err(Line);

  TJsonEnd End;
  if (MetricsFailed)
    End.Ending = TEnding::WriteFailed;
  End.Outcome = R.Outcome;
  End.Message = Lines.front();
  End.Bytes = R.Total;
  End.Result = &R;
  End.Error = Error;
  End.Seconds = Seconds;
  if (FDiagnosis || !Hints.empty())
    End.Hints = Hints;
  End.Link = Link;
  if (FLatency && FSettings.Latency)
    End.Latency = FLatency->Figures();
  Worse(LimitLines(R, Link, Summary, End));
  JsonEnd(std::move(End));
}

void TReport::Failure(std::string_view Message, bool OutOfMemory) {
  Worse(TVerdict::Trouble);
  std::optional<TSecondsFigures> Seconds;
  if (FSettings.Seconds && FSeconds && FSeconds->Read())
    Seconds = FSeconds->Figures(Now());
  TJsonEnd End;
  End.Ending = OutOfMemory ? TEnding::OutOfMemory : TEnding::WriteFailed;
  End.Message = std::string(Message);
  End.Error = std::string(Message);
  End.Bytes = FTotal;
  End.Seconds = Seconds;
  try {
    JsonEnd(std::move(End));
  } catch (const Rtl::Exception &) {
    // The events themselves cannot be written: under -json the reason
    // then goes where the lines would have gone, as the last word.
    if (FSettings.JsonOnly()) {
      Rtl::ErrOutput().WriteLine(Message);
      return;
    }
  }
  Closing({}, Seconds, nullptr);
  Err(Message);
}

void TReport::EventsLost(std::string_view Message) {
  Worse(TVerdict::Trouble);
  TJsonEnd End;
  End.Ending = TEnding::WriteFailed;
  End.Bytes = FTotal;
  EndMetrics(End);
  Erase();
  try {
    Rtl::ErrOutput().WriteLine(FStamp ? Stamped(Message)
                                      : std::string(Message));
  } catch (const Rtl::EInOutError &) {
    // Standard error is gone too (the events were on it, or beside it):
    // the exit status is all that is left to tell.
  }
}

void TReport::Finish() {
  Erase();
  FProgress.reset();
}

} // namespace Seqchk
