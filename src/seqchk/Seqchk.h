// The seqchk program: reads its switches, chooses its input and checks that
// the input is its first Count bytes repeated.
#ifndef SEQCHK_SEQCHK_SEQCHK_H
#define SEQCHK_SEQCHK_SEQCHK_H

#include "platform/Error.h"
#include "platform/Stream.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace Seqchk {

// The exit statuses under -status, stated once. Without -status every
// run the program handles itself ends with 0, and an unhandled error with 1.
enum TStatus : int {
  StatusSame = 0,    // the input is its master repeated
  StatusDiffers = 1, // a difference, a damaged place, a short input
  StatusTrouble = 2  // a complaint, a read failure, no memory, a failed write
};

// The exit status of a run stopped by the user, unless -status says 2.
inline constexpr int StatusInterrupted = 130;

// A verdict that the input differs (a mismatch, a master sequence cut
// short), as opposed to a failure to check it.
class EDifference : public Rtl::Exception {
public:
  using Exception::Exception;
};

// The user interrupted the check after Total characters.
class EInterrupted : public Rtl::Exception {
public:
  EInterrupted(std::string Message, std::uint64_t Read)
      : Exception(std::move(Message)), Total(Read) {}
  std::uint64_t Total;
};

class TProgress;

// Writes Message (when not empty) and then the usage line to standard
// error. Never ends the program.
void ShowUsage(std::string_view Message);

// Fills the Count bytes of a master known in advance.
using TFillMaster = std::function<void(unsigned char *)>;

struct TCheckOptions {
  // The master, before anything is read; without it the master is the
  // input's first Count bytes. With it the input is checked from its first
  // byte on, and an input shorter than Count is a last, shorter block.
  TFillMaster KnownMaster;
  // Go on past differences, listing the first KeepList damaged places,
  // and end with a summary when anything was damaged.
  bool Keep = false;
  std::uint64_t KeepList = 100;
  // Read at most Size bytes; an input that ends sooner is a difference.
  bool HasSize = false;
  std::uint64_t Size = 0;
  // A read that waits this long (seconds; 0: for ever) is a failure.
  int TimeoutSeconds = 0;
  // Kept up to date once a read request (null: none).
  TProgress *Progress = nullptr;
  // An interruption stops the check and says how far it got.
  bool Interruptible = false;
};

enum class TVerdict {
  Verified,   // the success line was written
  Differs,    // damaged places were listed and summed up
  Failed,     // the input could not be read to its end; said so, and summed up
  Interrupted // the user stopped it; said so, and summed up
};

// Checks that Stream holds its master sequence (Count >= 1) over and over,
// ending in a whole or partial repetition. Writes the success line to
// standard output.
//
// Without Keep it stops at the first difference and raises EDifference
// with the text for the user, or Rtl::Exception when the input cannot be
// read; it writes nothing else. With Keep it writes each damaged place and
// the summary on standard error itself, and returns how it went; an input
// shorter than the master, and a failure while the master is read, raise
// as without Keep.
TVerdict VerifySequence(Rtl::TStream &Stream, std::int32_t Count,
                        const TCheckOptions &Options = {});

// The whole run, from the process arguments to the exit status.
int Run(int Argc, char **Argv);

} // namespace Seqchk

#endif
