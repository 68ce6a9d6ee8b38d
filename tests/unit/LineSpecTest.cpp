// -line's SPEC: what it reads, what it refuses, and how it is told back.
#include "platform/Arguments.h"
#include "reports/CommonTexts.h"
#include "seqchk/Settings.h"
#include "switches/SwitchValues.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Rtl::TFlow;
using Rtl::TParity;

// Tests how a -line text becomes line settings, and what send rate and timeout the seqchk settings
// then take from the switches. The first half feeds accepted and refused texts to ParseLineSpec
// and sends each accepted result through LineSpecText and back. The second half sets the program's
// parameters, calls ReadSettings and compares the rate and timeout. Those parameters outlive a
// call, so they are cleared after each case.
struct TSpecCase {
  const char *Text;
  std::optional<Rtl::TLineSettings> Line; // nullopt: refused
};

// The defaults match what a text with only a baud rate must mean: 8N1 and no flow control.
Rtl::TLineSettings Line(std::uint32_t Baud, int Data = 8,
                        TParity Parity = TParity::None, int Stop = 1,
                        TFlow Flow = TFlow::None) {
  return {Baud, Data, Parity, Stop, Flow};
}

class LineSpec : public testing::TestWithParam<TSpecCase> {};

TEST_P(LineSpec, ReadsTheSettingsOrRefusesThem) {
  const TSpecCase &C = GetParam();
  const std::optional<Rtl::TLineSettings> Got = Clutils::ParseLineSpec(C.Text);
  // Stops here on a disagreement, since *C.Line below needs a value whenever Got has one.
  ASSERT_EQ(Got.has_value(), C.Line.has_value());
  if (!Got)
    return;
  EXPECT_EQ(*Got, *C.Line);
  // Told back in full, it reads the same.
  EXPECT_EQ(Clutils::ParseLineSpec(Reports::LineSpecText(*Got)), Got);
}

// The baud rate goes up to the largest 32-bit value, letter case does not matter, and the frame
// may be left out before the flow control.
INSTANTIATE_TEST_SUITE_P(
    Accepted, LineSpec,
    testing::Values(TSpecCase{"115200", Line(115200)}, TSpecCase{"1", Line(1)},
                    TSpecCase{"4294967295", Line(4294967295u)},
                    TSpecCase{"9600,7E1,xonxoff",
                              Line(9600, 7, TParity::Even, 1, TFlow::XonXoff)},
                    TSpecCase{"250000,8N1,rtscts",
                              Line(250000, 8, TParity::None, 1, TFlow::RtsCts)},
                    TSpecCase{"300,5o2", Line(300, 5, TParity::Odd, 2)},
                    TSpecCase{"300,6M1", Line(300, 6, TParity::Mark)},
                    TSpecCase{"300,8s2,NONE", Line(300, 8, TParity::Space, 2)},
                    TSpecCase{"9600,RtsCts",
                              Line(9600, 8, TParity::None, 1, TFlow::RtsCts)},
                    TSpecCase{"0009600", Line(9600)}));

// 4294967296 is one past 32 bits and would wrap to 0 if not caught. The parts have a fixed order,
// appear once at most and allow no spaces.
INSTANTIATE_TEST_SUITE_P(
    Refused, LineSpec,
    testing::Values(
        TSpecCase{"", {}}, TSpecCase{"0", {}}, TSpecCase{"4294967296", {}},
        TSpecCase{"-9600", {}}, TSpecCase{"+9600", {}}, TSpecCase{"9600.5", {}},
        TSpecCase{"9k6", {}}, TSpecCase{"9600,", {}}, TSpecCase{",8N1", {}},
        TSpecCase{"9600,4N1", {}}, TSpecCase{"9600,9N1", {}},
        TSpecCase{"9600,8X1", {}}, TSpecCase{"9600,8N0", {}},
        TSpecCase{"9600,8N3", {}}, TSpecCase{"9600,8N15", {}},
        TSpecCase{"9600,rts", {}}, TSpecCase{"9600,none,8N1", {}},
        TSpecCase{"9600,8N1,8N1", {}}, TSpecCase{"9600,8N1,none,none", {}},
        TSpecCase{"9600 ,8N1", {}}, TSpecCase{"9600,8N1 ", {}}));

TEST(LineSpecText, IsTheFullForm) {
  EXPECT_EQ(Reports::LineSpecText(Line(115200)), "115200,8N1,none");
  EXPECT_EQ(
      Reports::LineSpecText(Line(9600, 7, TParity::Mark, 2, TFlow::XonXoff)),
      "9600,7M2,xonxoff");
}

} // namespace

// What -send and -line make of the pacing and the timeout.

namespace {

struct TPacingCase {
  std::vector<std::string> Args;
  std::uint64_t Rate; // bytes a second, 0: unpaced
  int Timeout;
};

class SendPacing : public testing::TestWithParam<TPacingCase> {
protected:
  // ReadSettings takes no arguments and reads the shared parameters, so a case's switches would
  // otherwise reach later tests.
  void TearDown() override { Rtl::SetParams({}); }
};

TEST_P(SendPacing, IsWhatTheLineCarriesAndTheTimeoutWaitsForTheLastBytes) {
  const TPacingCase &C = GetParam();
  std::vector<std::string> Args = {"-count=10", "-seed=1"};
  Args.insert(Args.end(), C.Args.begin(), C.Args.end());
  Rtl::SetParams(Args);
  const Seqchk::TSettings S = Seqchk::ReadSettings();
  ASSERT_FALSE(S.Stopped);
  EXPECT_EQ(S.Rate, C.Rate);
  EXPECT_EQ(S.TimeoutSeconds, C.Timeout);
}

// 9600,8N2 has 11 bits a character: 9600 / 11 x 0.95 is 829.09, so 829; cutting 9600 / 11 to 872
// first would give 828. At 1 baud the result is below one and is raised to 1, because 0 means
// unpaced. An explicit -rate wins over the line's, and the timeout of 5 comes with -send alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, SendPacing,
    testing::Values(
        // BAUD / (start + data + parity + stop) x 0.95, in whole bytes.
        TPacingCase{{"-send", "-line=115200"}, 10944, 5},
        TPacingCase{{"-send", "-line=9600,7E1"}, 912, 5},
        TPacingCase{{"-send", "-line=9600,8N2"}, 829, 5},
        TPacingCase{{"-send", "-line=300,8E2"}, 23, 5},
        TPacingCase{{"-send", "-line=1"}, 1, 5},
        TPacingCase{{"-send", "-line=115200", "-rate=2K"}, 2048, 5},
        TPacingCase{{"-send", "-timeout=9"}, 0, 9},
        TPacingCase{{"-send=/dev/null", "-rate=100"}, 100, 5},
        TPacingCase{{"-line=9600"}, 912, 0}, TPacingCase{{}, 0, 0}));

} // namespace
