// A PRBS and its checker as the text of the tool describes them, bit by
// bit with no shortcuts, for the generator and the lock to be held to.
#ifndef SEQCHK_TESTS_UNIT_PRBS_PRBSMODEL_H
#define SEQCHK_TESTS_UNIT_PRBS_PRBSMODEL_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace PrbsModel {

struct TForm {
  int N, M;
  bool Inverted, LsbFirst;
};

// The output bits o[0 .. Count - 1]: b[t] = b[t-n] ^ b[t-m], the first n
// ones, each inverted where the form says.
inline std::vector<int> Bits(const TForm &F, std::size_t Count) {
  std::vector<int> B(Count + static_cast<std::size_t>(F.N));
  for (std::size_t T = 0; T < B.size(); ++T)
    B[T] = T < static_cast<std::size_t>(F.N)
               ? 1
               : B[T - static_cast<std::size_t>(F.N)] ^
                     B[T - static_cast<std::size_t>(F.M)];
  B.resize(Count);
  for (int &X : B)
    X ^= F.Inverted ? 1 : 0;
  return B;
}

// Bits into bytes, the first bit in bit 0 (or bit 7, most significant
// first); whole bytes only.
inline std::vector<unsigned char> Pack(const std::vector<int> &O,
                                       bool LsbFirst) {
  std::vector<unsigned char> Out(O.size() / 8);
  for (std::size_t J = 0; J < Out.size(); ++J)
    for (int K = 0; K < 8; ++K)
      Out[J] = static_cast<unsigned char>(Out[J] |
                                          O[8 * J + static_cast<std::size_t>(K)]
                                              << (LsbFirst ? K : 7 - K));
  return Out;
}

inline std::vector<int> Unpack(const std::vector<unsigned char> &Bytes,
                               bool LsbFirst) {
  std::vector<int> O;
  for (const unsigned char B : Bytes)
    for (int K = 0; K < 8; ++K)
      O.push_back(B >> (LsbFirst ? K : 7 - K) & 1);
  return O;
}

struct TCounts {
  bool Locked = false;
  std::uint64_t E = 0, F = 0, S = 0, U = 0;
};

// The checker, rule by rule: lock after 64 right predictions in a row
// from a register that is not all zeros; then the sequence on its own,
// windows of 1024 bits, 20 % of errors or more lose one and its errors,
// the last one cut short judged by the same share.
inline TCounts Check(const TForm &F, const std::vector<unsigned char> &Bytes) {
  std::vector<int> X = Unpack(Bytes, F.LsbFirst);
  for (int &Bit : X)
    Bit ^= F.Inverted ? 1 : 0;
  const auto N = static_cast<std::size_t>(F.N);
  const auto M = static_cast<std::size_t>(F.M);
  TCounts C;
  std::vector<int> Reg, Gen; // the latest bit last
  std::size_t Run = 0, HuntBits = 0;
  bool Locked = false, First = true;
  std::vector<std::pair<std::size_t, std::size_t>> Window; // bit, byte
  std::vector<std::size_t> Bytes2;                         // errored bytes
  std::size_t WindowBits = 0;
  const auto Settle = [&] {
    if (Window.size() * 5 >= WindowBits) {
      ++C.S;
      C.U += WindowBits;
      Locked = false;
      Reg.clear();
      Run = HuntBits = 0;
    } else {
      C.E += Window.size();
      for (const auto &[Bit, Byte] : Window)
        if (Bytes2.empty() || Bytes2.back() != Byte)
          Bytes2.push_back(Byte);
    }
    Window.clear();
    WindowBits = 0;
  };
  for (std::size_t T = 0; T < X.size(); ++T) {
    if (!Locked) {
      ++HuntBits;
      if (Reg.size() < N) {
        Reg.push_back(X[T]);
        continue;
      }
      const int P = Reg[Reg.size() - N] ^ Reg[Reg.size() - M];
      bool Zero = true;
      for (std::size_t I = Reg.size() - N; I < Reg.size(); ++I)
        Zero = Zero && Reg[I] == 0;
      Run = P == X[T] && !Zero ? Run + 1 : 0;
      Reg.push_back(X[T]);
      if (Run == 64) {
        Locked = true;
        C.Locked = true;
        C.U += First ? HuntBits - N - 64 : HuntBits;
        First = false;
        Gen = Reg;
      }
      continue;
    }
    const int E = Gen[Gen.size() - N] ^ Gen[Gen.size() - M];
    Gen.push_back(E);
    if (E != X[T])
      Window.push_back({T, T / 8});
    if (++WindowBits == 1024)
      Settle();
  }
  if (Locked && WindowBits > 0)
    Settle();
  if (!Locked && !First)
    C.U += HuntBits;
  C.F = Bytes2.size();
  if (!C.Locked)
    C.U = X.size();
  return C;
}

} // namespace PrbsModel

#endif
