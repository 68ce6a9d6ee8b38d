#include "sending/Inject.h"

#include "switches/SwitchValues.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>

namespace Sending {

namespace {
constexpr std::uint64_t Never = UINT64_MAX;
// The most a rate may be: denser damage is no longer told apart.
constexpr double MostRate = 0.01;

std::uint64_t SaturatingAdd(std::uint64_t A, std::uint64_t B) noexcept {
  return B > Never - A ? Never : A + B;
}

// SplitMix64's output function.
std::uint64_t Mix(std::uint64_t Z) noexcept {
  Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBULL;
  return Z ^ (Z >> 31);
}

constexpr std::uint64_t Golden = 0x9E3779B97F4A7C15ULL;

std::optional<double> ParseRate(std::string_view Text) {
  const std::optional<double> Value = Clutils::ParseNumber(Text);
  if (!Value || !(*Value <= MostRate))
    return std::nullopt;
  return Value;
}
} // namespace

std::optional<TFaultRates> ParseFaults(std::string_view Text) {
  static constexpr std::array<std::string_view, 3> Names = {"flip", "drop",
                                                            "extra"};
  TFaultRates Rates;
  double *const Fields[] = {&Rates.Flip, &Rates.Drop, &Rates.Extra};
  std::array<bool, 3> Seen{};
  const auto Items = Clutils::SplitNamedValues(Text);
  if (!Items)
    return std::nullopt;
  for (const Clutils::TNamedValue &Item : *Items) {
    const auto Name = std::ranges::find_if(Names, [&](std::string_view N) {
      return Clutils::SameName(N, Item.Name);
    });
    if (Name == Names.end())
      return std::nullopt;
    const auto K = static_cast<std::size_t>(Name - Names.begin());
    const std::optional<double> Rate = ParseRate(Item.Value);
    if (Seen[K] || !Rate)
      return std::nullopt;
    Seen[K] = true;
    *Fields[K] = *Rate;
  }
  return Rates;
}

std::uint64_t TInjector::TDraw::Next() {
  State += Golden;
  return Mix(State);
}

std::uint64_t TInjector::TDraw::Gap() {
  if (LogStay == 0)
    return Never;
  // The trials before the first success, by inversion: U in (0, 1].
  const double U = static_cast<double>((Next() >> 11) + 1) * 0x1.0p-53;
  const double Trials = std::log(U) / LogStay;
  return Trials >= 0x1.0p62 ? Never : static_cast<std::uint64_t>(Trials);
}

TInjector::TInjector(const TFaultRates &Rates, std::uint64_t Seed,
                     std::uint64_t Spared) {
  // Each generator from the seed and every rate, so that other rates
  // damage other places.
  std::uint64_t Key = Mix(Seed + Golden);
  for (const double Rate : {Rates.Flip, Rates.Drop, Rates.Extra})
    Key = Mix(Key ^ std::bit_cast<std::uint64_t>(Rate));
  TDraw *const Draws[] = {&FFlip, &FDrop, &FExtra, &FBytes};
  const double Probability[] = {Rates.Flip, Rates.Drop, Rates.Extra, 0};
  for (std::size_t K = 0; K < 4; ++K) {
    Draws[K]->State = Mix(Key ^ ((K + 1) * Golden));
    Draws[K]->LogStay = Probability[K] > 0 ? std::log1p(-Probability[K]) : 0;
  }
  FNextFlip = SaturatingAdd(Spared * 8, FFlip.Gap());
  FNextDrop = SaturatingAdd(Spared, FDrop.Gap());
  FNextExtra = SaturatingAdd(Spared, FExtra.Gap());
}

void TInjector::Count(TInjected &Counts, TKind Kind) noexcept {
  switch (Kind) {
  case TKind::Flip:
    ++Counts.Flips;
    break;
  case TKind::Drop:
    ++Counts.Dropped;
    break;
  case TKind::Extra:
    ++Counts.Extra;
    break;
  }
}

void TInjector::Produce(const TSource &Stream, std::size_t Want) {
  while (FOut.size() < Want) {
    // About as many bytes of the stream as are still wanted: a drop makes
    // for one more round, an extra byte waits for the next write.
    const std::size_t Size = std::min(WriteSize, Want - FOut.size());
    const unsigned char *In = Stream(FStream, Size);
    const std::uint64_t End = FStream + Size;
    for (std::uint64_t P = FStream; P < End; ++P) {
      const std::uint64_t Next =
          std::min({FNextFlip / 8, FNextDrop, FNextExtra, End});
      FOut.insert(FOut.end(), In + (P - FStream), In + (Next - FStream));
      if ((P = Next) == End)
        break;
      unsigned char Byte = In[P - FStream];
      unsigned Flips = 0;
      for (; FNextFlip / 8 == P; ++Flips) {
        Byte = static_cast<unsigned char>(Byte ^ (1U << (FNextFlip % 8)));
        FNextFlip = SaturatingAdd(FNextFlip, SaturatingAdd(FFlip.Gap(), 1));
      }
      const std::uint64_t At = FOutFrom + FOut.size();
      if (FNextDrop == P) {
        // A byte left out takes its flips with it.
        FPending.push_back({At, TKind::Drop});
        FNextDrop = SaturatingAdd(P, SaturatingAdd(FDrop.Gap(), 1));
      } else {
        for (unsigned K = 0; K < Flips; ++K)
          FPending.push_back({At, TKind::Flip});
        FOut.push_back(Byte);
      }
      if (FNextExtra == P) {
        FPending.push_back({FOutFrom + FOut.size(), TKind::Extra});
        FOut.push_back(static_cast<unsigned char>(FBytes.Next() >> 56));
        FNextExtra = SaturatingAdd(P, SaturatingAdd(FExtra.Gap(), 1));
      }
    }
    FStream = End;
  }
}

const unsigned char *TInjector::Bytes(const TSource &Stream, std::uint64_t Sent,
                                      std::size_t Part) {
  if (Sent < FOutFrom) {
    // A write cut short of bytes handed over whole: they held no fault,
    // so the stream is as far behind as the output.
    FStream -= FOutFrom - Sent;
    FOutFrom = Sent;
  }
  // What was written before Sent is out for good, and its faults with it.
  const auto Gone = static_cast<std::size_t>(
      std::min<std::uint64_t>(Sent - FOutFrom, FOut.size()));
  FOut.erase(FOut.begin(), FOut.begin() + static_cast<std::ptrdiff_t>(Gone));
  FOutFrom += Gone;
  while (!FPending.empty() && FPending.front().At < FOutFrom) {
    Count(FDone, FPending.front().Kind);
    FPending.pop_front();
  }
  // Bytes with no fault in them go out as the stream has them.
  if (FOut.empty() &&
      std::min({FNextFlip / 8, FNextDrop, FNextExtra}) >= FStream + Part) {
    const unsigned char *Bytes = Stream(FStream, Part);
    FStream += Part;
    FOutFrom += Part;
    return Bytes;
  }
  Produce(Stream, Part);
  return FOut.data();
}

TInjected TInjector::Injected(std::uint64_t Written) const noexcept {
  TInjected Counts = FDone;
  for (const TFault &Fault : FPending)
    if (Fault.At < Written)
      Count(Counts, Fault.Kind);
  return Counts;
}

} // namespace Sending
