// A disk file read ahead in chunks, whose errored bytes the reading
// threads find and the checker shares out over its windows, held to the
// checker fed byte by byte with nothing judged ahead: the same figures,
// the same errored bytes in the same order.
#include "FakeSystem.h"
#include "ScriptedStream.h"
#include "masters/Prbs.h"
#include "seqchk/check/Check.h"
#include "seqchk/check/ReadAhead.h"
#include "seqchk/prbs/PrbsLock.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {
using Seqchk::TBitErrors;

constexpr std::size_t Chunk = Seqchk::TReadAhead::ChunkSize;

// What the check told, each with the end of the read while which it was
// told (its time is that read's): an errored byte ('E', its offset and
// bits), a lost window ('L') and a lock after unlocked bits ('R').
using TListing =
    std::vector<std::tuple<char, std::uint64_t, int, std::uint64_t>>;

struct TFound {
  std::uint64_t E = 0, F = 0, S = 0, U = 0;
  TListing Listed;
};

TFound Of(const Seqchk::TPrbsFigures &F, TListing Listed) {
  return {F.BitErrors, F.ErroredBytes, F.SyncLosses, F.UnlockedBits,
          std::move(Listed)};
}

// The model: the lock fed one byte at a time, its reads those of the
// read-ahead, a chunk each.
TFound ByteByByte(const Masters::TPrbsChoice &Choice, const std::string &In) {
  Seqchk::TPrbsLock Lock(Choice, false);
  TListing Listed;
  std::uint64_t ReadEnd = 0;
  Lock.OnBitErrors = [&](const TBitErrors &E) {
    Listed.emplace_back('E', E.Offset, E.Bits, ReadEnd);
  };
  Lock.OnSyncLost = [&] { Listed.emplace_back('L', 0, 0, ReadEnd); };
  std::uint64_t Locks = 0;
  for (std::size_t I = 0; I < In.size(); ++I) {
    ReadEnd = std::min(In.size(), I / Chunk * Chunk + Chunk);
    const auto Byte = static_cast<unsigned char>(In[I]);
    Lock.Feed(&Byte, 1);
    // A lock is told once its read is done with, as the check tells it.
    const Seqchk::TPrbsFigures &F = Lock.Figures();
    if (I + 1 == ReadEnd && Lock.Locks() != Locks && Lock.Locked()) {
      Locks = Lock.Locks();
      if (F.SyncLosses > 0 || F.UnlockedBits > 0)
        Listed.emplace_back('R', 0, 0, ReadEnd);
    }
  }
  Lock.Finish();
  if (!Lock.Locked() && Lock.Figures().UnlockedBits > 0)
    Listed.emplace_back('R', 0, 0, ReadEnd);
  return Of(Lock.Figures(), std::move(Listed));
}

class TListed final : public Seqchk::TCheckEvents {
public:
  void Progress(const Seqchk::TProgressSample &Sample) override {
    ReadEnd = Sample.Total;
  }
  void BitErrors(const TBitErrors &E, std::int64_t) override {
    Listed.emplace_back('E', E.Offset, E.Bits, ReadEnd);
  }
  void SyncLost(std::int64_t) override {
    Listed.emplace_back('L', 0, 0, ReadEnd);
  }
  void Unlocked(std::int64_t, std::int64_t) override {
    Listed.emplace_back('R', 0, 0, ReadEnd);
  }
  TListing Listed;
  std::uint64_t ReadEnd = 0;
};

TFound ReadAhead(const Masters::TPrbsChoice &Choice, const std::string &In,
                 unsigned Threads) {
  TFakeSystem Sys;
  Seqchk::Testing::TScriptedStream Disk(In, [] { return SIZE_MAX; });
  Disk.Positional = true;
  Seqchk::TCheckOptions Options;
  Options.Prbs = Choice;
  Options.Keep = true;
  Options.ReadThreads = Threads;
  Options.Progress = true;
  TListed Events;
  const Seqchk::TCheckResult R = Seqchk::VerifyPrbs(Disk, Options, Events);
  return Of(*R.Prbs, std::move(Events.Listed));
}

