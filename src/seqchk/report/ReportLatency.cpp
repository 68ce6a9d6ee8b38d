// What the report makes of the reads' times: the line of -latency, its
// figures in the status, and the latency timer's hint.
#include "seqchk/latency/LatencyTimer.h"
#include "seqchk/report/Report.h"
#include "seqchk/report/ReportTexts.h"

namespace Seqchk {

void TReport::Follow(const TWriteLog *Log) noexcept {
  if (FLatency)
    FLatency->Follow(Log);
}

void TReport::Arrived(const TArrival &Arrival) {
  if (FLatency)
    FLatency->Arrived(Arrival);
}

void TReport::AddLatency(TProgressFields &Fields) const {
  if (FLatency && FSettings.Latency)
    Fields.Latency = FLatency->Figures();
}

void TReport::LatencyHint(std::vector<TFoundHint> &Hints) {
  if (!FLatency)
    return;
  // The sending has stopped: the round trips still waiting for their
  // write's note are settled before anything is told.
  FLatency->Finish();
  if (!FSettings.Diagnose || !FSettings.Send)
    return;
  if (const std::optional<std::uint64_t> Step = LatencyTimerSteps(
          FLatency->Gaps(), FLatency->Reads(), FLatency->Writes())) {
    TFoundHint Hint;
    Hint.Hint = THint::LatencyTimer;
    Hint.Every = *Step;
    Hints.push_back(Hint);
  }
}

void TReport::LatencyLine() {
  if (FLatency && FSettings.Latency)
    Err(LatencyText(FLatency->Figures()));
}

} // namespace Seqchk
