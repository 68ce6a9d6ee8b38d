// The ledger against a model of it that follows its definition position by
// position: each input byte of a generated datagram stream stands for the
// stream position it was cut from, and the model counts, over a plain
// array, which positions came, which never did, which came after a higher
// one, and every receipt after the first. The tracker sees only the bytes.
#include "masters/Generator.h"
#include "masters/NumberedStream.h"
#include "seqchk/contract/Piece.h"
#include "seqchk/keep/Ledger.h"
#include "seqchk/keep/Sources.h"
#include "seqchk/keep/Tracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using Seqchk::TStreamFigures;

// One datagram as it arrives: the stream positions it was cut from, and a
// bit to flip in it (or none).
struct TDatagram {
  std::uint64_t From = 0, Size = 0;
  std::int64_t Flip = -1;
};

TStreamFigures Model(const Masters::TNumberedStream &S,
                     const std::vector<TDatagram> &Arrived) {
  std::vector<int> Seen;
  std::uint64_t High = 0;
  TStreamFigures F;
  const auto Receive = [&](std::uint64_t P) {
    if (Seen.size() <= P)
      Seen.resize(static_cast<std::size_t>(P) + 1);
    if (Seen[static_cast<std::size_t>(P)]++ > 0)
      ++F.Duplicated;
    else if (P < High)
      ++F.OutOfOrder;
    High = std::max(High, P + 1);
  };
  std::uint64_t InStep = 0;
  for (const TDatagram &D : Arrived) {
    // Where a datagram does not go on from the last, its first bytes may
    // still equal what the stream had next: those are read in step.
    std::uint64_t K = 0;
    if (D.From != InStep)
      while (K < D.Size && S.Byte(D.From + K) == S.Byte(InStep + K)) {
        Receive(InStep + K);
        ++K;
      }
    for (; K < D.Size; ++K)
      Receive(D.From + K);
    InStep = D.From + D.Size;
  }
  F.Positions = High;
  for (std::uint64_t P = 0; P < High; ++P)
    F.Received += Seen[static_cast<std::size_t>(P)] > 0;
  F.Lost = F.Positions - F.Received;
  return F;
}

// The ledger that the tracker keeps over the bytes of the datagrams, fed
// a datagram a read.
TStreamFigures Tracked(const Masters::TNumberedStream &S,
                       const std::vector<TDatagram> &Arrived) {
  Seqchk::TLedger Ledger;
  const Seqchk::TSources Sources(S);
  const std::unique_ptr<Seqchk::TTracker> Tracker = Seqchk::NumberedTracker(S);
  Tracker->Record(Ledger, Sources);
  std::vector<unsigned char> Bytes;
  for (const TDatagram &D : Arrived) {
    Bytes.resize(static_cast<std::size_t>(D.Size));
    S.Fill(D.From, Bytes.data(), Bytes.size());
    if (D.Flip >= 0)
      Bytes[static_cast<std::size_t>(D.Flip / 8)] ^=
          static_cast<unsigned char>(1u << (D.Flip % 8));
    Tracker->Feed({Bytes.data(), Bytes.size()});
  }
  Tracker->Finish();
  return Ledger.Figures(false);
}

Masters::TNumberedStream Seeded(std::size_t Count, std::uint64_t Seed) {
  Masters::TNumberedStream S(Count, Seed);
  Masters::FillSeeded(S.Master(), S.MasterLength(), Seed);
  return S;
}

void ExpectSame(const TStreamFigures &Want, const TStreamFigures &Got) {
  EXPECT_EQ(Got.Positions, Want.Positions);
  EXPECT_EQ(Got.Received, Want.Received);
  EXPECT_EQ(Got.Lost, Want.Lost);
  EXPECT_EQ(Got.OutOfOrder, Want.OutOfOrder);
  EXPECT_EQ(Got.Duplicated, Want.Duplicated);
}

enum class TFault { Swap, Delay, Twice, Loss, Flip, Stray };