// The bytes of V from bit Start on.
std::string Stream(const Masters::TPrbsVariant &V, std::uint64_t Start,
                   std::size_t Size) {
  std::string Out(Size, '\0');
  Masters::TPrbsGenerator(V, Start).Fill(
      reinterpret_cast<unsigned char *>(Out.data()), Size);
  return Out;
}

void Flip(std::string &In, std::size_t At, unsigned Bits) {
  In[At] = static_cast<char>(static_cast<unsigned char>(In[At]) ^ Bits);
}

// Random bytes over Size bytes from At: a burst that loses its windows.
void Garble(std::string &In, std::size_t At, std::size_t Size,
            std::mt19937 &Random) {
  for (std::size_t I = At; I < At + Size && I < In.size(); ++I)
    In[I] = static_cast<char>(Random());
}

// The first window of a clean stream begins n + 64 bits in; the byte at
// Offset or after it where a window's end falls inside the byte.
std::size_t AcrossWindows(const Masters::TPrbsVariant &V, std::size_t Offset) {
  const std::size_t Lock = static_cast<std::size_t>(V.Sequence().Length) + 64;
  std::size_t Bit = Lock + (8 * Offset - Lock) / 1024 * 1024;
  // None of the sequences locks on a byte's end.
  while (Bit / 8 < Offset)
    Bit += 1024;
  return Bit / 8;
}

// Bits wrong in the window of a clean stream that ends inside byte Edge
// (on its first lock), so that it keeps its lock by one: 204 of them,
// the bits of Edge before the window's end included.
void NearlyLost(std::string &In, const Masters::TPrbsVariant &V,
                std::size_t Edge) {
  Flip(In, Edge, 0xFF);
  const auto Before =
      static_cast<std::size_t>(204 - (V.Sequence().Length + 64) % 8);
  for (std::size_t I = 0; I < Before; I += 2)
    Flip(In, Edge - 1 - I / 2, Before - I > 1 ? 0x11 : 0x01);
}

