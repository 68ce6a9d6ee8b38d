// Keeps checking past a difference: finds where the input is back in step
// with the master and says, for each damaged place, how many bytes were
// changed, missing or extra.
#ifndef SEQCHK_SEQCHK_DAMAGE_H
#define SEQCHK_SEQCHK_DAMAGE_H

#include "seqchk/Pattern.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Seqchk {

// One damaged place: from Offset, where the input first differs, to where
// it is back in step (or to its end).
struct TPlace {
  std::uint64_t Offset = 0;
  std::uint64_t Changed = 0; // bytes that differ from what they stand for
  std::uint64_t Bits = 0;    // bits that differ in those bytes
  std::uint64_t Missing = 0;
  std::uint64_t Extra = 0;
};

// "Mismatch at O character: C changed (B bits), M missing, X extra", with
// only the parts that are not zero.
std::string PlaceText(const TPlace &Place);

// "Checked T characters: P damaged places, ..., bit error rate R".
std::string SummaryText(std::uint64_t Total, std::uint64_t Places,
                        const TPlace &Sums);

// The bit error rate B / (8 T) as "%.1e" with a two-digit exponent on every
// system ("2.3e-09"; "0.0e+00" when no bit changed).
std::string BitErrorRate(std::uint64_t Bits, std::uint64_t Total);

class TWindowIndex;

// Follows the input byte by byte against a repeated master. In step, a
// byte must equal the master at the current phase. At a difference a
// damaged place begins; it ends at the first offset from which the next
// WindowSize bytes equal the master repeated from some phase Q, and the
// input then continues in step from Q.
class TDamageTracker {
public:
  static constexpr std::size_t WindowSize = 32;

  // Pattern holds the master, repeated; it must outlive the tracker. The
  // first byte fed is at offset Start, phase 0.
  TDamageTracker(const TPattern &Pattern, std::uint64_t Start);
  ~TDamageTracker();
  TDamageTracker(const TDamageTracker &) = delete;
  TDamageTracker &operator=(const TDamageTracker &) = delete;

  // Called for each damaged place, in input order, as soon as it is known.
  std::function<void(const TPlace &)> OnPlace;

  // The next Size bytes of the input.
  void Feed(const unsigned char *Bytes, std::size_t Size);
  // The input has ended (or failed): a place still open runs to the end.
  void Finish();

  std::uint64_t Total() const noexcept { return FEnd; }
  std::uint64_t Places() const noexcept { return FPlaces; }
  const TPlace &Sums() const noexcept { return FSums; }

  // How many bytes of a place are kept to place a missing or extra run
  // exactly; beyond that the run is put at the end of the place.
  static constexpr std::size_t HeadLimit = 4 * 1024 * 1024;

private:
  void FeedInStep(const unsigned char *&Bytes, std::size_t &Size);
  void Append(const unsigned char *Bytes, std::size_t Size);
  bool Search(bool AtEnd = false);
  void Resolve(std::uint64_t Back, std::int64_t Expected);
  void Report(const TPlace &Place);
  std::size_t PhaseAt(std::uint64_t Offset) const noexcept;
  const unsigned char *At(std::uint64_t Offset) const noexcept {
    return FBuffer.data() + (Offset - FBase);
  }
  // Alignment-1 differences (and their bits) of the bytes [From, To).
  void Count(std::uint64_t From, std::uint64_t To, std::size_t Phase,
             std::uint64_t &Changed, std::uint64_t &Bits) const noexcept;

  const TPattern &FPattern;
  std::size_t FLength;
  std::unique_ptr<TWindowIndex> FIndex;
  std::uint64_t FEnd; // offset of the next byte to come
  std::uint64_t FPlaces = 0;
  TPlace FSums;

  // The open place.
  bool FInPlace = false;
  std::uint64_t FStart = 0; // where it began
  // In step: the master's phase of the next byte; in a place: the phase
  // where the place began.
  std::size_t FStartPhase = 0;
  bool FLong = false;         // its head was let go
  std::uint64_t FChanged = 0; // differences under the starting phase
  std::uint64_t FBits = 0;
  std::uint64_t FNextTest = 0; // next offset whose window is looked up
  std::uint64_t FBase = 0;     // offset of FBuffer[0]
  std::vector<unsigned char> FBuffer;
  std::size_t FKeep; // bytes kept at least once the head goes
  std::vector<unsigned char> FReplay;
};

} // namespace Seqchk

#endif
