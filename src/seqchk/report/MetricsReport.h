// seqchk's metrics for Prometheus: what the run has found so far, as one
// set of figures, written as the exposition at the start, at every tick of
// the samples and at the end. One more consumer of the events the lines
// and the JSON report take; it writes only at the ticks, so it costs
// nothing per byte.
#ifndef SEQCHK_SEQCHK_REPORT_METRICSREPORT_H
#define SEQCHK_SEQCHK_REPORT_METRICSREPORT_H

#include "reports/Metrics.h"
#include "seqchk/Settings.h"
#include "seqchk/contract/Check.h"
#include "seqchk/latency/Latency.h"
#include "seqchk/link/LinkFigures.h"
#include "seqchk/report/Seconds.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace Seqchk {

// What one write of the metrics tells.
struct TMetricsFigures {
  bool Running = true;
  std::int32_t Count = 0; // 0: not valid
  bool Numbered = false;
  bool Prbs = false;
  double Started = 0; // seconds since 1970, UTC
  std::optional<double> LastDamage;
  std::uint64_t Checked = 0;
  bool Damage = false; // the damage is counted (-keep)
  TPlace Sums;
  std::uint64_t Places = 0;
  std::optional<TSecondsFigures> Seconds;
  TLinkFigures Link;
  // -latency: the round trips (under -send) or the delay's variation, as
  // the last sample has them.
  std::optional<Reports::THistogram> Latency;
  bool RoundTrip = true;
  // -prbs -keep: the errors told so far, which a lost window no longer
  // takes back; the unlocked bits only once the check has ended.
  std::uint64_t PrbsBitErrors = 0;
  std::uint64_t PrbsErroredBytes = 0;
  std::uint64_t SyncLosses = 0;
  std::optional<std::uint64_t> UnlockedBits;
  // The last write's: the ledger of -numbered -keep, and -limit's verdict.
  std::optional<TStreamFigures> Stream;
  std::optional<bool> LimitsMet;
  std::optional<std::string> Outcome; // the last write's
};

// A histogram of durations in nanoseconds as the metrics have it: in
// seconds, on 1-2-5 steps from 100 us to 10 s.
Reports::THistogram SecondsHistogram(const THistogram &Nanoseconds);

// The metric set, in the order the file has it.
std::span<const Reports::TMetricRow<TMetricsFigures>> SeqchkMetrics();

class TMetricsReport {
public:
  explicit TMetricsReport(const TSettings &Settings);

  bool Active() const noexcept { return FActive; }
  const std::string &FileName() const noexcept { return FFile.Name(); }

  // The first write, at the clock reading Now; the system's error code
  // when it fails, else 0.
  std::int32_t Start(std::int64_t Now);
  // Where -latency keeps its samples (which must outlive the writes).
  void Follow(const TLatency *Latency) noexcept { FLatency = Latency; }
  // A damaged place, counted as the run finds it.
  void Place(const TPlace &Place);
  // A PRBS: a byte with bit errors (Bits set), once it is settled; a lost
  // window.
  void BitErrors(unsigned char Bits);
  void SyncLost();
  // Before the last write: what the check found in all, and whether every
  // limit of -limit was met.
  void Result(const TCheckResult &Result);
  void LimitsMet(bool Met) noexcept { FFigures.LimitsMet = Met; }
  // A write is due at the clock reading Now.
  bool Due(std::int64_t Now) const noexcept {
    return FActive && !FEnded && Now >= FNext;
  }
  // A write at a tick: what the check has got to, and the seconds so far.
  std::int32_t Tick(std::int64_t Now, std::uint64_t Checked,
                    const std::optional<TSecondsFigures> &Seconds);
  // The last write, with the end event's outcome: what the check read in
  // all (where it ran), the seconds and what the link did.
  std::int32_t End(std::string_view Outcome,
                   std::optional<std::uint64_t> Checked,
                   const std::optional<TSecondsFigures> &Seconds,
                   const TLinkFigures &Link);
  bool Ended() const noexcept { return FEnded; }

private:
  std::int32_t Write();

  bool FActive;
  Reports::TMetricsFile FFile;
  Reports::TLabels FLabels;
  std::int64_t FInterval;
  std::int64_t FNext = 0;
  bool FEnded = false;
  TMetricsFigures FFigures;
  const TLatency *FLatency = nullptr;
};

} // namespace Seqchk

#endif
