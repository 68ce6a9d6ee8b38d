// Faults put into a stream on purpose, so that a lab can see its checks
// fail: bits flipped, bytes left out, random bytes put in. A filter over
// the bytes of any stream, between it and the writes.
#ifndef SEQCHK_SENDING_INJECT_H
#define SEQCHK_SENDING_INJECT_H

#include "sending/Send.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

namespace Sending {

// The probability of each kind of fault: each bit flipped, each byte
// left out, a random byte put in after each byte; 0 to 0.01 each.
struct TFaultRates {
  double Flip = 0;
  double Drop = 0;
  double Extra = 0;
};

// Text: flip:P, drop:P and extra:P, comma-separated, each kind at most
// once, names in either case; empty when it is anything else.
std::optional<TFaultRates> ParseFaults(std::string_view Text);

// The faults in the bytes written.
struct TInjected {
  std::uint64_t Flips = 0;
  std::uint64_t Dropped = 0;
  std::uint64_t Extra = 0;
};

// The stream's bytes with faults in them, drawn from a generator seeded
// with Seed and the rates alone: the same faults at the same places for
// every stream, system and write size. The first Spared bytes of the
// stream (a master the checker may take from its input) are left alone.
// Faults come at geometrically distributed gaps, so the cost per byte is
// a copy.
class TInjector final : public TByteFilter {
public:
  TInjector(const TFaultRates &Rates, std::uint64_t Seed, std::uint64_t Spared);

  const unsigned char *Bytes(const TSource &Stream, std::uint64_t Sent,
                             std::size_t Part) override;
  // The faults among the first Written bytes written.
  TInjected Injected(std::uint64_t Written) const noexcept;

private:
  enum class TKind { Flip, Drop, Extra };
  struct TFault {
    std::uint64_t At; // the output offset it shows at
    TKind Kind;
  };
  // A generator of its own for each kind, and one for the bytes put in.
  struct TDraw {
    std::uint64_t State = 0;
    double LogStay = 0; // ln(1 - P); 0 for P = 0: never
    std::uint64_t Next();
    // Trials that pass before the next fault.
    std::uint64_t Gap();
  };

  void Produce(const TSource &Stream, std::size_t Want);
  static void Count(TInjected &Counts, TKind Kind) noexcept;

  TDraw FFlip, FDrop, FExtra, FBytes;
  std::uint64_t FNextFlip;         // bit of the stream
  std::uint64_t FNextDrop;         // byte of the stream
  std::uint64_t FNextExtra;        // byte of the stream the extra byte follows
  std::uint64_t FStream = 0;       // bytes of the stream taken in
  std::vector<unsigned char> FOut; // output bytes from FOutFrom on
  std::uint64_t FOutFrom = 0;
  std::deque<TFault> FPending; // faults at FOutFrom or later
  TInjected FDone;             // faults before FOutFrom
};

} // namespace Sending

#endif
