// Whole runs under -numbered -keep over datagrams of one block each: the
// Stream line for what a datagram link does, in the lines and in the JSON
// end event, while the places stay as they were.
#include "ScriptedSystem.h"
#include "WholeRun.h"
#include "masters/Generator.h"
#include "masters/NumberedStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The datagrams, as the blocks of the stream they carry.
std::string Blocks(std::size_t Count, const std::vector<std::uint64_t> &Order) {
  Masters::TNumberedStream S(Count, 7);
  Masters::FillSeeded(S.Master(), S.MasterLength(), 7);
  std::string Input;
  for (const std::uint64_t K : Order) {
    std::string Block(Count, '\0');
    S.Fill(K * Count, reinterpret_cast<unsigned char *>(Block.data()), Count);
    Input += Block;
  }
  return Input;
}

std::vector<std::uint64_t> InOrder(std::uint64_t Blocks) {
  std::vector<std::uint64_t> Order;
  for (std::uint64_t K = 0; K < Blocks; ++K)
    Order.push_back(K);
  return Order;
}

TRun Check(std::size_t Count, const std::vector<std::uint64_t> &Order,
           std::vector<std::string> More = {}) {
  TScriptedSystem Sys;
  Sys.Arrive(0, Blocks(Count, Order));
  std::vector<std::string> Args = {
      "-numbered", "-count=" + std::to_string(Count), "-seed=7", "-keep"};
  Args.insert(Args.end(), More.begin(), More.end());
  return RunSeqchk(Sys, Args);
}

TEST(LedgerRun, TellsLostFromOutOfOrderFromDuplicated) {
  using V = std::vector<std::uint64_t>;
  const auto With = [](V Order, auto &&Change) {
    Change(Order);
    return Order;
  };
  const V Clean = InOrder(100);
  const struct {
    const char *Name;
    std::size_t Count;
    V Order;
    std::string Stream;
  } Cases[] = {
      {"two swapped", 1400, With(Clean, [](V &O) { std::swap(O[10], O[11]); }),
       "Stream: 140000 positions, 140000 received, 0 lost, 1400 out of "
       "order, 0 duplicated"},
      {"one delayed by two", 1400,
       With(Clean,
            [](V &O) {
              O.erase(O.begin() + 20);
              O.insert(O.begin() + 22, 20);
            }),
       "Stream: 140000 positions, 140000 received, 0 lost, 1400 out of "
       "order, 0 duplicated"},
      {"one sent twice", 1400,
       With(Clean, [](V &O) { O.insert(O.begin() + 31, 30); }),
       "Stream: 140000 positions, 140000 received, 0 lost, 0 out of order, "
       "1400 duplicated"},
      {"ten lost", 1400,
       With(Clean, [](V &O) { O.erase(O.begin() + 40, O.begin() + 50); }),
       "Stream: 140000 positions, 126000 received, 14000 lost, 0 out of "
       "order, 0 duplicated"},
      {"a stray from far back that had come", 1400,
       With(Clean, [](V &O) { O.insert(O.begin() + 80, 5); }),
       "Stream: 140000 positions, 140000 received, 0 lost, 0 out of order, "
       "1400 duplicated"},
      {"a stray from far back that had not", 1400,
       With(Clean,
            [](V &O) {
              O.erase(O.begin() + 5);
              O.insert(O.begin() + 80, 5);
            }),
       "Stream: 140000 positions, 140000 received, 0 lost, 1400 out of "
       "order, 0 duplicated"},
      {"the last ones lost: nothing is known past the highest", 1400,
       With(Clean,
            [](V &O) {
              std::swap(O[10], O[11]);
              O.resize(90);
            }),
       "Stream: 126000 positions, 126000 received, 0 lost, 1400 out of "
       "order, 0 duplicated"},
      // Two neighbours this short are cheaper as changed bytes than as a
      // run missing and one extra: they stand for what they were compared
      // with, and nothing came out of order.
      {"two 16-byte blocks swapped", 16,
       With(Clean, [](V &O) { std::swap(O[10], O[11]); }),
       "Stream: 1600 positions, 1600 received, 0 lost, 0 out of order, 0 "
       "duplicated"},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    const TRun R = Check(C.Count, C.Order);
    const std::vector<std::string> Lines = LinesStarting(R.Err, "");
    ASSERT_GE(Lines.size(), 2u) << R.Err;
    EXPECT_EQ(Lines[Lines.size() - 2], C.Stream);
    EXPECT_EQ(Lines.back().rfind("Checked ", 0), 0u);
  }
}

TEST(LedgerRun, AStreamOfKnownSizeCountsWhatNeverCame) {
  // With -size the positions are the stream's: the last blocks lost are
  // lost, and with them a run that is clean but short.
  std::vector<std::uint64_t> Order = InOrder(90);
  const TRun R = Check(1400, Order, {"-size=140000"});
  EXPECT_EQ(R.Err, "Input ended after 126000 characters - 140000 expected\r\n"
                   "Stream: 140000 positions, 126000 received, 14000 lost, 0 "
                   "out of order, 0 duplicated\r\n"
                   "Checked 126000 characters: 0 damaged places, 0 changed (0 "
                   "bits), 0 missing, 0 extra, bit error rate 0.0e+00\r\n");
}

TEST(LedgerRun, CleanRunsAndOtherStreamsSayNothingNew) {
  EXPECT_EQ(Check(1400, InOrder(100)).Err, "");
  TScriptedSystem Sys;
  Sys.Arrive(0, "abcdabcdXbcd");
  EXPECT_EQ(RunSeqchk(Sys, {"-count=4", "-keep"}).Err,
            "Mismatch at 8 character: 1 changed (4 bits)\r\n"
            "Checked 12 characters: 1 damaged place, 1 changed (4 bits), 0 "
            "missing, 0 extra, bit error rate 4.2e-02\r\n");
}

TEST(LedgerRun, TheEndEventHoldsTheStream) {
  std::vector<std::uint64_t> Order = InOrder(20);
  std::swap(Order[3], Order[4]);
  Order.insert(Order.begin() + 10, 9);
  Order.erase(Order.begin() + 15);
  const TRun R = Check(1400, Order, {"-json"});
  EXPECT_NE(R.Out.find("\"stream\":{\"positions\":28000,\"received\":26600,"
                       "\"lost_bytes\":1400,\"out_of_order_bytes\":1400,"
                       "\"duplicated_bytes\":1400}"),
            std::string::npos)
      << R.Out;
  // Without -numbered there are no positions to tell of.
  TScriptedSystem Sys;
  Sys.Arrive(0, "abcdabcdXbcd");
  EXPECT_EQ(RunSeqchk(Sys, {"-count=4", "-keep", "-json"}).Out.find("stream"),
            std::string::npos);
}

} // namespace
