// The sequences as seqgen writes them and the check expects them, held to
// the bit-by-bit model.
#include "PrbsModel.h"
#include "masters/Prbs.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {
using Masters::TPrbsVariant;

// The generator, the stream with random access and the clean-byte count are each run on known
// sequences, and the expected bytes come from PrbsModel by way of FormOf. Generated drives the
// generator from its start in steps, while the stream is asked for bytes at arbitrary positions.
// The last test needs no model: it holds the name parser to a table of accepted and refused names.
PrbsModel::TForm FormOf(const TPrbsVariant &V) {
  return {V.Sequence().Length, V.Sequence().Tap, V.Inverted, V.LsbFirst};
}

// One generator serves all the steps, so each Fill must go on where the last one stopped. Step
// must not be 0; the last step is cut to what is left of Size.
std::vector<unsigned char> Generated(const TPrbsVariant &V, std::size_t Size,
                                     std::size_t Step = 4096) {
  std::vector<unsigned char> Out(Size);
  Masters::TPrbsGenerator G(V);
  for (std::size_t At = 0; At < Size; At += Step)
    G.Fill(Out.data() + At, std::min(Step, Size - At));
  return Out;
}

TEST(PrbsSequence, FirstFourKiBOfEveryFormEqualTheModel) {
  for (std::size_t I = 0; I < Masters::PrbsSequences().size(); ++I)
    for (const bool Inverted : {false, true})
      for (const bool Lsb : {true, false}) {
        const TPrbsVariant V{I, Inverted, Lsb};
        SCOPED_TRACE(std::string(V.Sequence().Name) + (Inverted ? " inv" : "") +
                     (Lsb ? "" : " msb"));
        const auto Model =
            PrbsModel::Pack(PrbsModel::Bits(FormOf(V), 8 * 4096), Lsb);
        // Pieces that split words, so that the bytes left of one word
        // come out first in the next fill.
        EXPECT_EQ(Generated(V, 4096, 13), Model);
        // The default step is the whole size, so here all the bytes come from a single Fill.
        EXPECT_EQ(Generated(V, 4096), Model);
      }
}

// Only short sequences are run through a whole period, as the model keeps an int for each bit.
TEST(PrbsSequence, WholePeriodOfTheShortOnesEqualsTheModel) {
  for (const std::size_t I : {0u, 1u, 2u, 3u}) {
    const TPrbsVariant V{I, Masters::PrbsSequences()[I].Inverted, true};
    const std::uint64_t Period = Masters::PrbsPeriod(V.Sequence());
    // Eight periods are a whole number of bytes, and the sequence starts
    // over after each.
    const auto Bits = static_cast<std::size_t>(8 * Period + 8 * 64);
    const auto Model = PrbsModel::Pack(PrbsModel::Bits(FormOf(V), Bits), true);
    EXPECT_EQ(Generated(V, Model.size()), Model) << V.Sequence().Name;
    for (std::size_t J = 0; J < 64; ++J)
      ASSERT_EQ(Model[static_cast<std::size_t>(Period) + J], Model[J]);
  }
}

TEST(PrbsSequence, StreamFromAnyPositionAndPhase) {
  std::mt19937_64 Random(7);
  for (std::size_t I = 0; I < Masters::PrbsSequences().size(); ++I) {
    // The first four indexes already give all four pairings of inversion and bit order.
    const TPrbsVariant V{I, I % 2 == 0, I % 3 != 0};
    // The furthest read ends at bit 63 + 8 * 18999 + 800 = 152855, within the 160064 made here.
    const auto Bits = PrbsModel::Bits(FormOf(V), 8 * 20000 + 64);
    for (int K = 0; K < 8; ++K) {
      const std::uint64_t Phase = Random() % 64;
      const std::uint64_t Position = Random() % 19000;
      // Phase counts bits and Position bytes: with phase 5, byte 10 begins at bit 85.
      const std::vector<int> From(
          Bits.begin() + static_cast<long>(Phase + 8 * Position),
          Bits.begin() + static_cast<long>(Phase + 8 * Position + 8 * 100));
      const auto Model = PrbsModel::Pack(From, V.LsbFirst);
      const Masters::TPrbsStream Stream(V, Phase);
      std::vector<unsigned char> Got(100);
      Stream.Fill(Position, Got.data(), Got.size());
      EXPECT_EQ(Got, Model);
      // Byte takes a position in the stream, not in the buffer just filled.
      EXPECT_EQ(Stream.Byte(Position + 7), Model[7]);
      auto Damaged = Model;
      Damaged[41] ^= 0x10;
      // Match gives the number of bytes that agree before the first difference, counted from the
      // start of the data and not from the stream's beginning.
      EXPECT_EQ(Stream.Match(Damaged.data(), Damaged.size(), Position), 41u);
    }
  }
}

