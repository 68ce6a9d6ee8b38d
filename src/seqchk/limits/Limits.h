// The limits a run is judged against (-limit=SPEC): one table of names,
// each with the kind of value it takes, the figure of the run it judges,
// which way it bounds that figure, and whether -stop watches it while the
// run goes on.
#ifndef SEQCHK_SEQCHK_LIMITS_LIMITS_H
#define SEQCHK_SEQCHK_LIMITS_LIMITS_H

#include "seqchk/contract/Check.h"
#include "seqchk/latency/LatencyFigures.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Seqchk {

// How the lines write a figure: in full, as a rate of errors (1.2e-10),
// as the bound of -confidence (3.00e-12), or as a time with its unit.
// The report spells them; the limits only say which.
enum class TFigureForm { Whole, Rate, Bound, Time };

// A limit's value, or the figure it judges: a whole number (a count,
// bytes a second, nanoseconds), or a number (a rate of errors; a time in
// seconds).
struct TLimitValue {
  std::uint64_t Whole = 0;
  double Number = 0;
  // minrate:P%: Number is P, and Whole is set once the line is known.
  bool Percent = false;
  // The run has no such figure (a latency with no samples): not met.
  bool None = false;
  // As the user wrote it (a number) or in full (a whole number); a
  // figure of another form is spelled by the report.
  std::string Text = {};
  TFigureForm Form = TFigureForm::Whole;
};

// The seconds of -seconds that limits bound.
struct TSecondsCounts {
  std::uint64_t Errored = 0;
  std::uint64_t Severely = 0;
  std::uint64_t Unavailable = 0;
};

// What a run found, for its limits to judge.
struct TLimitFigures {
  std::uint64_t Total = 0;
  std::uint64_t Places = 0;
  TPlace Sums;
  std::optional<TSecondsCounts> Seconds;
  std::uint64_t LineErrors = 0;
  // Bytes a second from the first byte read to the last.
  std::uint64_t Rate = 0;
  // Under -confidence: the upper bound of the bit error rate.
  std::optional<double> BerBound;
  // A PRBS's bit errors and the bits judged while locked, which its rate
  // is taken over in place of the bytes.
  std::optional<TPrbsFigures> Prbs;
  // The round trips, or the delay variation, of -latency.
  std::optional<TLatencyFigures> Latency;
  // What became of a numbered stream's positions.
  std::optional<TStreamFigures> Stream;
};

// Time: a duration with its unit (us, ms, s), in nanoseconds.
enum class TValueKind { Count, Number, Rate, Time };

struct TLimitRow {
  std::string_view Name; // lowercase, as the lines write it
  TValueKind Kind;
  // Met when the figure is at least the value; else at most.
  bool Lower = false;
  // -stop ends the run as soon as the figure passes the value.
  bool Watched = false;
  // The figure needs the seconds of -seconds, or the line's error counts.
  bool Seconds = false;
  bool Line = false;
  // The figure needs -latency, or the positions of -numbered; it means
  // nothing for a PRBS, which has no places and no positions.
  bool Latency = false;
  bool Ledger = false;
  bool Prbs = true;
  // The run's figure, in the form the lines write it.
  TLimitValue (*Figure)(const TLimitFigures &Figures);
};

struct TLimit {
  const TLimitRow *Row = nullptr;
  TLimitValue Value;
};

// Text: NAME:VALUE, comma-separated, names in either case, each at most
// once. Empty when Text is empty, or a name is unknown or repeated, or a
// value does not parse.
std::optional<std::vector<TLimit>> ParseLimits(std::string_view Text);

struct TJudged {
  const TLimit *Limit = nullptr;
  TLimitValue Figure;
  bool Met = false;
};

// Every limit in the order given, each with its figure and whether it is met.
std::vector<TJudged> JudgeLimits(const std::vector<TLimit> &Limits,
                                 const TLimitFigures &Figures);
// The first limit that -stop watches and the figures no longer meet.
std::optional<TJudged> FirstBroken(const std::vector<TLimit> &Limits,
                                   const TLimitFigures &Figures);
// Whether any limit asks for the seconds.
bool NeedsSeconds(const std::vector<TLimit> &Limits);
// Fits the limits to the run's line: Baud 0 when there is none (FrameBits
// the bits a character takes on it), Counted when the line's error counts
// are read (-line or -send). Sets minrate:P% to P % of what the line
// carries; false when a limit needs a line, or counts, the run lacks.
bool FitLine(std::vector<TLimit> &Limits, std::uint32_t Baud, int FrameBits,
             bool Counted);

// What the run measures besides its bytes.
struct TLimitRun {
  bool Latency = false;  // -latency
  bool Numbered = false; // -numbered
  bool Prbs = false;     // -prbs
};
// Whether every limit judges a figure the run has.
bool FitRun(const std::vector<TLimit> &Limits, const TLimitRun &Run);

} // namespace Seqchk

#endif
