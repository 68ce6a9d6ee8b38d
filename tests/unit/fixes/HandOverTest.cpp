// A channel's lines handed to the system on request, for the other
// channel's sake: at once, and without the other channel paying for a
// failure that is this one's.
#include "FakeSystem.h"
#include "platform/Error.h"
#include "platform/TextChannel.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using Rtl::TFileType;
using Rtl::TStdHandleId;

TEST(HandOver, GivesABufferedLineToTheSystemAtOnce) {
  TFakeSystem Sys;
  Sys.StdType = TFileType::Pipe;
  Rtl::ErrOutput().WriteLine("closing");
  EXPECT_EQ(Sys.Written(TStdHandleId::Error), "");
  Rtl::ErrOutput().HandOver();
  EXPECT_EQ(Sys.Written(TStdHandleId::Error), "closing\r\n");
}

TEST(HandOver, KeepsAFailureForTheChannelsNextFlush) {
  TFakeSystem Sys;
  Sys.StdType = TFileType::Pipe;
  Rtl::ErrOutput().WriteLine("lost");
  Sys.WriteError = ENOSPC;
  EXPECT_NO_THROW(Rtl::ErrOutput().HandOver());
  Sys.WriteError = 0;
  Rtl::Output().WriteLine("verdict");
  EXPECT_NO_THROW(Rtl::Output().Flush());
  EXPECT_THROW(Rtl::ErrOutput().Flush(), Rtl::EInOutError);
  // Raised once: the channel works again after it.
  Rtl::ErrOutput().WriteLine("next");
  EXPECT_NO_THROW(Rtl::ErrOutput().Flush());
  EXPECT_EQ(Sys.Written(TStdHandleId::Error), "next\r\n");
  EXPECT_EQ(Sys.Written(TStdHandleId::Output), "verdict\r\n");
}

} // namespace
