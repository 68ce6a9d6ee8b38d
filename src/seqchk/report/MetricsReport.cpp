/*
 * Gathers the figures of a run in one struct and renders that struct through a table of metric
 * rows whenever the metrics file is replaced. Events between writes only change the struct; the
 * file itself is written by Start, Tick and End. Rows whose figure does not apply add no sample,
 * which keeps "not counted" apart from a count of zero. Start sets the schedule that Due tests,
 * and Result has to come before End, because End makes the last write and a second call of it does
 * nothing.
 */
#include "seqchk/report/MetricsReport.h"

#include "platform/System.h"

#include <algorithm>
#include <bit>

namespace Seqchk {

namespace {
using Reports::TMetricSamples;
using Reports::TMetricType;
using TRow = Reports::TMetricRow<TMetricsFigures>;
using TFigures = TMetricsFigures;

// Clock readings and intervals here are in nanoseconds; this is one second of them.
constexpr std::int64_t Second = 1000000000;

// Dividing as double keeps the milliseconds as a fraction. These timestamps come from the wall
// clock and are not to be mixed with the Now readings, which drive the schedule.
double WallSeconds() {
  return static_cast<double>(Rtl::System().WallClockMilliseconds()) / 1000.0;
}

// The damage counts, where the run counts them.
template <std::uint64_t TPlace::*Count>
void DamageSum(const TFigures &F, TMetricSamples &Out) {
  // Without -keep no sample is added, so a reader does not take an uncounted figure for zero
  // damage.
  if (F.Damage)
    Out.Add({}, F.Sums.*Count);
}

// A PRBS has no places: its bytes and bits in error are its damage.
template <std::uint64_t TPlace::*Count, std::uint64_t TFigures::*Prbs>
void DamageOrPrbs(const TFigures &F, TMetricSamples &Out) {
  // A PRBS without -keep falls through to DamageSum, which adds nothing either, as Damage is false
  // there too.
  if (F.Prbs && F.Damage)
    Out.Add({}, F.*Prbs);
  else
    DamageSum<Count>(F, Out);
}

// A figure of the ledger, in the last write.
template <std::uint64_t TStreamFigures::*Figure>
void Ledger(const TFigures &F, TMetricSamples &Out) {
  // Stream is filled by Result alone, so these rows stay without samples in the writes before it.
  if (F.Stream)
    Out.Add({}, (*F.Stream).*Figure);
}

// seqchk's metrics. A later figure is one more row.
constexpr TRow Rows[] = {
    {.Name = "seqchk_info",
     .Type = TMetricType::Gauge,
     .Help = "The checker's version, count and kind of stream.",
     .Samples =
         [](const TFigures &F, TMetricSamples &Out) {
           // The value is a constant 1 and the labels carry the facts. A count of 0 is not valid
           // and gives an empty label. Prbs is tested before Numbered, so it names the mode if
           // both are set.
           Out.Add({{"version", SEQCHK_VERSION},
                    {"count", F.Count > 0 ? std::to_string(F.Count) : ""},
                    {"mode", F.Prbs       ? "prbs"
                             : F.Numbered ? "numbered"
                                          : "repeated"}},
                   std::uint64_t{1});
         }},
    {.Name = "seqchk_running",
     .Type = TMetricType::Gauge,
     .Help = "1 while the run checks, 0 once it has ended.",
     .Samples =
         [](const TFigures &F, TMetricSamples &Out) {
           Out.Add({}, std::uint64_t{F.Running ? 1u : 0u});
         }},
    {.Name = "seqchk_start_timestamp_seconds",
     .Type = TMetricType::Gauge,
     .Help = "When the run started, in seconds since 1970 (UTC).",
     .Samples = [](const TFigures &F,
                   TMetricSamples &Out) { Out.Add({}, F.Started); }},
    {.Name = "seqchk_last_damage_timestamp_seconds",
     .Type = TMetricType::Gauge,
     .Help = "When the last damaged place was found, in seconds since 1970.",
     .Samples =
         [](const TFigures &F, TMetricSamples &Out) {
           if (F.LastDamage)
             Out.Add({}, *F.LastDamage);
         }},
    {.Name = "seqchk_checked_bytes_total",
     .Type = TMetricType::Counter,
     .Help = "Bytes of the input checked.",
     .Samples = [](const TFigures &F,
                   TMetricSamples &Out) { Out.Add({}, F.Checked); }},
    {.Name = "seqchk_damaged_places_total",
     .Type = TMetricType::Counter,
     .Help = "Damaged places found.",
     .Samples =
         [](const TFigures &F, TMetricSamples &Out) {
           if (F.Damage)
             Out.Add({}, F.Places);
         }},
    {.Name = "seqchk_changed_bytes_total",
     .Type = TMetricType::Counter,
     .Help = "Bytes that differ from what they stand for.",
     .Samples = DamageOrPrbs<&TPlace::Changed, &TFigures::PrbsErroredBytes>},
    {.Name = "seqchk_bit_errors_total",
     .Type = TMetricType::Counter,
     .Help = "Bits that differ in the changed bytes.",
     .Samples = DamageOrPrbs<&TPlace::Bits, &TFigures::PrbsBitErrors>},
    {.Name = "seqchk_missing_bytes_total",
     .Type = TMetricType::Counter,
     .Help = "Bytes of the stream that never came.",
     .Samples = DamageSum<&TPlace::Missing>},
    {.Name = "seqchk_extra_bytes_total",
     .Type = TMetricType::Counter,
     .Help = "Bytes that came and stand for nothing in the stream.",
     .Samples = DamageSum<&TPlace::Extra>},
    {.Name = "seqchk_seconds_total",
     .Type = TMetricType::Counter,
     .Help = "Seconds of the run by their G.821 class.",
     .Samples =
         [](const TFigures &F, TMetricSamples &Out) {
           // One test covers the four classes, so they appear together or not at all.
           if (!F.Seconds)
             return;
           Out.Add({{"class", "error_free"}}, F.Seconds->ErrorFree);
           Out.Add({{"class", "errored"}}, F.Seconds->Errored);
           Out.Add({{"class", "severely_errored"}}, F.Seconds->Severely);
           Out.Add({{"class", "unavailable"}}, F.Seconds->Unavailable);
         }},
    {.Name = "seqchk_line_errors_total",
     .Type = TMetricType::Counter,
     .Help = "Characters the serial line's UART counted in error, by kind.",
     .Samples =
         [](const TFigures &F, TMetricSamples &Out) {
           if (!F.Link.LineErrors)
             return;
           const Rtl::TLineErrors &E = *F.Link.LineErrors;
           Out.Add({{"kind", "framing"}}, E.Framing);
           Out.Add({{"kind", "parity"}}, E.Parity);
           Out.Add({{"kind", "overrun"}}, E.Overrun);
           Out.Add({{"kind", "break"}}, E.Break);
         }},
    {.Name = "seqchk_sent_bytes_total",
     .Type = TMetricType::Counter,
     .Help = "Bytes written by -send.",
     .Samples =
         [](const TFigures &F, TMetricSamples &Out) {
           if (F.Link.Sent)
             Out.Add({}, F.Link.Sent->Bytes);
         }},
    {.Name = "seqchk_sync_losses_total",
     .Type = TMetricType::Counter,
     .Help = "Times the PRBS check lost its lock on the stream.",
     .Samples =
         [](const TFigures &F, TMetricSamples &Out) {
           if (F.Prbs && F.Damage)
             Out.Add({}, F.SyncLosses);
         }},
    {.Name = "seqchk_unlocked_bit_total",
     .Type = TMetricType::Counter,
     .Help = "Bits the PRBS check could not judge, being out of lock.",
     .Samples =
         [](const TFigures &F, TMetricSamples &Out) {
           // Before Result has run there is no figure to give, so the sample is left out and not
           // shown as 0.
           if (F.Prbs && F.Damage && F.UnlockedBits)
             Out.Add({}, *F.UnlockedBits);
         }},
    {.Name = "seqchk_stream_positions",
     .Type = TMetricType::Gauge,
     .Help = "Positions of the numbered stream up to the highest received.",
     .Samples = Ledger<&TStreamFigures::Positions>},
    {.Name = "seqchk_stream_lost_bytes",
     .Type = TMetricType::Gauge,
     .Help = "Positions of the numbered stream never received.",
     .Samples = Ledger<&TStreamFigures::Lost>},
    {.Name = "seqchk_stream_out_of_order_bytes",
     .Type = TMetricType::Gauge,
     .Help = "Positions first received after a higher one.",
     .Samples = Ledger<&TStreamFigures::OutOfOrder>},
    {.Name = "seqchk_stream_duplicated_bytes",
     .Type = TMetricType::Gauge,
     .Help = "Receipts of a position after its first.",
     .Samples = Ledger<&TStreamFigures::Duplicated>},
    {.Name = "seqchk_round_trip_seconds",
     .Type = TMetricType::Histogram,
     .Help = "Round trips of the bytes -send wrote, sampled by -latency.",
     .Samples =
         [](const TFigures &F, TMetricSamples &Out) {
           // RoundTrip picks between this histogram and the delay variation below, so one write
           // has samples for at most one of the two.
           if (F.Latency && F.RoundTrip)
             Out.Add({}, *F.Latency);
         }},
    {.Name = "seqchk_delay_variation_seconds",
     .Type = TMetricType::Histogram,
     .Help = "Delays against the paced sender's schedule, less the least.",
     .Samples =
         [](const TFigures &F, TMetricSamples &Out) {
           if (F.Latency && !F.RoundTrip)
             Out.Add({}, *F.Latency);
         }},
    {.Name = "seqchk_outcome",
     .Type = TMetricType::Gauge,
     .Help = "How the run ended, as its JSON end event names it.",
     .Samples =
         [](const TFigures &F, TMetricSamples &Out) {
           if (F.Outcome)
             Out.Add({{"outcome", *F.Outcome}}, std::uint64_t{1});
         }},
    {.Name = "seqchk_limits_met",
     .Type = TMetricType::Gauge,
     .Help = "1 when the run met every limit of -limit, else 0.",
     .Samples =
         [](const TFigures &F, TMetricSamples &Out) {
           if (F.LimitsMet)
             Out.Add({}, std::uint64_t{*F.LimitsMet ? 1u : 0u});
         }},
};
} // namespace

// The span points into a constant array with static storage, so it stays valid for the whole
// program.
std::span<const TRow> SeqchkMetrics() { return Rows; }

Reports::THistogram SecondsHistogram(const THistogram &Nanoseconds) {
  Reports::THistogram H;
  // Five decades of three steps each, 100 us, 200 us, 500 us, 1 ms and so on, and then 10 s alone:
  // 16 bounds in all. At the last decade the step of 2 would give 20 s, so the break leaves the
  // inner loop and the next decade ends the outer one.
  for (std::uint64_t Decade = 100000; Decade <= 10000000000; Decade *= 10)
    for (const std::uint64_t Step : {1u, 2u, 5u}) {
      const std::uint64_t Bound = Decade * Step;
      if (Bound > 10000000000)
        break;
      // Each bucket counts everything up to its bound, lower buckets included, as Prometheus
      // histograms are cumulative. The count is taken at the bound in nanoseconds and labelled in
      // seconds: 200000 becomes 0.0002.
      H.Buckets.emplace_back(static_cast<double>(Bound) / Second,
                             Nanoseconds.CountAtMost(Bound));
    }
  H.Sum = Nanoseconds.Sum() / Second;
  H.Count = Nanoseconds.Count();
  return H;
}

// The write interval follows the progress interval, or is 10 seconds when none is set. It has to
// be above zero, or the loop in Tick would not end. The settings copied into the figures here stay
// fixed for the run.
TMetricsReport::TMetricsReport(const TSettings &S)
    : FActive(S.Metrics()), FFile(S.MetricsFile),
      FInterval(S.ProgressSeconds.value_or(10) * Second) {
  if (!S.LinkName.empty())
    FLabels.push_back({"link", S.LinkName});
  // The input label is present in every case, with "-" standing for an empty file name, while the
  // link label appears only when a link is named.
  FLabels.push_back({"input", S.FileName.empty() ? "-" : S.FileName});
  FFigures.Count = S.Count;
  FFigures.Numbered = S.Numbered;
  FFigures.Prbs = S.Prbs.has_value();
  FFigures.Damage = S.Keep;
}

// Does not test FActive itself, so its callers have to. The latency histogram is built anew from
// the followed samples at each write, and RoundTrip is set along with it so that the matching row
// picks it up.
std::int32_t TMetricsReport::Write() {
  if (FLatency) {
    FFigures.RoundTrip = FLatency->RoundTrip();
    FFigures.Latency =
        SecondsHistogram(FLatency->RoundTrip() ? FLatency->RoundTrips()
                                               : FLatency->Variations());
  }
  return FFile.Replace(Reports::Exposition(SeqchkMetrics(), FFigures, FLabels));
}

std::int32_t TMetricsReport::Start(std::int64_t Now) {
  if (!FActive)
    return 0;
  FFigures.Started = WallSeconds();
  // The schedule counts from the start, so the first tick is due one full interval after this
  // write.
  FNext = Now + FInterval;
  return Write();
}

void TMetricsReport::Place(const TPlace &Place) {
  if (!FActive)
    return;
  // Only memory changes here; the next write carries the new sums to the file.
  ++FFigures.Places;
  AddCounts(FFigures.Sums, Place);
  FFigures.LastDamage = WallSeconds();
}

void TMetricsReport::BitErrors(unsigned char Bits) {
  if (!FActive)
    return;
  ++FFigures.PrbsErroredBytes;
  // Bits is a mask of the wrong bits: 0x05 adds one errored byte but two bit errors.
  FFigures.PrbsBitErrors += static_cast<std::uint64_t>(std::popcount(Bits));
  FFigures.LastDamage = WallSeconds();
}

void TMetricsReport::SyncLost() {
  if (!FActive)
    return;
  ++FFigures.SyncLosses;
  FFigures.LastDamage = WallSeconds();
}

// Only stores the figures, so it has to be called before End for the last write to show them.
void TMetricsReport::Result(const TCheckResult &R) {
  if (R.Stream)
    FFigures.Stream = R.Stream;
  if (R.Prbs) {
    // The check's own sums are exact; the errors told never exceed them.
    TFigures &F = FFigures;
    // Taking the larger value keeps a counter from falling between writes: with 12 errors told and
    // 15 in the result, 15 is written.
    F.PrbsBitErrors = std::max(F.PrbsBitErrors, R.Prbs->BitErrors);
    F.PrbsErroredBytes = std::max(F.PrbsErroredBytes, R.Prbs->ErroredBytes);
    F.SyncLosses = std::max(F.SyncLosses, R.Prbs->SyncLosses);
    F.UnlockedBits = R.Prbs->UnlockedBits;
  }
}

std::int32_t
TMetricsReport::Tick(std::int64_t Now, std::uint64_t Checked,
                     const std::optional<TSecondsFigures> &Seconds) {
  // Steps over missed ticks without leaving the schedule: with an interval of 10 s, FNext at 20 s
  // and Now at 47 s, FNext becomes 50 s. A late call thus makes one write, not a burst of them.
  while (FNext <= Now)
    FNext += FInterval;
  // A counter must not go down, so a lower reading than the last one is ignored.
  FFigures.Checked = std::max(FFigures.Checked, Checked);
  FFigures.Seconds = Seconds;
  return Write();
}

std::int32_t TMetricsReport::End(std::string_view Outcome,
                                 std::optional<std::uint64_t> Checked,
                                 const std::optional<TSecondsFigures> &Seconds,
                                 const TLinkFigures &Link) {
  if (!FActive || FEnded)
    return 0;
  // Set before the write, so Due turns false and a further End returns 0 even if this write fails.
  FEnded = true;
  FFigures.Running = false;
  // A run that a complaint stopped was never started.
  if (FFigures.Started == 0)
    FFigures.Started = WallSeconds();
  // An empty Checked or Seconds leaves what the last tick stored, so the final write does not lose
  // figures already shown.
  if (Checked)
    FFigures.Checked = std::max(FFigures.Checked, *Checked);
  if (Seconds)
    FFigures.Seconds = Seconds;
  FFigures.Link = Link;
  // Copied into a string of its own, because the view's text may not outlive this call.
  FFigures.Outcome = std::string(Outcome);
  return Write();
}

} // namespace Seqchk
