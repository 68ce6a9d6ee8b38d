// seqgen's metrics for Prometheus: what the run has sent, written at the
// start, every 10 seconds after a write and at the end.
#ifndef SEQCHK_SEQGEN_METRICS_H
#define SEQCHK_SEQGEN_METRICS_H

#include "reports/Metrics.h"
#include "sending/Inject.h"
#include "seqgen/Switches.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Seqgen {

// What one write of the metrics tells.
struct TMetricsFigures {
  bool Running = true;
  std::int32_t Count = 0; // 0: not valid
  bool Numbered = false;
  bool Prbs = false;
  double Started = 0; // seconds since 1970, UTC
  std::uint64_t Sent = 0;
  std::uint64_t Rate = 0;                     // -rate; 0 without
  std::optional<Sending::TInjected> Injected; // under -inject
  std::optional<std::string> Outcome;
};

// The metric set, in the order the file has it.
std::span<const Reports::TMetricRow<TMetricsFigures>> SeqgenMetrics();

class TMetrics {
public:
  // Every this long, at the first write after it.
  static constexpr std::int64_t Interval = 10000000000;

  explicit TMetrics(const TSwitches &Switches);
  bool Active() const noexcept { return FActive; }
  const std::string &FileName() const noexcept { return FFile.Name(); }

  // Each write gives the system's error code when it fails, else 0.
  std::int32_t Start();
  // Where -inject puts its faults in (nullptr once it is gone): a write
  // takes its counts as they are then.
  void Follow(const Sending::TInjector *Injector) noexcept {
    FInjector = Injector;
  }
  // Sent bytes are out; a write when one is due.
  std::int32_t Tick(std::uint64_t Sent);
  // Injected: the faults in all that was written, where they are known.
  std::int32_t End(std::string_view Outcome, std::uint64_t Sent,
                   const std::optional<Sending::TInjected> &Injected);
  // No more writes: one failed.
  void Lose() noexcept { FActive = false; }

private:
  std::int32_t Write();

  bool FActive;
  Reports::TMetricsFile FFile;
  Reports::TLabels FLabels;
  std::int64_t FNext = 0;
  TMetricsFigures FFigures;
  const Sending::TInjector *FInjector = nullptr;
};

} // namespace Seqgen

#endif
