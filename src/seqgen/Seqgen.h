// The seqgen program: writes a master sequence over and over, for seqchk
// to check on the other side of a link.
#ifndef SEQCHK_SEQGEN_SEQGEN_H
#define SEQCHK_SEQGEN_SEQGEN_H

#include "platform/System.h"

#include <cstddef>
#include <cstdint>

namespace Seqgen {

// The exit statuses, stated once.
enum TExitStatus : int {
  ExitComplete = 0, // all of -size written, or an endless run's reader left
  ExitFailed = 1,   // a file cannot be opened, or a write failed early
  ExitUsage = 2     // a complaint about the command line
};

struct TOutputPlan {
  std::uint64_t Size = 0; // total bytes to write
  bool Endless = true;    // no -size: until the reader goes away
  std::uint64_t Rate = 0; // bytes a second, 0: as fast as possible
};

// Writes Master (Length bytes, at least 1) repeated to Handle as Plan
// says; the last repetition is cut short. Returns the exit status; a
// failed write has been reported on standard error.
int Generate(Rtl::THandle Handle, const unsigned char *Master,
             std::size_t Length, const TOutputPlan &Plan);

// The whole run, from the process arguments to the exit status.
int Run(int Argc, char **Argv);

} // namespace Seqgen

#endif