TEST(PrbsReadAhead, ErroredBytesFoundAheadAreTheCheckersOwn) {
  struct TCase {
    const char *What;
    std::size_t Size;
    std::function<void(std::string &, const Masters::TPrbsVariant &,
                       std::mt19937 &)>
        Damage;
  };
  const TCase Cases[] = {
      {"clean", 3 * Chunk, [](auto &, auto &, auto &) {}},
      {"one flip every 4 KiB", 4 * Chunk,
       [](std::string &In, auto &, auto &) {
         for (std::size_t At = 2048; At < In.size(); At += 4096)
           Flip(In, At, 0x08);
       }},
      {"flips in a chunk's first word and the word before it", 4 * Chunk,
       [](std::string &In, auto &, auto &) {
         Flip(In, Chunk, 0x01);
         Flip(In, 2 * Chunk + 7, 0x80);
         Flip(In, 3 * Chunk - 1, 0x10);
         Flip(In, 3 * Chunk + 100, 0x02);
       }},
      {"bytes whose bits lie across two windows", 3 * Chunk,
       [](std::string &In, const Masters::TPrbsVariant &V, auto &) {
         Flip(In, AcrossWindows(V, Chunk + 5000), 0xFF);
         Flip(In, AcrossWindows(V, Chunk + 9000), 0x81);
         NearlyLost(In, V, AcrossWindows(V, Chunk + 20000));
         // The chunk's last errored byte, wrong only before the window's
         // end: it is told once the next window ends, in the same read.
         Flip(In, AcrossWindows(V, Chunk + 200000), V.LsbFirst ? 0x01 : 0x80);
         Flip(In, AcrossWindows(V, 2 * Chunk + 9000), 0x01);
         Flip(In, AcrossWindows(V, 2 * Chunk + 19000), 0x80);
       }},
      {"windows lost inside a chunk", 4 * Chunk,
       [](std::string &In, const Masters::TPrbsVariant &V, auto &Random) {
         // A window that keeps its lock by one right before one that is
         // lost from the byte they share on; the lock found again after
         // it stands elsewhere in the windows.
         Flip(In, Chunk + 1000, 0x04);
         const std::size_t Edge = AcrossWindows(V, Chunk + 40000);
         NearlyLost(In, V, Edge);
         Garble(In, Edge + 1, 200, Random);
         Flip(In, Chunk + 60000, 0x20);
         // The last errors of a chunk, in a window that is lost.
         Garble(In, 2 * Chunk + 50000, 300, Random);
         Flip(In, 3 * Chunk + 60000, 0x20);
       }},
      {"a window lost by the last errors of a chunk", 3 * Chunk,
       [](std::string &In, const Masters::TPrbsVariant &V, auto &Random) {
         Flip(In, Chunk + 1000, 0x04);
         Garble(In, AcrossWindows(V, Chunk + 100000) + 20, 70, Random);
         Flip(In, 2 * Chunk + 1000, 0x04);
       }},
      {"a byte across a chunk's last window end, the window after it "
       "lost in the next chunk",
       3 * Chunk,
       [](std::string &In, const Masters::TPrbsVariant &V, auto &) {
         // The window open at the chunk's end holds the byte's later bits
         // and fewer than 205 wrong ones; the next chunk's bytes lose it,
         // and the byte's later bits with it.
         const std::size_t Edge = AcrossWindows(V, 2 * Chunk - 128);
         Flip(In, Edge, 0xFF);
         for (std::size_t I = Edge + 1; I <= Edge + 24; ++I)
           Flip(In, I, 0xFF);
         for (std::size_t I = 2 * Chunk; I < Edge + 128; ++I)
           Flip(In, I, 0xFF);
       }},
      {"bursts that reach past a chunk's end", 4 * Chunk,
       [](std::string &In, auto &, auto &Random) {
         for (std::size_t At = 2 * Chunk - 300; At < 2 * Chunk + 3; At += 9)
           Flip(In, At, 0x40);
         Garble(In, 3 * Chunk - 200, 260, Random);
       }},
      {"a chunk that ends inside an errored word", 3 * Chunk + 13,
       [](std::string &In, auto &, auto &) {
         Flip(In, 3 * Chunk - 3, 0x01);
         Flip(In, 3 * Chunk + 9, 0x02);
         Flip(In, 3 * Chunk + 12, 0x80);
       }},
      {"more errored bytes in a chunk than are found ahead", 3 * Chunk,
       [](std::string &In, auto &, auto &) {
         for (std::size_t At = Chunk + 19; At < 2 * Chunk + 5000; At += 16)
           Flip(In, At, 0x02);
       }},
  };
  for (const char *Name : {"31", "31im", "7", "20", "20m", "23i"}) {
    const Masters::TPrbsChoice Choice = *Masters::ParsePrbsName(Name);
    for (const TCase &C : Cases) {
      SCOPED_TRACE(std::string(Name) + ": " + C.What);
      std::mt19937 Random(7);
      std::string In = Stream(Choice.Variant, 12345, C.Size);
      C.Damage(In, Choice.Variant, Random);
      const TFound Want = ByteByByte(Choice, In);
      for (const unsigned Threads : {1u, 3u, 8u}) {
        SCOPED_TRACE(std::to_string(Threads) + " threads");
        const TFound Got = ReadAhead(Choice, In, Threads);
        EXPECT_EQ(Got.E, Want.E);
        EXPECT_EQ(Got.F, Want.F);
        EXPECT_EQ(Got.S, Want.S);
        EXPECT_EQ(Got.U, Want.U);
        EXPECT_EQ(Got.Listed, Want.Listed);
      }
    }
  }
}

} // namespace
