// seqchk's report: the one unit that writes its lines and its JSON events.
// It takes the complaints, the check's events and its result, draws the
// live status, counts the seconds, judges what the damage means, and says
// what the exit status is.
#ifndef SEQCHK_SEQCHK_REPORT_REPORT_H
#define SEQCHK_SEQCHK_REPORT_REPORT_H

#include "seqchk/Settings.h"
#include "seqchk/contract/Check.h"
#include "seqchk/latency/Latency.h"
#include "seqchk/latency/WriteLog.h"
#include "seqchk/link/LinkFigures.h"
#include "seqchk/report/Diagnosis.h"
#include "seqchk/report/JsonReport.h"
#include "seqchk/report/MetricsReport.h"
#include "seqchk/report/Progress.h"
#include "seqchk/report/Seconds.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Seqchk {

// How a run went, worst last: a later one outranks an earlier one.
enum class TVerdict { Same, Differs, Trouble, Interrupted };

// The exit statuses under -status (and -json), stated once. Without them
// every run the program handles itself ends with 0, an interrupted one
// with 130, and an unhandled error with 1.
enum TStatus : int {
  StatusSame = 0,    // the input is its master repeated
  StatusDiffers = 1, // a difference, a damaged place, a short input
  StatusTrouble = 2  // a complaint, a read failure, no memory, a failed
                     // write, an interruption
};
inline constexpr int StatusInterrupted = 130;

int ExitStatus(TVerdict Verdict, bool StatusWanted);
TVerdict VerdictOf(TOutcome Outcome);

class TReport final : public TCheckEvents {
public:
  explicit TReport(const TSettings &Settings);
  TReport(const TReport &) = delete;
  TReport &operator=(const TReport &) = delete;

  // The usage line alone (a run with no arguments).
  void Usage();
  // The help page, or the version line, on standard output.
  void Help();
  void Version();
  // Where the JSON events go is opened, and the first of them written;
  // false when -json=FILE cannot be opened (which is then said).
  bool Open();
  // The complaints about the command line, each with the usage line.
  void Complaints();
  // The input file Name (or the device to send to) cannot be opened: an
  // end event under -json, and but for -json alone the unhandled error's
  // report (EOSError is raised).
  void CannotOpen(const std::string &Name, std::int32_t ErrorCode);
  // The line of -line cannot be set on the device Name.
  void CannotSetLine(const std::string &Name, std::int32_t ErrorCode);
  // From the clock reading Start on, the status of -progress: a line
  // redrawn on standard error's terminal, or a log line every interval.
  void StartStatus(std::int64_t Start, bool Terminal, std::uint64_t Expected);
  // The check begins: lines are stamped from here on under -clock.
  void Begin() noexcept { FStamp = FSettings.Clock; }

  void Started(std::int64_t Now) override;
  void Place(const TPlace &Place, std::uint64_t Number,
             const TPlaceView &View) override;
  void PlaceBytes(const TPlaceBytes &Bytes) override;
  void Progress(const TProgressSample &Sample) override;
  // Under -stop: a count limit is broken, and the check is to end.
  bool Enough() const override { return FBroken.has_value(); }
  void Arrived(const TArrival &Arrival) override;
  // Where the writes of -send are noted, for the round trips (null: no
  // sending). It must outlive the check's result.
  void Follow(const TWriteLog *Log) noexcept;
  void BitErrors(const TBitErrors &Errors, std::int64_t At) override;
  void SyncLost(std::int64_t At) override;
  void Unlocked(std::int64_t Began, std::int64_t Ended) override;

  // The lines that end the check, with what the link did (-line, -send).
  void Result(const TCheckResult &Result, const TLinkFigures &Link);
  // An error the run handles itself: no memory, or a failed write.
  void Failure(std::string_view Message, bool OutOfMemory);
  // A write of an event failed, with the line Message says: it goes on
  // standard error, also under -json, and the run is trouble.
  void EventsLost(std::string_view Message);
  // The run is over: the status line leaves the terminal for good.
  void Finish();

