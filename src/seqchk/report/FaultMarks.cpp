#include "seqchk/report/FaultMarks.h"

#include <algorithm>

namespace Seqchk {

namespace {
constexpr unsigned char Cr = 0x0D, Lf = 0x0A, Xon = 0x11, Xoff = 0x13;

bool IsCr(unsigned char S) noexcept { return S == Cr; }
bool IsFlow(unsigned char S) noexcept { return S == Xon || S == Xoff; }

// The input's bytes, with each byte that Drop(input byte, next input byte)
// takes out removed, equal the Expected bytes the place stands for; Dropped
// counts them.
template <class TDrop>
bool InputLessDropped(const TPlaceView &V, TDrop Drop, std::uint64_t &Dropped) {
  if (V.Expected < 0)
    return false;
  const auto E = static_cast<std::uint64_t>(V.Expected);
  std::uint64_t K = 0;
  for (std::uint64_t J = 0; J < V.Length; ++J) {
    // The byte after the place, where it was read, counts as next.
    const int Next = J + 1 < V.Kept ? V.Input[J + 1] : -1;
    if (Drop(V.Input[J], Next)) {
      ++Dropped;
      continue;
    }
    if (K == E || V.Input[J] != V.StreamByte(K))
      return false;
    ++K;
  }
  // A place cut short by the end of the input is judged as far as it goes.
  return V.ToTheEnd ? K <= E : K == E;
}

// The Expected bytes the place stands for, with each byte that Drop takes
// out removed, equal the input's bytes.
template <class TDrop>
bool StreamLessDropped(const TPlaceView &V, TDrop Drop,
                       std::uint64_t &Dropped) {
  if (V.Expected < 0)
    return false;
  // A place cut short by the end of the input is judged as far as its
  // bytes go, against as much of the stream as they take.
  const std::uint64_t E =
      V.ToTheEnd ? 2 * V.Length + 1 : static_cast<std::uint64_t>(V.Expected);
  std::uint64_t J = 0;
  for (std::uint64_t K = 0; K < E && !(V.ToTheEnd && J == V.Length); ++K) {
    const unsigned char S = V.StreamByte(K);
    if (Drop(S)) {
      ++Dropped;
      continue;
    }
    if (J == V.Length || V.Input[J] != S)
      return false;
    ++J;
  }
  return J == V.Length;
}

// No byte missing or extra, and each input byte B fits Fits(B, S) with
// the stream's S; Count(B, S) says which of them the mark names.
template <class TFits, class TCount>
bool EachByte(const TPlace &P, const TPlaceView &V, TFits Fits, TCount Count,
              std::uint64_t &Named) {
  if (P.Missing != 0 || P.Extra != 0 || V.Expected < 0 ||
      static_cast<std::uint64_t>(V.Expected) != V.Length)
    return false;
  for (std::uint64_t J = 0; J < V.Length; ++J) {
    const unsigned char B = V.Input[J], S = V.StreamByte(J);
    if (!Fits(B, S))
      return false;
    Named += Count(B, S);
  }
  return true;
}

bool Changed(unsigned char B, unsigned char S) noexcept { return B != S; }
bool SevenBits(unsigned char B, unsigned char S) noexcept {
  return B == (S & 0x7F);
}
bool ZeroOrSame(unsigned char B, unsigned char S) noexcept {
  return B == S || B == 0x00;
}
bool OneOrSame(unsigned char B, unsigned char S) noexcept {
  return B == S || B == 0xFF;
}
bool Zero(unsigned char B, unsigned char) noexcept { return B == 0x00; }
bool One(unsigned char B, unsigned char) noexcept { return B == 0xFF; }
} // namespace

TPlaceMarks WholeMarks(const TPlace &Place, const TPlaceView &View) {
  TPlaceMarks M;
  M.Bears[CrAddedMark] = InputLessDropped(
      View, [](unsigned char B, int Next) { return B == Cr && Next == Lf; },
      M.Named[CrAddedMark]);
  M.Bears[CrAsLfMark] = EachByte(
      Place, View,
      [](unsigned char B, unsigned char S) {
        return B == S || (B == Lf && S == Cr);
      },
      Changed, M.Named[CrAsLfMark]);
  M.Bears[LfAsCrMark] = EachByte(
      Place, View,
      [](unsigned char B, unsigned char S) {
        return B == S || (B == Cr && S == Lf);
      },
      Changed, M.Named[LfAsCrMark]);
  M.Bears[CrLostMark] = StreamLessDropped(View, IsCr, M.Named[CrLostMark]);
  M.Bears[XonXoffMark] = StreamLessDropped(View, IsFlow, M.Named[XonXoffMark]);
  // Every byte of the place, unchanged ones too, is the stream's with its
  // top bit clear.
  M.Bears[SevenBitsMark] =
      EachByte(Place, View, SevenBits, Changed, M.Named[SevenBitsMark]);
  M.Bears[ZerosMark] =
      EachByte(Place, View, ZeroOrSame, Zero, M.Named[ZerosMark]);
  M.Bears[OnesMark] = EachByte(Place, View, OneOrSame, One, M.Named[OnesMark]);
  return M;
}

bool TStreamedMarks::AnyHolds() const noexcept {
  return FAdded.Holds || FLost.Holds || FFlow.Holds || FSeven.Holds ||
         FZeros.Holds || FOnes.Holds;
}

bool TStreamedMarks::Match(TLess &Rule, unsigned char Byte) const noexcept {
  if (StreamByte(Rule.K) != Byte)
    return false;
  ++Rule.K;
  return true;
}

void TStreamedMarks::CrAdded(unsigned char Byte) {
  // A CR is taken out when the byte after it is an LF, so it waits for
  // that byte.
  TLess &R = FAdded;
  if (R.Pending) {
    R.Pending = false;
    if (Byte == Lf)
      ++R.Dropped;
    else
      R.Holds = Match(R, Cr);
  }
  if (Byte == Cr)
    R.Pending = true;
  else if (R.Holds)
    R.Holds = Match(R, Byte);
}

template <class TDrop>
void TStreamedMarks::StreamLess(TLess &Rule, unsigned char Byte, TDrop Drop) {
  // The stream's bytes that are taken out come before the one that the
  // input byte must be; a stream of nothing else does not fit.
  std::uint64_t Run = 0;
  while (Drop(StreamByte(Rule.K))) {
    ++Rule.K;
    ++Rule.Dropped;
    if (++Run > FPeriod) {
      Rule.Holds = false;
      return;
    }
  }
  Rule.Holds = Match(Rule, Byte);
}

void TStreamedMarks::Bytes(const TPlaceBytes &B) {
  if (!FOpen || B.Start != FStart) {
    *this = TStreamedMarks(FPeriod);
    FOpen = true;
    FStart = FNext = B.Start;
    FStream = B.Stream;
    FPosition = B.Position - (B.Offset - B.Start);
  }
  if (B.Offset != FNext)
    FBroken = true;
  FNext = B.Offset + B.Size;
  if (FBroken || !AnyHolds())
    return;
  // The bytes each against the stream's at its own position, a piece at a
  // time; the marks that take bytes out follow the stream on their own.
  constexpr std::size_t Piece = 4096;
  FExpected.resize(Piece);
  for (std::size_t At = 0; At < B.Size; At += Piece) {
    const std::size_t Part = std::min(Piece, B.Size - At);
    const unsigned char *Input = B.Bytes + At;
    const unsigned char *S = B.Stream->InPlace(B.Position + At, Part);
    if (!S) {
      B.Stream->Fill(B.Position + At, FExpected.data(), Part);
      S = FExpected.data();
    }
    for (std::size_t J = 0; J < Part; ++J) {
      const unsigned char Byte = Input[J];
      if (FAdded.Holds)
        CrAdded(Byte);
      if (FLost.Holds)
        StreamLess(FLost, Byte, IsCr);
      if (FFlow.Holds)
        StreamLess(FFlow, Byte, IsFlow);
      const auto Each = [&](TEach &Rule, auto Fits, auto Count) {
        if (!Rule.Holds)
          return;
        Rule.Holds = Fits(Byte, S[J]);
        Rule.Named += Count(Byte, S[J]);
      };
      Each(FSeven, SevenBits, Changed);
      Each(FZeros, ZeroOrSame, Zero);
      Each(FOnes, OneOrSame, One);
    }
  }
}

TPlaceMarks TStreamedMarks::End(const TPlace &Place, const TPlaceView &View) {
  TPlaceMarks M;
  const bool Told = FOpen && !FBroken && FStart == Place.Offset &&
                    FNext == Place.Offset + View.Length;
  FOpen = false;
  if (!Told || View.Expected < 0)
    return M;
  const auto E = static_cast<std::uint64_t>(View.Expected);

  // The byte after a place that came back in step is the stream's at E.
  TLess &Added = FAdded;
  if (Added.Holds && Added.Pending) {
    if (!View.ToTheEnd && StreamByte(E) == Lf)
      ++Added.Dropped;
    else
      Added.Holds = Match(Added, Cr);
  }
  M.Bears[CrAddedMark] =
      Added.Holds && (View.ToTheEnd ? Added.K <= E : Added.K == E);
  M.Named[CrAddedMark] = Added.Dropped;

  // What the stream has left of the place must all be taken out; a place
  // cut short by the end is judged as far as its bytes go.
  const auto Less = [&](TMark Mark, TLess &Rule, auto Drop) {
    if (View.ToTheEnd) {
      Rule.Holds = Rule.Holds && Rule.K <= 2 * View.Length + 1;
    } else {
      Rule.Holds = Rule.Holds && Rule.K <= E;
      while (Rule.Holds && Rule.K < E && Drop(StreamByte(Rule.K))) {
        ++Rule.K;
        ++Rule.Dropped;
      }
      Rule.Holds = Rule.Holds && Rule.K == E;
    }
    M.Bears[Mark] = Rule.Holds;
    M.Named[Mark] = Rule.Dropped;
  };
  Less(CrLostMark, FLost, IsCr);
  Less(XonXoffMark, FFlow, IsFlow);

  const bool InPlace =
      Place.Missing == 0 && Place.Extra == 0 && E == View.Length;
  const auto Each = [&](TMark Mark, const TEach &Rule) {
    M.Bears[Mark] = InPlace && Rule.Holds;
    M.Named[Mark] = Rule.Named;
  };
  Each(SevenBitsMark, FSeven);
  Each(ZerosMark, FZeros);
  Each(OnesMark, FOnes);
  return M;
}

} // namespace Seqchk
