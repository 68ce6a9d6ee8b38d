// A place too long to keep whole is judged on its bytes as the tracker
// tells them, and must get the hints it gets when it is kept whole. The
// small limits make a few KiB a long place.
#include "TrackPlaces.h"
#include "masters/Generator.h"
#include "seqchk/report/Diagnosis.h"
#include "seqchk/report/ReportTexts.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace Seqchk;
using Seqchk::Testing::SmallNumberedLimits;
using Seqchk::Testing::SmallRepeatedLimits;

constexpr std::size_t Count = 1000;
constexpr unsigned char Cr = 0x0D, Lf = 0x0A, Xon = 0x11, Xoff = 0x13;

struct TDiagnosed {
  std::vector<std::string> Hints;
  int Long = 0; // places not kept whole
};

// Feeds Input from Start on to Tracker in pieces of changing sizes, with
// the diagnosis listening; checks that each long place's bytes are told
// once each, in order, as they are in the input, and no byte past it.
TDiagnosed Diagnose(TTracker &Tracker, const std::string &Input,
                    std::size_t Start, bool KnownMaster) {
  TDiagnosis Diagnosis(Count, KnownMaster);
  TDiagnosed R;
  std::uint64_t Place = ~std::uint64_t{0}, Told = 0, Position = 0;
  Tracker.OnLongBytes = [&](const TPlaceBytes &B) {
    if (B.Start != Place) {
      Place = Told = B.Start;
      Position = B.Position - (B.Offset - B.Start);
    }
    EXPECT_EQ(B.Offset, Told);
    EXPECT_EQ(B.Position, Position + (B.Offset - B.Start));
    ASSERT_LE(B.Offset + B.Size, Input.size());
    EXPECT_EQ(Input.compare(static_cast<std::size_t>(B.Offset), B.Size,
                            reinterpret_cast<const char *>(B.Bytes), B.Size),
              0);
    Told = B.Offset + B.Size;
    Diagnosis.Bytes(B);
  };
  Tracker.OnPlace = [&](const TPlace &P, const TPlaceView &V) {
    if (!V.Whole) {
      ++R.Long;
      EXPECT_EQ(Place, P.Offset);
      EXPECT_EQ(Told, P.Offset + V.Length);
      EXPECT_EQ(Position, V.Position);
    }
    Diagnosis.Place(P, V);
  };
  const auto *Bytes = reinterpret_cast<const unsigned char *>(Input.data());
  const std::size_t Sizes[] = {1, 7, 64, 200, 333, 4096};
  std::size_t Next = 0;
  for (std::size_t At = Start; At < Input.size();) {
    const std::size_t Part = std::min(Input.size() - At, Sizes[Next++ % 6]);
    Tracker.Feed({Bytes + At, Part});
    At += Part;
  }
  Tracker.Finish();
  for (const TFoundHint &Hint : Diagnosis.Hints(Tracker.Total()))
    R.Hints.push_back(HintLine(Hint));
  return R;
}

TDiagnosed DiagnoseRepeated(const std::string &Input,
                            const TTrackerLimits &Limits) {
  Masters::TRepeatedMaster Pattern(Count);
  std::copy(Input.begin(), Input.begin() + Count, Pattern.Data());
  Pattern.Repeat();
  const Masters::TRepeatedStream Stream(Pattern);
  const std::unique_ptr<TTracker> Tracker =
      RepeatedTracker(Stream, Count, Limits);
  return Diagnose(*Tracker, Input, Count, false);
}

// A master of random bytes, none of which a rule looks for, with Mark
// every 16 bytes and Other 8 bytes after each (0: none).
std::string Master(unsigned char Mark = 0, unsigned char Other = 0) {
  std::mt19937 Random(7);
  std::string M(Count, '\0');
  for (char &C : M) {
    do
      C = static_cast<char>(Random());
    while (C == '\r' || C == '\n' || C == 0x11 || C == 0x13 || C == 0 ||
           C == '\xff');
  }
  for (std::size_t At = 0; Mark && At < Count; At += 16) {
    M[At] = static_cast<char>(Mark);
    if (Other && At + 8 < Count)
      M[At + 8] = static_cast<char>(Other);
  }
  return M;
}

std::string Ten(const std::string &M) {
  std::string S;
  for (int B = 0; B < 10; ++B)
    S += M;
  return S;
}

// The bytes [From, To) of S rewritten byte by byte by Edit, which appends
// what each becomes.
template <class TEditByte>
std::string Rewritten(const std::string &S, std::size_t From, std::size_t To,
                      TEditByte Edit) {
  std::string Out = S.substr(0, From);
  for (std::size_t At = From; At < To; ++At)
    Edit(static_cast<unsigned char>(S[At]), Out);
  return Out + S.substr(To);
}

std::string Hint(const std::string &Text) { return "Hint: " + Text; }

const std::string Zeros =
    Hint("the damaged bytes read as zero: unwritten, trimmed or lost sectors");

