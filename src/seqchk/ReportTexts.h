// Every text seqchk writes, spelled once. The report decides when each is
// written and where.
#ifndef SEQCHK_SEQCHK_REPORTTEXTS_H
#define SEQCHK_SEQCHK_REPORTTEXTS_H

#include "seqchk/Check.h"
#include "seqchk/Progress.h"
#include "seqchk/Settings.h"

#include <cstdint>
#include <string>

namespace Seqchk {

std::string UsageText();
std::string ComplaintText(TComplaint Complaint);

std::string SuccessText(std::uint64_t Total);
// The mismatch line without -keep: Mismatch at O character.
std::string MismatchText(std::uint64_t Offset);
std::string MasterShortText(std::uint64_t Read, std::uint64_t Count);
std::string ReadFailedText(std::uint64_t After, std::int32_t ErrorCode);
std::string TimedOutText(std::uint64_t After, int Seconds);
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

// "512 B", "3.2 GiB": binary units with one decimal.
std::string BinaryBytes(double Bytes);
// "0:01:23".
std::string Duration(std::int64_t Seconds);
// The status as a line of a log (beginning Progress), or as a terminal's
// status line no wider than Columns, fields dropped from the right to fit.
std::string ProgressText(const TProgressFields &Fields, bool Log,
                         std::size_t Columns = 0);

} // namespace Seqchk

#endif
