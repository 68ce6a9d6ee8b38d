#include "platform/Error.h"
#include "platform/PageBuffer.h"
#include "platform/Text.h"
#include "platform/TextChannel.h"
#include "seqchk/Seqchk.h"

#include <algorithm>
#include <cstring>

namespace Seqchk {

namespace {
// What one read asks for after the master sequence: many blocks at a time
// (a system call per block is what makes a naive checker slow), a multiple
// of the page size, and small enough that the fresh data and the pattern
// it is compared with are still in the processor's cache.
constexpr std::size_t ReadSize = 256 * 1024;

// The least length of the repeated master that a delivery is compared
// with, piece by piece: small enough to stay in the first-level cache,
// large enough that the pieces are long.
constexpr std::size_t PatternSize = 16 * 1024;

using TOffset = std::int64_t; // totals and offsets go past 4 GiB

[[noreturn]] void ReadFailed(TOffset Done, std::int32_t ErrorCode) {
  throw Rtl::Exception(Rtl::Format(
      "Failed to read input after %lld characters - %s",
      static_cast<long long>(Done), Rtl::SysErrorMessage(ErrorCode).c_str()));
}

// The master sequence repeated, so that a delivery is compared with the
// expected bytes at its phase in long memcmp pieces. Its length is a
// multiple of the master's, so any phase within the master is followed by
// the expected bytes up to the end of the buffer.
class TPattern {
public:
  explicit TPattern(std::size_t MasterLength)
      : FLength(MasterLength),
        FBuffer(MasterLength * RepeatsFor(MasterLength)) {}

  // The master sequence goes here, at the start.
  unsigned char *Data() const noexcept { return FBuffer.Data(); }

  // Copies the master sequence over the rest of the pattern.
  void Repeat() noexcept {
    for (std::size_t Filled = FLength; Filled < FBuffer.Size();) {
      const std::size_t Part = std::min(Filled, FBuffer.Size() - Filled);
      std::memcpy(Data() + Filled, Data(), Part);
      Filled += Part;
    }
  }

  // Compares Size delivered bytes with the pattern at the current phase and
  // moves the phase on. Returns the index of the first difference, or Size.
  std::size_t Match(const unsigned char *Bytes, std::size_t Size) noexcept {
    std::size_t Done = 0;
    while (Done < Size) {
      const std::size_t Part = std::min(Size - Done, FBuffer.Size() - FPhase);
      const unsigned char *Expected = Data() + FPhase;
      if (std::memcmp(Bytes + Done, Expected, Part) != 0) {
        // Only now look for the byte: equal pieces cost one memcmp.
        while (Bytes[Done] == *Expected++)
          ++Done;
        return Done;
      }
      Done += Part;
      FPhase = (FPhase + Part) % FLength;
    }
    return Size;
  }

private:
  // Enough repetitions that, at any phase, at least PatternSize bytes
  // follow; a longer master is used as it is.
  static std::size_t RepeatsFor(std::size_t MasterLength) noexcept {
    if (MasterLength >= PatternSize)
      return 1;
    return (PatternSize + MasterLength - 1 + MasterLength - 1) / MasterLength;
  }

  std::size_t FLength;
  Rtl::TPageBuffer FBuffer;
  std::size_t FPhase = 0; // position of the next byte within the master
};
} // namespace

// Every outcome equals that of the plain rule "byte j must equal master
// byte j mod Count", applied to the bytes in the order they arrive: only a
// read of 0 bytes ends the input, however the stream splits it, and every
// delivery is checked before the next read, so a difference is reported
// as soon as the bytes that show it are in.
void VerifySequence(Rtl::TStream &Stream, std::int32_t Count,
                    const TFillMaster &KnownMaster) {
  const std::size_t Length = static_cast<std::size_t>(Count);
  // Both buffers exist before the first read, so a count too large for
  // memory fails before anything is consumed. Neither is cleared.
  TPattern Pattern(Length);
  Rtl::TPageBuffer Block(ReadSize);

  // Reads end on ReadSize boundaries of the input, so after the first
  // few every request is page-aligned in the file and in memory.
  std::size_t Have = 0;
  if (KnownMaster) {
    KnownMaster(Pattern.Data());
    Have = Length;
  }
  while (Have < Length) {
    const std::size_t Want =
        std::min(Length - Have, ReadSize - Have % ReadSize);
    const Rtl::TReadResult Got = Stream.Read(Pattern.Data() + Have, Want);
    if (Got.Error)
      ReadFailed(static_cast<TOffset>(Have), Got.Error);
    if (Got.Count == 0)
      throw Rtl::Exception(Rtl::Format(
          "Failed to read master sequence - %lld characters read, %d expected",
          static_cast<long long>(Have), static_cast<int>(Count)));
    Have += Got.Count;
  }
  Pattern.Repeat();

  TOffset Total = KnownMaster ? 0 : static_cast<TOffset>(Length);
  for (;;) {
    const std::size_t At =
        static_cast<std::size_t>(Total % static_cast<TOffset>(ReadSize));
    const Rtl::TReadResult Got = Stream.Read(Block.Data() + At, ReadSize - At);
    if (Got.Error)
      ReadFailed(Total, Got.Error);
    if (Got.Count == 0)
      break;
    const std::size_t Same = Pattern.Match(Block.Data() + At, Got.Count);
    if (Same < Got.Count)
      throw Rtl::Exception(Rtl::Format("Mismatch at %lld character",
                                       static_cast<long long>(Total) +
                                           static_cast<long long>(Same)));
    Total += static_cast<TOffset>(Got.Count);
  }
  Rtl::Output().WriteLine(Rtl::Format("Successfully verified %lld characters",
                                      static_cast<long long>(Total)));
}

} // namespace Seqchk