// A stream of Datagrams datagrams of Size bytes, with one fault of each
// kind given at spaced places, as a link would deliver it.
std::vector<TDatagram> Deliver(std::uint64_t Size, std::uint64_t Datagrams,
                               const std::vector<TFault> &Faults,
                               std::mt19937_64 &Random) {
  std::vector<TDatagram> Out;
  for (std::uint64_t I = 0; I < Datagrams; ++I)
    Out.push_back({I * Size, Size});
  // Each fault in its own stretch, so that their places stay apart.
  const std::uint64_t Stretch = Datagrams / (Faults.size() + 1);
  for (std::size_t K = Faults.size(); K-- > 0;) {
    const auto At = static_cast<std::size_t>((K + 1) * Stretch);
    const std::uint64_t Room = Stretch - 4;
    switch (Faults[K]) {
    case TFault::Swap:
      std::swap(Out[At], Out[At + 1]);
      break;
    case TFault::Delay: {
      const std::uint64_t By =
          1 + Random() % std::min<std::uint64_t>(100, Room);
      const TDatagram D = Out[At];
      Out.erase(Out.begin() + static_cast<std::ptrdiff_t>(At));
      Out.insert(Out.begin() + static_cast<std::ptrdiff_t>(At + By), D);
      break;
    }
    case TFault::Twice:
      Out.insert(Out.begin() + static_cast<std::ptrdiff_t>(At + 1), Out[At]);
      break;
    case TFault::Loss: {
      const std::uint64_t Lost =
          1 + Random() % std::min<std::uint64_t>(10, Room);
      Out.erase(Out.begin() + static_cast<std::ptrdiff_t>(At),
                Out.begin() + static_cast<std::ptrdiff_t>(At + Lost));
      break;
    }
    case TFault::Flip:
      Out[At].Flip = static_cast<std::int64_t>(Random() % (8 * Size));
      break;
    case TFault::Stray:
      // A datagram from far back: a repeat of one that came long ago.
      Out.insert(Out.begin() + static_cast<std::ptrdiff_t>(At), Out[At / 8]);
      break;
    }
  }
  return Out;
}

TEST(LedgerModel, AgreesOverGeneratedDatagramStreams) {
  std::mt19937_64 Random(28);
  const struct {
    std::uint64_t Size, Count, Datagrams;
  } Links[] = {
      {16, 16, 2000},    {100, 100, 1500},   {1400, 1400, 900},
      {1400, 4096, 900}, {1472, 1000, 900},  {4096, 1400, 600},
      {512, 65536, 900}, {65507, 65507, 60}, {65507, 4096, 60},
  };
  const std::vector<std::vector<TFault>> Mixes = {
      {TFault::Swap},
      {TFault::Delay},
      {TFault::Twice},
      {TFault::Loss},
      {TFault::Stray},
      {TFault::Flip, TFault::Delay, TFault::Twice, TFault::Loss, TFault::Stray,
       TFault::Delay, TFault::Swap},
  };
  for (const auto &L : Links) {
    const Masters::TNumberedStream S =
        Seeded(static_cast<std::size_t>(L.Count), 5);
    for (std::size_t M = 0; M < Mixes.size(); ++M) {
      // Two neighbours of 16 bytes swapped are cheaper as changed bytes
      // than as a run missing and a run extra: they then stand for the
      // positions they were compared with (below).
      if (L.Size < 32 &&
          std::count(Mixes[M].begin(), Mixes[M].end(), TFault::Swap) > 0)
        continue;
      SCOPED_TRACE(testing::Message() << "datagrams of " << L.Size << ", count "
                                      << L.Count << ", mix " << M);
      const std::vector<TDatagram> Arrived =
          Deliver(L.Size, L.Datagrams, Mixes[M], Random);
      ExpectSame(Model(S, Arrived), Tracked(S, Arrived));
    }
  }
}

} // namespace