  // The samples of -latency (or of the diagnosis under -send), for what
  // reads them at the end: its histogram, any percentile; null when the
  // reads' times are not looked at.
  const TLatency *Latency() const noexcept {
    return FLatency ? &*FLatency : nullptr;
  }

  int Status() const noexcept {
    // Metrics that cannot be written are trouble under any status switch.
    return FMetricsLost ? StatusTrouble
                        : ExitStatus(FVerdict, FSettings.StatusWanted());
  }
  // Set when the check is to stop: a write of the metrics failed.
  const std::atomic<bool> *StopFlag() const noexcept { return &FStop; }

private:
  void Out(std::string_view Text);
  void Err(std::string_view Text);
  void Worse(TVerdict Verdict) noexcept;
  void Draw(const std::string &Text);
  void Erase();
  void Raw(const std::string &Bytes);
  // The hints, the link's lines (where Link is given) and the seconds,
  // before the run's last line.
  void Closing(const std::vector<TFoundHint> &Hints,
               const std::optional<TSecondsFigures> &Seconds,
               const TLinkFigures *Link);
  void JsonEnd(TJsonEnd End);
  // The limits (ReportLimits.cpp): the first byte's and the last byte's
  // time; under -stop, whether the figures so far break a count limit.
  void TimeLimits(const TProgressSample &Sample) noexcept;
  void WatchLimits(std::int64_t Now, bool InPlace, std::int64_t PlaceSince);
  TLimitFigures LimitFigures(const TCheckResult &R,
                             const TLinkFigures &Link) const;
  // After the run's last line: the bound of -confidence and the Limits
  // line, where they apply, into End too; the verdict of the run.
  TVerdict LimitLines(const TCheckResult &R, const TLinkFigures &Link,
                      bool Summed, TJsonEnd &End);
  // Under -latency, the line of its figures; under -diagnose -send, the
  // latency timer's hint after the others.
  void LatencyLine();
  void LatencyHint(std::vector<TFoundHint> &Hints);
  void AddLatency(TProgressFields &Fields) const;
  // The metrics at a sample and at the end; a write that fails stops them.
  bool StartMetrics();
  void TickMetrics(const TProgressSample &Sample);
  void EndMetrics(const TJsonEnd &End);
  std::int64_t Now() const;

  const TSettings &FSettings;
  TVerdict FVerdict = TVerdict::Same;
  TJsonReport FJson;
  std::optional<TProgress> FProgress;     // the lines' status
  std::optional<TProgress> FJsonProgress; // the events' status
  bool FTerminal = false;
  std::size_t FShown = 0; // characters of the status line on the terminal
  bool FStamp = false;
  std::optional<TSeconds> FSeconds;
  std::optional<TDiagnosis> FDiagnosis;
  std::optional<TLatency> FLatency;     // the reads' times are looked at
  std::uint64_t FTotal = 0;             // bytes read, as the samples tell
  std::uint64_t FErroredBytes = 0;      // a PRBS's, told so far
  std::vector<std::string> FComplaints; // the run went on past them
  // What the limits judge while the run goes on.
  std::optional<TJudged> FBroken; // the limit -stop ended the run at
  std::uint64_t FPlaces = 0;      // places told, and their sums
  TPlace FSums;
  std::optional<std::int64_t> FFirstByte; // when the first byte came
  std::int64_t FLastByte = 0;             // when the last one did
  TMetricsReport FMetrics;
  bool FMetricsLost = false;
  std::int32_t FMetricsError = 0; // the failed write that stopped the check
  std::atomic<bool> FStop = false;
  // Closing lines were written: what standard error holds goes to the
  // system before any line on standard output.
  bool FClosed = false;
  std::uint64_t FErrLines = 0; // lines written on standard error
};

} // namespace Seqchk

#endif
