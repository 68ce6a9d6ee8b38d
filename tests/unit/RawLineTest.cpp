// The termios flags of a raw line, for every frame and flow: a
// pseudo-terminal keeps CS8 and no parity whatever it is told, so the
// end-to-end cases cannot see these.
#include "platform/Unix/RawLine.h"

#include <gtest/gtest.h>

namespace {

using Rtl::TFlow;
using Rtl::TParity;

#if defined(__linux__)
using TTermios = struct termios2;
#else
using TTermios = struct termios;
#endif

struct TRawCase {
  Rtl::TLineSettings Line;
  tcflag_t On;  // control flags that must be set
  tcflag_t Off; // and those that must not
  tcflag_t Input;
};

class RawLine : public testing::TestWithParam<TRawCase> {};

TEST_P(RawLine, SetsTheFrameAndFlowOverACookedTerminal) {
  const TRawCase &C = GetParam();
  // A cooked terminal's flags, with every bit the line must clear set.
  TTermios T{};
  T.c_iflag = ICRNL | IXON | IXOFF | ISTRIP | INLCR | IGNCR | BRKINT | INPCK |
              PARMRK | IGNPAR;
  T.c_oflag = OPOST | ONLCR;
  T.c_lflag = ICANON | ECHO | ECHOE | ECHOK | ISIG | IEXTEN;
  T.c_cflag = CS7 | PARENB | PARODD | CSTOPB | HUPCL | CLOCAL | CRTSCTS;
  T.c_cc[VMIN] = 0;
  T.c_cc[VTIME] = 5;
  ASSERT_TRUE(Rtl::Unix::MakeRawLine(T, C.Line));
  EXPECT_EQ(T.c_iflag, C.Input);
  EXPECT_EQ(T.c_oflag & OPOST, 0u);
  EXPECT_EQ(T.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(T.c_cflag & C.On, C.On);
  EXPECT_EQ(T.c_cflag & C.Off, 0u);
  EXPECT_TRUE(T.c_cflag & HUPCL); // what the settings do not say stays
  EXPECT_EQ(T.c_cc[VMIN], 1);
  EXPECT_EQ(T.c_cc[VTIME], 0);
}

constexpr tcflag_t Parity = PARENB | PARODD | CMSPAR;

INSTANTIATE_TEST_SUITE_P(
    Frames, RawLine,
    testing::Values(
        TRawCase{{9600}, CS8 | CREAD | CLOCAL, Parity | CSTOPB | CRTSCTS, 0},
        TRawCase{{9600, 7, TParity::Even, 1, TFlow::XonXoff},
                 CS7 | PARENB | CLOCAL,
                 PARODD | CMSPAR | CSTOPB | CRTSCTS,
                 IXON | IXOFF},
        TRawCase{{9600, 8, TParity::Odd, 2},
                 CS8 | PARENB | PARODD | CSTOPB,
                 CMSPAR | CRTSCTS,
                 0},
        TRawCase{{9600, 8, TParity::Mark, 1, TFlow::RtsCts},
                 CS8 | PARENB | PARODD | CMSPAR | CRTSCTS,
                 CSTOPB | CLOCAL,
                 0},
        TRawCase{{9600, 6, TParity::Space},
                 CS6 | PARENB | CMSPAR,
                 PARODD | CRTSCTS,
                 0},
        TRawCase{{9600, 5}, CS5, Parity, 0}));

} // namespace
