// The seqgen program: writes a master sequence over and over, for seqchk
// to check on the other side of a link.
#ifndef SEQCHK_SEQGEN_SEQGEN_H
#define SEQCHK_SEQGEN_SEQGEN_H

#include "platform/PageBuffer.h"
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

// The buffer Generate writes from: the master of Length bytes at its
// start, and room for one write's worth more.
class TPatternBuffer {
public:
  explicit TPatternBuffer(std::size_t Length);
  unsigned char *Master() const noexcept { return FBuffer.Data(); }
  std::size_t Length() const noexcept { return FLength; }
  // Copies the master over the room after it.
  void Repeat() noexcept;

private:
  std::size_t FLength;
  Rtl::TPageBuffer FBuffer;
};

// Writes the master in Pattern (at least 1 byte) repeated to Handle as
// Plan says; the last repetition is cut short. Returns the exit status; a
// failed write has been reported on standard error.
int Generate(Rtl::THandle Handle, TPatternBuffer &Pattern,
             const TOutputPlan &Plan);

// The whole run, from the process arguments to the exit status.
int Run(int Argc, char **Argv);

} // namespace Seqgen

#endif
