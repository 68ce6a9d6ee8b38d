// The PRBS lock against the bit-by-bit model: a stream of any form from
// any bit on, with flips, stuck runs and slipped bits, fed in pieces and
// judged where read or not, all chosen by the fuzzer.
//
// Layout of the fuzzer's bytes: form (1: sequence, polarity, order),
// start bit (2), length (2), piece seed (1), then edits of 4 bytes each
// (kind 1, position 2, value 1).
#include "../tests/unit/prbs/PrbsModel.h"
#include "FuzzInput.h"
#include "masters/Prbs.h"
#include "seqchk/prbs/PrbsLock.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data,
                                      std::size_t Size) {
  TFuzzInput In{Data, Size};
  const std::uint32_t Form = In.Take(1);
  const Masters::TPrbsVariant V{Form % 8, (Form & 0x10) != 0,
                                (Form & 0x20) == 0};
  const PrbsModel::TForm Model{V.Sequence().Length, V.Sequence().Tap,
                               V.Inverted, V.LsbFirst};
  const std::size_t Start = In.Take(2);
  const std::size_t Length = 1 + In.Take(2) % 6000;
  std::mt19937 Pieces(In.Take(1));
  std::vector<int> Bits = PrbsModel::Bits(Model, Start + 8 * Length);
  Bits.erase(Bits.begin(), Bits.begin() + static_cast<long>(Start));
  while (In.Pos + 4 <= Size && Bits.size() > 8) {
    const std::uint32_t Kind = In.Take(1) % 4;
    const std::size_t At = In.Take(2) * 8 % Bits.size();
    const std::uint32_t Value = In.Take(1);
    const std::size_t Run = std::min<std::size_t>(Value * 8, Bits.size() - At);
    if (Kind == 0)
      Bits[At] ^= 1;
    else if (Kind == 1)
      std::fill_n(Bits.begin() + static_cast<long>(At), Run,
                  static_cast<int>(Value & 1));
    else if (Kind == 2)
      Bits.erase(Bits.begin() + static_cast<long>(At));
    else
      for (std::size_t T = At; T < At + Run; ++T)
        Bits[T] ^= static_cast<int>((T * 2654435761u >> 7) & 1);
  }
  Bits.resize(Bits.size() / 8 * 8);
  const std::vector<unsigned char> Bytes = PrbsModel::Pack(Bits, V.LsbFirst);
  const PrbsModel::TCounts Want = PrbsModel::Check(Model, Bytes);

  Masters::TPrbsChoice Choice;
  Choice.Variant = V;
  Choice.Name = V.Sequence().Name;
  const bool Judged = Form & 0x40;
  Seqchk::TPrbsLock Lock(Choice, false);
  for (std::size_t At = 0; At < Bytes.size();) {
    const std::size_t Part =
        std::min<std::size_t>(Bytes.size() - At, 1 + Pieces() % 3000);
    const std::size_t Known =
        Judged ? Masters::PrbsCleanBytes(Bytes.data() + At, Part, V, 0, true)
               : 0;
    Lock.Feed(Bytes.data() + At, Part, Known);
    At += Part;
  }
  Lock.Finish();
  const Seqchk::TPrbsFigures &F = Lock.Figures();
  if (F.Locked != Want.Locked || F.BitErrors != Want.E ||
      F.ErroredBytes != Want.F || F.SyncLosses != Want.S ||
      F.UnlockedBits != Want.U)
    std::abort();
  return 0;
}
