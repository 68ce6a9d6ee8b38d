/*
 * Keeps the figures of a generator run and writes them as a metrics file, replaced as a whole each
 * time. The constructor decides whether metrics are wanted at all; after that Start writes the
 * first file, Tick refreshes it when an interval has passed, and End writes the outcome and
 * switches the object off. Each write runs the table of rows over the shared figures and labels.
 * The calls return 0 when there was nothing to do or the write succeeded, and an error code
 * otherwise.
 */
#include "seqgen/Metrics.h"

#include "platform/System.h"
#include "switches/Overwrites.h"

#include <algorithm>

namespace Seqgen {

namespace {
using Reports::TMetricSamples;
using Reports::TMetricType;
using TRow = Reports::TMetricRow<TMetricsFigures>;
using TFigures = TMetricsFigures;

double WallSeconds() {
  return static_cast<double>(Rtl::System().WallClockMilliseconds()) / 1000.0;
}

// seqgen's metrics. A later figure is one more row.
constexpr TRow Rows[] = {
    {.Name = "seqgen_info",
     .Type = TMetricType::Gauge,
     .Help = "The generator's version, count and kind of stream.",
     .Samples =
         [](const TFigures &F, TMetricSamples &Out) {
           // The value is always 1; the information is in the labels. A count of 0 means none was
           // given and leaves its label empty, and Prbs wins over Numbered.
           Out.Add({{"version", SEQCHK_VERSION},
                    {"count", F.Count > 0 ? std::to_string(F.Count) : ""},
                    {"mode", F.Prbs       ? "prbs"
                             : F.Numbered ? "numbered"
                                          : "repeated"}},
                   std::uint64_t{1});
         }},
    {.Name = "seqgen_running",
     .Type = TMetricType::Gauge,
     .Help = "1 while the run writes, 0 once it has ended.",
     .Samples =
         [](const TFigures &F, TMetricSamples &Out) {
           Out.Add({}, std::uint64_t{F.Running ? 1u : 0u});
         }},
    {.Name = "seqgen_start_timestamp_seconds",
     .Type = TMetricType::Gauge,
     .Help = "When the run started, in seconds since 1970 (UTC).",
     .Samples = [](const TFigures &F,
                   TMetricSamples &Out) { Out.Add({}, F.Started); }},
    {.Name = "seqgen_sent_bytes_total",
     .Type = TMetricType::Counter,
     .Help = "Bytes of the stream written.",
     .Samples = [](const TFigures &F,
                   TMetricSamples &Out) { Out.Add({}, F.Sent); }},
    {.Name = "seqgen_rate_bytes_per_second",
     .Type = TMetricType::Gauge,
     .Help = "The rate the output is paced to (-rate), 0 when unpaced.",
     .Samples = [](const TFigures &F,
                   TMetricSamples &Out) { Out.Add({}, F.Rate); }},
    {.Name = "seqgen_injected_total",
     .Type = TMetricType::Counter,
     .Help = "Faults -inject put in the bytes written, by kind.",
     .Samples =
         [](const TFigures &F, TMetricSamples &Out) {
           // Without fault injection the metric has no samples at all, which differs from counts
           // of zero.
           if (!F.Injected)
             return;
           Out.Add({{"kind", "flip"}}, F.Injected->Flips);
           Out.Add({{"kind", "drop"}}, F.Injected->Dropped);
           Out.Add({{"kind", "extra"}}, F.Injected->Extra);
         }},
    {.Name = "seqgen_outcome",
     .Type = TMetricType::Gauge,
     .Help = "How the run ended, as its JSON end event names it.",
     .Samples =
         [](const TFigures &F, TMetricSamples &Out) {
           // Absent until End has set the outcome.
           if (F.Outcome)
             Out.Add({{"outcome", *F.Outcome}}, std::uint64_t{1});
         }},
};
} // namespace

std::span<const TRow> SeqgenMetrics() { return Rows; }

// If FActive comes out false, Start, Tick and End return 0 without touching the file.
TMetrics::TMetrics(const TSwitches &S)
    : FActive(S.Metrics.Value && !S.LinkName.Bad() &&
              !Clutils::StoppedByOverwrite(S.Judgement)),
      FFile(S.Metrics.Value.value_or("")) {
  if (S.LinkName.Value)
    FLabels.push_back({"link", *S.LinkName.Value});
  FLabels.push_back({"output", S.File.Value.value_or("-")});
  FFigures.Count = S.Count.value_or(0);
  FFigures.Numbered = S.Numbered;
  FFigures.Prbs = S.Prbs.has_value();
  FFigures.Rate = S.Rate.Value.value_or(0);
  // An empty set of counts from the outset makes the injected faults show as zero before the first
  // one happens.
  if (S.Inject)
    FFigures.Injected.emplace();
}

std::int32_t TMetrics::Write() {
  const std::int32_t Error =
      FFile.Replace(Reports::Exposition(SeqgenMetrics(), FFigures, FLabels));
  if (Error != 0)
    Lose();
  return Error;
}

std::int32_t TMetrics::Start() {
  if (!FActive)
    return 0;
  FFigures.Started = WallSeconds();
  // Start writes at once, so the first refresh is due a full Interval later.
  FNext = Rtl::System().MonotonicNanoseconds() + Interval;
  return Write();
}

std::int32_t TMetrics::Tick(std::uint64_t Sent) {
  if (!FActive)
    return 0;
  // Stored before the time check, so the figure is current even when this call writes nothing.
  FFigures.Sent = Sent;
  const std::int64_t Now = Rtl::System().MonotonicNanoseconds();
  if (Now < FNext)
    return 0;
  // Skips the intervals that were missed, so a long stall leads to one write and not a burst, and
  // the times stay on the grid set by Start. With FNext at 10, an Interval of 5 and the clock at
  // 22, FNext becomes 25.
  while (FNext <= Now)
    FNext += Interval;
  if (FInjector)
    FFigures.Injected = FInjector->Injected(Sent);
  return Write();
}

std::int32_t TMetrics::End(std::string_view Outcome, std::uint64_t Sent,
                           const std::optional<Sending::TInjected> &Injected) {
  if (!FActive)
    return 0;
  FFigures.Running = false;
  // A run that a complaint stopped was never started.
  if (FFigures.Started == 0)
    FFigures.Started = WallSeconds();
  // A counter must not fall, so a smaller final value does not replace what a tick has recorded.
  FFigures.Sent = std::max(FFigures.Sent, Sent);
  // Without final counts, those of the last written tick stand.
  if (Injected)
    FFigures.Injected = Injected;
  FFigures.Outcome = std::string(Outcome);
  const std::int32_t Error = Write();
  // Further calls to Tick or End now do nothing, so the outcome is not written over.
  FActive = false;
  return Error;
}

} // namespace Seqgen
