// Every text seqchk writes, spelled once. The report decides when each is
// written and where.
#ifndef SEQCHK_SEQCHK_REPORT_REPORTTEXTS_H
#define SEQCHK_SEQCHK_REPORT_REPORTTEXTS_H

#include "reports/CommonTexts.h"
#include "seqchk/Settings.h"
#include "seqchk/contract/Check.h"
#include "seqchk/latency/LatencyFigures.h"
#include "seqchk/limits/Limits.h"
#include "seqchk/report/Diagnosis.h"
#include "seqchk/report/Progress.h"
#include "seqchk/report/Seconds.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Seqchk {

std::string UsageText();
// What the program does, in the help page's one line.
std::string PurposeText();
// The complaints, worded once for both programs.
using Reports::ComplaintText;

// Under -send: Sent S characters. Where the line counts its errors: Line
// errors: F framing, P parity, O overrun, B break.
std::string SentText(std::uint64_t Bytes);
std::string LineErrorsText(const Rtl::TLineErrors &Counts);

std::string SuccessText(std::uint64_t Total);
// The mismatch line without -keep: Mismatch at O character.
std::string MismatchText(std::uint64_t Offset);
std::string MasterShortText(std::uint64_t Read, std::uint64_t Count);
std::string ReadFailedText(std::uint64_t After, std::int32_t ErrorCode);
std::string TimedOutText(std::uint64_t After, int Seconds);
// Why it timed out: no data for S seconds.
std::string NoDataText(int Seconds);
std::string EndedEarlyText(std::uint64_t After, std::uint64_t Expected);
std::string InterruptedText(std::uint64_t After);

// A damaged place: the mismatch line, then C changed (B bits), M missing,
// X extra, with only the parts that are not zero.
std::string PlaceText(const TPlace &Place);
std::string UnlistedText();
// The summary: Checked T characters, P damaged places, ..., bit error
// rate R.
std::string SummaryText(std::uint64_t Total, std::uint64_t Places,
                        const TPlace &Sums);
// The bit error rate B / (8 T) as "%.1e" with a two-digit exponent on every
// system ("2.3e-09"; "0.0e+00" when no bit changed).
std::string BitErrorRate(std::uint64_t Bits, std::uint64_t Total);
// Errors / Bits, written the same way.
std::string RateText(std::uint64_t Errors, std::uint64_t Bits);

// A PRBS: its name as asked for (PRBS-23, PRBS-auto23) and as found
// (PRBS-23 (inverted, least significant bit first)); Failed to lock on
// PRBS-NAME after T characters; the Checked line that ends a -keep run;
// an errored byte, Bit errors at O: X (K bits); what -dump and -diagnose
// are told.
std::string PrbsName(const Masters::TPrbsChoice &Choice);
std::string PrbsFoundName(const Masters::TPrbsVariant &V);
std::string NotLockedText(const Masters::TPrbsChoice &Choice,
                          std::uint64_t Total);
std::string PrbsCheckedText(std::uint64_t Total, const TPrbsFigures &F);
std::string BitErrorsText(const TBitErrors &Errors);
std::string UnlistedBitErrorsText();
std::string PrbsNoDumpText();

// The upper bound of -confidence as "%.2e" with a two-digit exponent
// ("3.00e-12"), and its line: Bit error rate below U at C % confidence.
std::string BerBoundNumber(double Bound);
std::string BerBoundText(double Bound, double Confidence);
// The last line under -limit: Limits met: NAME FIGURE <= VALUE, ... (every
// limit), or Limits not met: ... (those not met); and the line of a run
// that -stop ended: Stopped: NAME FIGURE > VALUE.
// A limit's figure as the lines write it: in full, as the summary's rate,
// as the bound of -confidence, or as a time.
std::string FigureText(const TLimitValue &Figure);
std::string LimitsText(const std::vector<TJudged> &Judged);
std::string StoppedText(const TJudged &Broken);

// "512 B", "3.2 GiB": binary units with one decimal.
std::string BinaryBytes(double Bytes);
// "0:01:23".
std::string Duration(std::int64_t Seconds);
// The status as a line of a log (beginning Progress), or as a terminal's
// status line no wider than Columns, fields dropped from the right to fit.
std::string ProgressText(const TProgressFields &Fields, bool Log,
                         std::size_t Columns = 0);

// What a fault found by the diagnosis means; its line (Hint: ..., or
// Hint (N of M places): ... when not every place bears its mark); and its
// text in the end event: the line after its leading "Hint: ", or after
// "Hint " where it says how many places bear the mark.
std::string HintText(const TFoundHint &Hint);
std::string HintLine(const TFoundHint &Hint);
std::string HintEventText(const TFoundHint &Hint);
// A duration of -latency with three significant digits, in us, ms or s
// as fits ("1.02 ms", "210 us").
std::string LatencyTime(std::uint64_t Nanoseconds);
// What a latency without a sample reads: in its line, and as the figure
// a limit on it judges.
std::string NoSamplesText();
// Round trip: N samples, min ..., p50 ..., p90 ..., p99 ..., p99.9 ...,
// max ...; or Delay variation: the same without the min; or no samples.
std::string LatencyText(const TLatencyFigures &Figures);
// Seconds: T checked, F error-free, E errored, S severely errored, U
// unavailable.
std::string SecondsText(const TSecondsFigures &Figures);
// What became of the stream's positions, under -numbered -keep.
std::string StreamText(const TStreamFigures &Figures);
// Bytes as lowercase hex, with Between after each but the last.
std::string Hex(std::string_view Bytes, std::string_view Between = "");
// What a dump shows of a place: the 16 bytes it stands for from its
// position on, and up to 16 of the input's from its offset on.
std::string ExpectedBytes(const TPlaceView &View);
std::string ReceivedBytes(const TPlaceView &View);
// The two lines of a dump: the 16 bytes expected and those received.
std::string DumpExpectedText(std::string_view Bytes);
std::string DumpReceivedText(std::string_view Bytes);
// Each line written from the start of the check on, under -clock: the
// local time, and the line.
std::string Stamped(std::string_view Line);

} // namespace Seqchk

#endif