// Index 7, inverted and least significant bit first, is the form named 31. The recurrence needs no
// known starting point, so the bytes from the fourth on are as clean as the whole.
TEST(PrbsSequence, CleanBytesStopAtTheFirstByteThatBreaksTheRecurrence) {
  const TPrbsVariant V{7, true, true};
  auto Bytes = Generated(V, 1000);
  EXPECT_EQ(Masters::PrbsCleanBytes(Bytes.data() + 3, 997, V, 0, true), 997u);
  // Each flip lies past the first 31 bits, so the flipped bit itself is predicted wrong and the
  // count stops at its own byte. A flip within those bits would show only in a later bit that
  // reads it. Byte 999 checks that the last byte is not passed over.
  struct TCase {
    std::size_t Byte;
    unsigned char Flip;
  } const Cases[] = {
      {8, 0x01}, {9, 0x80}, {500, 0x04}, {995, 0x40}, {999, 0x02}};
  for (const TCase &C : Cases) {
    auto Damaged = Bytes;
    Damaged[C.Byte] ^= C.Flip;
    EXPECT_EQ(
        Masters::PrbsCleanBytes(Damaged.data(), Damaged.size(), V, 0, true),
        C.Byte);
  }
}

TEST(PrbsSequence, Names) {
  // The suffix i toggles the sequence's own inversion: 23 is inverted, so 23im is not, while 7i
  // is. Case and the order of suffixes do not matter, and Shown is the normal spelling. With
  // auto23 the form stays open and with auto the sequence too. A repeated suffix, a leading zero
  // or a suffix after auto is refused.
  struct TCase {
    const char *Name;
    bool Valid;
    const char *Shown;
    std::size_t Index;
    bool Inverted, Lsb, AnyForm, AnySequence;
  } const Cases[] = {
      {"23", true, "23", 5, true, true, false, false},
      {"7", true, "7", 0, false, true, false, false},
      {"31i", true, "31i", 7, false, true, false, false},
      {"7I", true, "7i", 0, true, true, false, false},
      {"23im", true, "23im", 5, false, false, false, false},
      {"23MI", true, "23im", 5, false, false, false, false},
      {"9m", true, "9m", 1, false, false, false, false},
      {"auto23", true, "auto23", 5, true, true, true, false},
      {"AUTO", true, "auto", 0, false, true, true, true},
      {"8", false, "", 0, false, false, false, false},
      {"", false, "", 0, false, false, false, false},
      {"23ii", false, "", 0, false, false, false, false},
      {"23x", false, "", 0, false, false, false, false},
      {"auto23i", false, "", 0, false, false, false, false},
      {"autom", false, "", 0, false, false, false, false},
      {"031", false, "", 0, false, false, false, false},
  };
  for (const TCase &C : Cases) {
    SCOPED_TRACE(C.Name);
    const auto Choice = Masters::ParsePrbsName(C.Name);
    ASSERT_EQ(Choice.has_value(), C.Valid);
    // For a refused name there is no choice to look into, and the other columns of its row are
    // only fillers.
    if (!Choice)
      continue;
    EXPECT_EQ(Choice->Name, C.Shown);
    EXPECT_EQ(Choice->Variant.Index, C.Index);
    EXPECT_EQ(Choice->Variant.Inverted, C.Inverted);
    EXPECT_EQ(Choice->Variant.LsbFirst, C.Lsb);
    EXPECT_EQ(Choice->AnyForm, C.AnyForm);
    EXPECT_EQ(Choice->AnySequence, C.AnySequence);
  }
}

} // namespace
