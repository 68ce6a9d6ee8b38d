#include "SmallestEdit.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <limits>

namespace Seqchk {

namespace {
constexpr std::int64_t Unreached = std::numeric_limits<std::int64_t>::min();

// An edit's cost as one number, so that the sums compare as the counts
// are ranked: the edits first, then the missing and extra bytes among
// them, then the changed bits. Each field has room for far more than
// MaxEdits edits can give, and a sum past MaxEdits edits is dropped.
constexpr unsigned EditShift = 32, IndelShift = 16;
constexpr std::uint64_t OneEdit = std::uint64_t{1} << EditShift;
constexpr std::uint64_t Indel = OneEdit + (std::uint64_t{1} << IndelShift);
constexpr std::uint64_t Never = std::numeric_limits<std::uint64_t>::max();
} // namespace

const unsigned char *TSmallestEdit::Stream(std::size_t Upto) {
  if (FHeld)
    return FHeld;
  if (FMade.size() < Upto) {
    // Grown by doubling, so that a place read through far costs what
    // making its bytes once does.
    const std::size_t Old = FMade.size();
    const std::size_t New =
        std::min(FM, std::max({Upto, 2 * Old, std::size_t{4096}}));
    FMade.resize(New);
    FSource->Fill(FPosition + Old, FMade.data() + Old, New - Old);
  }
  return FMade.data();
}

std::optional<TEditCounts>
TSmallestEdit::Find(const unsigned char *Input, std::size_t N,
                    const Masters::TExpectedStream &Source,
                    std::uint64_t Position, std::size_t M) {
  if ((N > M ? N - M : M - N) > MaxEdits)
    return std::nullopt;
  FInput = Input;
  FN = N;
  FM = M;
  FSource = &Source;
  FPosition = Position;
  FHeld = Source.InPlace(Position, M);
  FMade.clear();
  const std::optional<std::size_t> D = Distance();
  if (!D)
    return std::nullopt;
  return Counts(*D);
}

std::optional<std::size_t> TSmallestEdit::Distance() {
  // A place of a few edits, however long, is done in a few rounds of the
  // diagonals. Past them, one whose bytes share too little with the
  // stream's is given up at once, and the edits of a short one are
  // counted a word of the stream at a time.
  constexpr std::size_t FewEdits = 16;
  if (const auto D = Diagonals(FewEdits))
    return D;
  if (FewestEdits() > MaxEdits)
    return std::nullopt;
  if (FN * ((FM + 63) / 64) <= std::size_t{1} << 16) {
    const std::size_t D = BitParallelDistance();
    return D <= MaxEdits ? std::optional(D) : std::nullopt;
  }
  return Diagonals(MaxEdits);
}

std::optional<std::size_t> TSmallestEdit::Diagonals(std::size_t Most) {
  // Diagonal K holds the input offsets I that stand for stream byte
  // I + K; Front[K] is the furthest I reached on it with the edits so far.
  const auto N = static_cast<std::int64_t>(FN);
  const auto M = static_cast<std::int64_t>(FM);
  const std::int64_t Goal = M - N;
  constexpr auto Reach = static_cast<std::int64_t>(MaxEdits) + 1;
  FFront.assign(static_cast<std::size_t>(2 * Reach + 1), Unreached);
  FNext.assign(FFront.size(), Unreached);
  const auto Slot = [&](std::int64_t K) {
    return static_cast<std::size_t>(K + Reach);
  };
  // Along a diagonal while the bytes agree.
  const auto Slide = [&](std::int64_t I, std::int64_t K) {
    for (;;) {
      const std::int64_t J = I + K;
      if (I >= N || J >= M)
        return I;
      const auto Upto = static_cast<std::size_t>(std::min(M, J + 64));
      const unsigned char *Y = Stream(Upto);
      const std::int64_t Limit =
          std::min(N - I, static_cast<std::int64_t>(Upto) - J);
      std::int64_t S = 0;
      while (S < Limit && FInput[I + S] == Y[J + S])
        ++S;
      I += S;
      if (S < Limit)
        return I;
    }
  };
  FFront[Slot(0)] = Slide(0, 0);
  if (Goal == 0 && FFront[Slot(0)] == N)
    return 0;
  for (std::int64_t D = 1; D <= static_cast<std::int64_t>(Most); ++D) {
    for (std::int64_t K = std::max(-D, -N); K <= std::min(D, M); ++K) {
      std::int64_t I = Unreached;
      if (const std::int64_t F = FFront[Slot(K)]; F != Unreached)
        I = F < N && F + K < M ? F + 1 : F; // a changed byte
      if (const std::int64_t F = FFront[Slot(K - 1)];
          F != Unreached && F + K <= M)
        I = std::max(I, F); // a missing byte
      if (const std::int64_t F = FFront[Slot(K + 1)]; F != Unreached && F < N)
        I = std::max(I, F + 1); // an extra byte
      FNext[Slot(K)] = I == Unreached ? I : Slide(I, K);
    }
    FFront.swap(FNext);
    if (std::abs(Goal) <= D && FFront[Slot(Goal)] == N)
      return static_cast<std::size_t>(D);
  }
  return std::nullopt;
}

std::optional<TEditCounts> TSmallestEdit::Counts(std::size_t D) {
  // The band of diagonals within Spare of those between 0 and M - N holds
  // every edit of at most |M - N| + 2 Spare missing and extra bytes. It
  // starts narrow and widens until its best edit has D edits and no more
  // missing and extra bytes than the band holds: then nothing outside it
  // can do better.
  const auto Goal =
      static_cast<std::int64_t>(FM) - static_cast<std::int64_t>(FN);
  const auto Slip = static_cast<std::uint64_t>(std::abs(Goal));
  const std::uint64_t Widest = (D - Slip) / 2;
  std::uint64_t Spare = 0;
  for (;;) {
    const std::uint64_t Best = Band(D, static_cast<std::int64_t>(Spare));
    if (Best != Never && (Best >> EditShift) == D) {
      const std::uint64_t Indels = (Best >> IndelShift) & 0xFFFF;
      const std::uint64_t Needed = (Indels - Slip) / 2;
      if (Needed <= Spare)
        return Decode(Best, Goal);
      Spare = Needed;
      continue;
    }
    // The widest band holds every edit of D edits: a distance that was
    // not right would end here, counted as one run.
    if (Spare >= Widest)
      return std::nullopt;
    Spare = std::min(Widest, std::max<std::uint64_t>(1, 2 * Spare));
  }
}

TEditCounts TSmallestEdit::Decode(std::uint64_t Best, std::int64_t Goal) {
  const std::uint64_t Edits = Best >> EditShift;
  const std::uint64_t Indels = (Best >> IndelShift) & 0xFFFF;
  TEditCounts Counts;
  Counts.Bits = Best & 0xFFFF;
  Counts.Changed = Edits - Indels;
  // Missing less extra is the place's own slip, M - N.
  const auto Slip = static_cast<std::uint64_t>(std::abs(Goal));
  const std::uint64_t Other = (Indels - Slip) / 2;
  Counts.Missing = (Goal > 0 ? Slip : 0) + Other;
  Counts.Extra = (Goal < 0 ? Slip : 0) + Other;
  return Counts;
}

std::uint64_t TSmallestEdit::Band(std::size_t D, std::int64_t Spare) {
  // The plain dynamic program over the band, a row of the input at a
  // time.
  const auto N = static_cast<std::int64_t>(FN);
  const auto M = static_cast<std::int64_t>(FM);
  const std::int64_t Goal = M - N;
  const std::int64_t Low =
      std::max(std::min<std::int64_t>(0, Goal) - Spare, -N);
  const std::int64_t High =
      std::min(std::max<std::int64_t>(0, Goal) + Spare, M);
  const auto Width = static_cast<std::size_t>(High - Low + 1);
  // One cell of room either side, never reached.
  FRow.assign(Width + 2, Never);
  FPrevious.assign(Width + 2, Never);
  const auto Cell = [&](std::int64_t K) {
    return static_cast<std::size_t>(K - Low + 1);
  };
  // A cell past D edits is on no edit of D edits.
  const auto Keep = [&](std::uint64_t C) {
    return (C >> EditShift) > D ? Never : C;
  };
  const unsigned char *Y = Stream(FM);
  for (std::int64_t K = std::max<std::int64_t>(Low, 0); K <= High; ++K)
    FRow[Cell(K)] = Keep(static_cast<std::uint64_t>(K) * Indel);
  for (std::int64_t I = 1; I <= N; ++I) {
    FRow.swap(FPrevious);
    const unsigned char X = FInput[I - 1];
    for (std::int64_t K = Low; K <= High; ++K) {
      const std::int64_t J = I + K;
      std::uint64_t C = Never;
      if (J >= 0 && J <= M) {
        if (const std::uint64_t Up = FPrevious[Cell(K) + 1]; Up != Never)
          C = Up + Indel; // input byte I - 1 is extra
        if (J >= 1) {
          if (const std::uint64_t Left = FRow[Cell(K) - 1]; Left != Never)
            C = std::min(C, Left + Indel); // stream byte J - 1 is missing
          if (const std::uint64_t Diagonal = FPrevious[Cell(K)];
              Diagonal != Never) {
            const auto Differ = static_cast<unsigned>(X ^ Y[J - 1]);
            C = std::min(C, Differ == 0 ? Diagonal
                                        : Diagonal + OneEdit +
                                              static_cast<std::uint64_t>(
                                                  std::popcount(Differ)));
          }
        }
        C = Keep(C);
      }
      FRow[Cell(K)] = C;
    }
  }
  return FRow[Cell(Goal)];
}

} // namespace Seqchk
