// The metrics of a run: written at the start, at the samples' ticks and
// at the end; a write that fails stops the run.
#include "seqchk/report/Report.h"

#include "platform/Error.h"
#include "platform/TextChannel.h"
#include "reports/CommonTexts.h"
#include "reports/JsonEvents.h"
#include "seqchk/report/ReportTexts.h"

#include <algorithm>

namespace Seqchk {

bool TReport::StartMetrics() {
  // A run that a complaint stops writes them once, as it ends.
  if (FSettings.Stopped)
    return true;
  if (FLatency && FSettings.Latency)
    FMetrics.Follow(&*FLatency);
  const std::int32_t Error = FMetrics.Start(Now());
  if (Error == 0)
    return true;
  // Nothing is read or sent for a run whose metrics nobody would see.
  FMetricsLost = true;
  Worse(TVerdict::Trouble);
  TJsonEnd End;
  End.Ending = TEnding::WriteFailed;
  End.Message = Reports::CannotWriteMetricsText(FMetrics.FileName(), Error);
  End.Error = Rtl::SysErrorMessage(Error);
  Err(End.Message);
  JsonEnd(std::move(End));
  return false;
}

void TReport::TickMetrics(const TProgressSample &Sample) {
  if (FMetricsLost || !FMetrics.Due(Sample.Now))
    return;
  std::optional<TSecondsFigures> Seconds;
  if (FSeconds)
    Seconds = FSeconds->Figures(Sample.Now, Sample.InPlace, Sample.PlaceSince);
  if (const std::int32_t Error =
          FMetrics.Tick(Sample.Now, Sample.Total, Seconds)) {
    // The check stops as an interruption stops it, and the run ends by
    // saying why.
    FMetricsLost = true;
    FMetricsError = Error;
    FStop.store(true, std::memory_order_relaxed);
  }
}

void TReport::EndMetrics(const TJsonEnd &End) {
  if (FMetricsLost || !FMetrics.Active())
    return;
  if (End.Result)
    FMetrics.Result(*End.Result);
  if (End.Limits)
    FMetrics.LimitsMet(std::all_of(End.Limits->begin(), End.Limits->end(),
                                   [](const TJudged &J) { return J.Met; }));
  const std::int32_t Error = FMetrics.End(Reports::EndingName(EndingOf(End)),
                                          End.Bytes, End.Seconds, End.Link);
  if (Error == 0)
    return;
  FMetricsLost = true;
  Worse(TVerdict::Trouble);
  // Said also under -json, whose end event follows.
  const std::string Text =
      Reports::CannotWriteMetricsText(FMetrics.FileName(), Error);
  Erase();
  try {
    Rtl::ErrOutput().WriteLine(FStamp ? Stamped(Text) : Text);
  } catch (const Rtl::EInOutError &) {
    // The exit status still tells.
  }
}

} // namespace Seqchk
