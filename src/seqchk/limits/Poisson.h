// How high a rate of errors a run that saw few or none of them still
// allows: the one-sided upper bound of a Poisson mean.
#ifndef SEQCHK_SEQCHK_LIMITS_POISSON_H
#define SEQCHK_SEQCHK_LIMITS_POISSON_H

#include <cstdint>

namespace Seqchk {

// The mean L of a Poisson count for which at most Errors events happen
// with probability 1 - Confidence / 100 (50 <= Confidence < 100): the
// largest mean the run's count does not rule out at that confidence.
// Errors = 0 gives -ln(1 - Confidence / 100). Exact to far more than three
// significant digits for any count up to 10^12.
double PoissonUpperMean(std::uint64_t Errors, double Confidence);

} // namespace Seqchk

#endif
