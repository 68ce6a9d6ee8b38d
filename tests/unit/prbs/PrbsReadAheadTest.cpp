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
#include <utility>
#include <vector>

namespace {
using Seqchk::TBitErrors;

constexpr std::size_t Chunk = Seqchk::TReadAhead::ChunkSize;

// An errored byte as its offset and its bits, which a failure prints.
using TListing = std::vector<std::pair<std::uint64_t, int>>;

struct TFound {
  std::uint64_t E = 0, F = 0, S = 0, U = 0;
  TListing Listed;
};

TFound Of(const Seqchk::TPrbsFigures &F, TListing Listed) {
  return {F.BitErrors, F.ErroredBytes, F.SyncLosses, F.UnlockedBits,
          std::move(Listed)};
}

// The model: the lock fed one byte at a time.
TFound ByteByByte(const Masters::TPrbsChoice &Choice, const std::string &In) {
  Seqchk::TPrbsLock Lock(Choice, false);
  TListing Listed;
  Lock.OnBitErrors = [&](const TBitErrors &E) {
    Listed.emplace_back(E.Offset, E.Bits);
  };
  for (const char C : In) {
    const auto Byte = static_cast<unsigned char>(C);
    Lock.Feed(&Byte, 1);
  }
  Lock.Finish();
  return Of(Lock.Figures(), std::move(Listed));
}

class TListed final : public Seqchk::TCheckEvents {
public:
  void BitErrors(const TBitErrors &E, std::int64_t) override {
    Listed.emplace_back(E.Offset, E.Bits);
  }
  TListing Listed;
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
         Flip(In, AcrossWindows(V, 2 * Chunk + 9000), 0x01);
         Flip(In, AcrossWindows(V, 2 * Chunk + 19000), 0x80);
       }},
      {"windows lost inside a chunk", 3 * Chunk,
       [](std::string &In, const Masters::TPrbsVariant &V, auto &Random) {
         // A window that just keeps its lock right before one that is
         // lost from the byte its first bit lies in; the lock found again
         // after it stands elsewhere in the windows.
         Flip(In, Chunk + 1000, 0x04);
         const std::size_t Edge = AcrossWindows(V, Chunk + 40000);
         for (std::size_t I = 0; I < 102; ++I)
           Flip(In, Edge - 128 + I, 0x11);
         Garble(In, Edge + 1, 200, Random);
         Flip(In, Chunk + 60000, 0x20);
         Garble(In, 2 * Chunk + 50000, 300, Random);
         Flip(In, 2 * Chunk + 60000, 0x20);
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
         for (std::size_t At = Chunk + 3; At < 2 * Chunk + 5000; At += 16)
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
