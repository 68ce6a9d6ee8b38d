// The smallest edit of a place against the plain dynamic program, over
// pairs of every size and number of edits, so that each way of finding it
// (the diagonals, the bound, the bit vectors, the widening band) meets
// the cases it decides.
#include "seqchk/keep/SmallestEdit.h"
#include "DamageModel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

using Seqchk::Testing::TModelPlace;

// Serves the expected bytes from a string, with the position used directly as the index. Nothing
// checks the range, so position plus size must stay within the string. Match reports no agreement
// for whatever it is given.
class TStringStream : public Masters::TExpectedStream {
public:
  explicit TStringStream(std::string Bytes) : FBytes(std::move(Bytes)) {}
  std::size_t Match(const unsigned char *, std::size_t,
                    std::uint64_t) const noexcept override {
    return 0;
  }
  void Fill(std::uint64_t Position, unsigned char *Out,
            std::size_t Size) const noexcept override {
    std::memcpy(Out, FBytes.data() + static_cast<std::size_t>(Position), Size);
  }
  unsigned char Byte(std::uint64_t Position) const noexcept override {
    return static_cast<unsigned char>(
        FBytes[static_cast<std::size_t>(Position)]);
  }

private:
  std::string FBytes;
};

// Runs the reference over the whole of both strings. The bytes go through unsigned char, so that
// values from 0x80 up are handed over in the same form as TStringStream::Byte gives them.
std::optional<TModelPlace> Model(const std::string &Input,
                                 const std::string &Stream) {
  return Seqchk::Testing::SmallestEdit(
      0, static_cast<std::int64_t>(Input.size()),
      static_cast<std::int64_t>(Stream.size()), 0,
      [&](std::int64_t J) {
        return static_cast<unsigned char>(Input[static_cast<std::size_t>(J)]);
      },
      [&](std::int64_t Q) {
        return static_cast<unsigned char>(Stream[static_cast<std::size_t>(Q)]);
      });
}

TEST(SmallestEdit, AgreesWithThePlainDynamicProgram) {
  // The seed is fixed and the raw numbers are reduced with %, not by a library distribution, so
  // every platform tests the same pairs.
  std::mt19937 Random(3);
  Seqchk::TSmallestEdit Edit; // one for all, as a tracker keeps it
  const struct {
    std::size_t Size, MostEdits;
    // With few letters, bytes agree by chance and many alignments compete: at 2 letters about half
    // of all byte pairs are equal.
    unsigned Letters; // the variety of the bytes
    int Cases;
  } Shapes[] = {{1, 2, 256, 40},   {20, 6, 256, 40},    {64, 40, 256, 40},
                {65, 70, 2, 40},   {130, 140, 256, 40}, {300, 320, 256, 40},
                {300, 320, 3, 40}, {700, 300, 256, 20}, {3000, 270, 256, 6},
                {9000, 30, 256, 3}};
  for (const auto &Shape : Shapes) {
    for (int Case = 0; Case < Shape.Cases; ++Case) {
      std::string Stream(Shape.Size, '\0');
      for (char &C : Stream)
        C = static_cast<char>(Random() % Shape.Letters);
      std::string Input = Stream;
      // An upper limit for the true distance, not the distance itself: a replacement may draw the
      // byte already there, and a later edit may undo an earlier one.
      const std::size_t Edits = Random() % (Shape.MostEdits + 1);
      for (std::size_t K = 0; K < Edits; ++K) {
        // Erasing can empty the input, as in the shape of size 1, and % 0 would be undefined. From
        // then on only an insertion, at 0, has an effect.
        const std::size_t At = Input.empty() ? 0 : Random() % Input.size();
        switch (Random() % 3) {
        case 0:
          if (!Input.empty())
            Input[At] = static_cast<char>(Random() % Shape.Letters);
          break;
        case 1:
          if (!Input.empty())
            Input.erase(At, 1);
          break;
        default:
          Input.insert(At, 1, static_cast<char>(Random() % Shape.Letters));
        }
      }
      SCOPED_TRACE(testing::Message() << "size " << Shape.Size << ", case "
                                      << Case << ", edits " << Edits);
      const TStringStream Source(Stream);
      const auto Got =
          Edit.Find(reinterpret_cast<const unsigned char *>(Input.data()),
                    Input.size(), Source, 0, Stream.size());
      const auto Want = Model(Input, Stream);
      // Having no answer is a valid result, but both must agree on it. The assertion also makes it
      // sound to dereference Want below.
      ASSERT_EQ(Got.has_value(), Want.has_value());
      if (Got) {
        EXPECT_EQ(Got->Changed, Want->Changed);
        EXPECT_EQ(Got->Bits, Want->Bits);
        EXPECT_EQ(Got->Missing, Want->Missing);
        EXPECT_EQ(Got->Extra, Want->Extra);
      }
    }
  }
}

} // namespace
