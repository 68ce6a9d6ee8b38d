// The numbered stream made many bytes at a time against the same stream
// byte by byte: wide copies and whole blocks at once must not move a byte,
// wherever a piece begins and however many blocks it spans.
#include "masters/Generator.h"
#include "masters/NumberedStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(NumberedFill, EveryPieceIsTheStreamByteForByte) {
  struct TCase {
    std::size_t Count;
    std::vector<std::uint64_t> Froms;
    std::size_t Size;
  };
  const TCase Cases[] = {
      // The shortest block: its number and one word of master.
      {16, {0, 1, 8, 15, 16 * 1000 + 3}, 200},
      // Masters just under, at and past one wide step of 64 bytes.
      {71, {0, 7, 8, 9, 70}, 400},
      {72, {0, 8, 40, 71}, 400},
      {73, {0, 1, 9, 72, 73 * 5 + 60}, 400},
      // A long block, a piece inside it, and pieces over many blocks.
      {4096, {0, 8, 13, 4095, 4096 * 7 + 100}, 3 * 4096 + 5},
      {100003, {0, 100002, 5 * 100003 + 99999}, 250000},
  };
  for (const TCase &C : Cases) {
    Masters::TNumberedStream S(C.Count, 9);
    Masters::FillSeeded(S.Master(), S.MasterLength(), 9);
    for (const std::uint64_t From : C.Froms) {
      std::vector<unsigned char> Got(C.Size + 1, 0xA5);
      S.Fill(From, Got.data(), C.Size);
      std::size_t Wrong = C.Size;
      for (std::size_t I = 0; I < C.Size && Wrong == C.Size; ++I)
        if (Got[I] != S.Byte(From + I))
          Wrong = I;
      EXPECT_EQ(Wrong, C.Size)
          << "count " << C.Count << ", from " << From << ": byte " << Wrong;
      EXPECT_EQ(Got[C.Size], 0xA5) << "written past the piece";
    }
  }
}

} // namespace
