// The check itself, over the options, events and result it shares with
// the rest of the program.
#ifndef SEQCHK_SEQCHK_CHECK_CHECK_H
#define SEQCHK_SEQCHK_CHECK_CHECK_H

#include "platform/Stream.h"
#include "seqchk/contract/Check.h"

#include <cstdint>

namespace Seqchk {

// Checks that Stream holds its master sequence (Count >= 1) over and over,
// ending in a whole or partial repetition. Every outcome equals that of the
// plain rule "byte j must equal master byte j mod Count", applied to the
// bytes in the order they arrive, however the stream splits them. Raises
// EOutOfMemory when its buffers do not fit (before anything is read) or,
// with Keep, when the index of the master or a long place does not; what
// the events raise passes through.
TCheckResult VerifySequence(Rtl::TStream &Stream, std::int32_t Count,
                            const TCheckOptions &Options, TCheckEvents &Events);

// The check of a stream that was sent (Sent bytes of it) and came back: an
// input that ended before it stood for every byte sent ends as
// InputEnded, whatever else the check found at that end. An input that
// brought no byte at all stays MasterShort.
void CompareWithSent(TCheckResult &Result, std::uint64_t Sent) noexcept;

// The check of a PRBS (Options.Prbs): locked, judged and relocked bit by
// bit, strict or under Keep.
TCheckResult VerifyPrbs(Rtl::TStream &Stream, const TCheckOptions &Options,
                        TCheckEvents &Events);

} // namespace Seqchk

#endif