TEST(DiagnosisLong, JudgesALongPlaceAsAWholeOne) {
  const std::string Random = Ten(Master());
  const auto Filled = [&](std::size_t From, std::size_t To, char Byte) {
    std::string S = Random;
    S.replace(From, To - From, std::string(To - From, Byte));
    return S;
  };
  std::string ZerosAndMore = Filled(3000, 5000, '\0');
  ZerosAndMore[4000] = 'x';
  // Each CR of [2000, 5001) lost and, with Also, the byte after them
  // (no CR) too.
  const auto CrLost = [](bool Also) {
    const std::string Clean = Ten(Master(Cr));
    std::string S =
        Rewritten(Clean, 2000, 5001, [](unsigned char B, auto &Out) {
          if (B != Cr)
            Out += static_cast<char>(B);
        });
    if (Also)
      S.erase(5001 - (Clean.size() - S.size()), 1);
    return S;
  };
  // A CR added before each LF of [2000, 5000) and, with Stray, one before
  // a byte that is no LF.
  const auto CrAdded = [](bool Stray) {
    std::string S =
        Rewritten(Ten(Master(Lf)), 2000, 5000, [](unsigned char B, auto &Out) {
          if (B == Lf)
            Out += '\r';
          Out += static_cast<char>(B);
        });
    if (Stray)
      S.insert(S.find_first_not_of('\n', 3000), "\r");
    return S;
  };
  const std::string CrLostAndMore =
      Rewritten(Ten(Master(Cr)), 2000, 5000, [](unsigned char B, auto &Out) {
        if (B != Cr && Out.size() != 3500)
          Out += static_cast<char>(B);
      });

  const struct {
    const char *Name;
    std::string Input;
    std::vector<std::string> Hints;
  } Cases[] = {
      {"CR added before each LF of a stretch",
       CrAdded(false),
       {Hint("every damaged place is a CR added before an LF: the line turns "
             "LF into CR LF (onlcr); use raw mode")}},
      {"every CR of a stretch lost",
       CrLost(false),
       {Hint("every damaged place is a lost CR: the line drops CR (igncr); "
             "use raw mode")}},
      {"every CR of a stretch lost, and one other byte", CrLostAndMore, {}},
      {"every CR of a stretch lost, and the byte after them", CrLost(true), {}},
      {"CR added before each LF of a stretch, and one elsewhere",
       CrAdded(true),
       {}},
      {"XON and XOFF lost in a stretch",
       Rewritten(Ten(Master(Xon, Xoff)), 2000, 5000,
                 [](unsigned char B, auto &Out) {
                   if (B != Xon && B != Xoff)
                     Out += static_cast<char>(B);
                 }),
       {Hint("only XON and XOFF characters (0x11, 0x13) are missing: software "
             "flow control is on; turn it off, or use hardware flow "
             "control")}},
      {"a 7-bit stretch",
       Rewritten(Random, 2000, 8000,
                 [](unsigned char B, auto &Out) {
                   Out += static_cast<char>(B & 0x7F);
                 }),
       {Hint("every changed byte lost its top bit: the line carries 7 data "
             "bits (cs7, istrip or a parity setting); use 8 data bits")}},
      {"zeros", Filled(3000, 5000, '\0'), {Zeros}},
      {"zeros to the end", Filled(7000, 10000, '\0'), {Zeros}},
      {"zeros, and one other byte", ZerosAndMore, {}},
      {"0xFF",
       Filled(3000, 5000, '\xff'),
       {Hint("the damaged bytes read as 0xFF: erased flash, or pages never "
             "written")}},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    const TDiagnosed Whole = DiagnoseRepeated(C.Input, {});
    const TDiagnosed Long = DiagnoseRepeated(C.Input, SmallRepeatedLimits);
    EXPECT_EQ(Whole.Long, 0);
    EXPECT_GT(Long.Long, 0);
    EXPECT_EQ(Whole.Hints, C.Hints);
    EXPECT_EQ(Long.Hints, C.Hints);
  }
}

TEST(DiagnosisLong, ANumberedPlaceToo) {
  Masters::TNumberedStream Stream(Count, 3);
  Masters::FillSeeded(Stream.Master(), Stream.MasterLength(), 3);
  std::string Input(20000, '\0');
  Stream.Fill(0, reinterpret_cast<unsigned char *>(Input.data()), Input.size());
  Input.replace(5000, 6000, std::string(6000, '\0'));
  for (const bool Small : {false, true}) {
    SCOPED_TRACE(Small);
    const std::unique_ptr<TTracker> Tracker =
        NumberedTracker(Stream, Small ? SmallNumberedLimits : NumberedLimits);
    const TDiagnosed R = Diagnose(*Tracker, Input, 0, true);
    EXPECT_EQ(R.Long > 0, Small);
    EXPECT_EQ(R.Hints, std::vector<std::string>{Zeros});
  }
}

} // namespace
