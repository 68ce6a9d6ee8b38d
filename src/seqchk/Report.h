// seqchk's report: the one unit that writes its lines. It takes the
// complaints, the check's events and its result, draws the live status,
// and says what the exit status is.
#ifndef SEQCHK_SEQCHK_REPORT_H
#define SEQCHK_SEQCHK_REPORT_H

#include "seqchk/Check.h"
#include "seqchk/Progress.h"
#include "seqchk/Settings.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Seqchk {

// How a run went, worst last: a later one outranks an earlier one.
enum class TVerdict { Same, Differs, Trouble, Interrupted };

// The exit statuses under -status, stated once. Without -status every run
// the program handles itself ends with 0, an interrupted one with 130, and
// an unhandled error with 1.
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
  // A complaint about the command line, then the usage line.
  void Complaint(TComplaint Complaint);
  // From the clock reading Start on, the status of -progress: a line
  // redrawn on standard error's terminal, or a log line every interval.
  void StartStatus(std::int64_t Start, bool Terminal, std::uint64_t Expected);

  void Place(const TPlace &Place, std::uint64_t Number) override;
  void Progress(const TProgressSample &Sample) override;

  // The lines that end the check.
  void Result(const TCheckResult &Result);
  // An error the run handles itself (no memory, a failed write): its text.
  void Failure(std::string_view Message);
  // The run is over: the status line leaves the terminal for good.
  void Finish();

  TVerdict Verdict() const noexcept { return FVerdict; }

private:
  void Out(std::string_view Text);
  void Err(std::string_view Text);
  void Worse(TVerdict Verdict) noexcept;
  void Draw(const std::string &Text);
  void Erase();
  void Raw(const std::string &Bytes);

  const TSettings &FSettings;
  TVerdict FVerdict = TVerdict::Same;
  std::optional<TProgress> FProgress;
  bool FTerminal = false;
  std::size_t FShown = 0; // characters of the status line on the terminal
};

} // namespace Seqchk

#endif
