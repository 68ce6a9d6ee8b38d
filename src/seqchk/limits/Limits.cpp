/*
 * Turns the text of -limit into pairs of a table row and a value, and judges a run's figures
 * against them. ParseLimits finds the row by name and reads the value as the row's kind asks;
 * FitRun and FitLine then check that the run can supply the figures. JudgeLimits and FirstBroken
 * both go through Judge, which calls the row's Figure and compares in Met. FitLine has to come
 * before any judging, because a percentage has no whole value until then. Limits point into the
 * static table, and judgements point into the caller's vector of limits, which must stay in place
 * while they are used.
 */
#include "seqchk/limits/Limits.h"

#include "platform/Text.h"
#include "switches/Clutils.h"
#include "switches/SwitchValues.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>

namespace Seqchk {

namespace {
TLimitValue Whole(std::uint64_t Value) {
  return {.Whole = Value, .Text = std::to_string(Value)};
}

// Under -confidence the bound is judged, else the rate the summary shows
// (a PRBS's: its errors over the bits judged while locked).
TLimitValue BerFigure(const TLimitFigures &F) {
  if (F.BerBound)
    return {.Number = *F.BerBound, .Form = TFigureForm::Bound};
  // With no bits judged the rate is 0. Dividing 0 by 0 would give NaN, which fails every
  // comparison and so would break the limit.
  if (F.Prbs)
    return {.Number = F.Prbs->Judged == 0
                          ? 0
                          : static_cast<double>(F.Prbs->BitErrors) /
                                static_cast<double>(F.Prbs->Judged),
            .Form = TFigureForm::Rate};
  // Bits are set against eight per byte: 3 wrong bits in 1000 bytes give 3 / 8000 = 3.75e-4. An
  // empty run counts as 0.
  const double Rate = F.Total == 0 ? 0
                                   : static_cast<double>(F.Sums.Bits) /
                                         (8.0 * static_cast<double>(F.Total));
  return {.Number = Rate, .Form = TFigureForm::Rate};
}

std::uint64_t Seconds(const TLimitFigures &F,
                      std::uint64_t TSecondsCounts::*Field) {
  // A run that kept no seconds yields 0, which meets any upper limit; NeedsSeconds tells whether a
  // limit relies on them.
  return F.Seconds ? (*F.Seconds).*Field : 0;
}

// A latency as the Round trip line writes it; a run with no samples has
// no figure, and meets no limit on it.
TLimitValue LatencyFigure(const TLimitFigures &F,
                          std::uint64_t TLatencyFigures::*Field) {
  if (!F.Latency || F.Latency->Samples == 0)
    return {.None = true, .Form = TFigureForm::Time};
  // Met compares the whole nanoseconds; Number holds the same time in seconds, so 1500000 gives
  // 0.0015.
  const std::uint64_t Nanoseconds = (*F.Latency).*Field;
  return {.Whole = Nanoseconds,
          .Number = static_cast<double>(Nanoseconds) / 1e9,
          .Form = TFigureForm::Time};
}

TLimitValue Ledger(const TLimitFigures &F,
                   std::uint64_t TStreamFigures::*Field) {
  // Without a ledger the figure is 0 and would pass unnoticed, so FitRun turns such limits down
  // for a run that is not numbered.
  return Whole(F.Stream ? (*F.Stream).*Field : 0);
}

// Flags left out keep their defaults: an upper bound, not watched, and usable for a PRBS.
// ParseLimits takes the first row whose name matches, so names must differ by more than case.
constexpr TLimitRow Rows[] = {
    {.Name = "ber", .Kind = TValueKind::Number, .Figure = BerFigure},
    {.Name = "places",
     .Kind = TValueKind::Count,
     .Watched = true,
     .Prbs = false,
     .Figure = [](const TLimitFigures &F) { return Whole(F.Places); }},
    {.Name = "changed",
     .Kind = TValueKind::Count,
     .Watched = true,
     .Prbs = false,
     .Figure = [](const TLimitFigures &F) { return Whole(F.Sums.Changed); }},
    {.Name = "missing",
     .Kind = TValueKind::Count,
     .Watched = true,
     .Prbs = false,
     .Figure = [](const TLimitFigures &F) { return Whole(F.Sums.Missing); }},
    {.Name = "extra",
     .Kind = TValueKind::Count,
     .Watched = true,
     .Prbs = false,
     .Figure = [](const TLimitFigures &F) { return Whole(F.Sums.Extra); }},
    {.Name = "es",
     .Kind = TValueKind::Count,
     .Watched = true,
     .Seconds = true,
     .Figure =
         [](const TLimitFigures &F) {
           return Whole(Seconds(F, &TSecondsCounts::Errored));
         }},
    {.Name = "ses",
     .Kind = TValueKind::Count,
     .Watched = true,
     .Seconds = true,
     .Figure =
         [](const TLimitFigures &F) {
           return Whole(Seconds(F, &TSecondsCounts::Severely));
         }},
    {.Name = "uas",
     .Kind = TValueKind::Count,
     .Watched = true,
     .Seconds = true,
     .Figure =
         [](const TLimitFigures &F) {
           return Whole(Seconds(F, &TSecondsCounts::Unavailable));
         }},
    {.Name = "lineerrors",
     .Kind = TValueKind::Count,
     .Line = true,
     .Figure = [](const TLimitFigures &F) { return Whole(F.LineErrors); }},
    {.Name = "minrate",
     .Kind = TValueKind::Rate,
     .Lower = true,
     .Figure = [](const TLimitFigures &F) { return Whole(F.Rate); }},
    {.Name = "p50",
     .Kind = TValueKind::Time,
     .Latency = true,
     .Figure =
         [](const TLimitFigures &F) {
           return LatencyFigure(F, &TLatencyFigures::P50);
         }},
    {.Name = "p90",
     .Kind = TValueKind::Time,
     .Latency = true,
     .Figure =
         [](const TLimitFigures &F) {
           return LatencyFigure(F, &TLatencyFigures::P90);
         }},
    {.Name = "p99",
     .Kind = TValueKind::Time,
     .Latency = true,
     .Figure =
         [](const TLimitFigures &F) {
           return LatencyFigure(F, &TLatencyFigures::P99);
         }},
    {.Name = "p999",
     .Kind = TValueKind::Time,
     .Latency = true,
     .Figure =
         [](const TLimitFigures &F) {
           return LatencyFigure(F, &TLatencyFigures::P999);
         }},
    {.Name = "max",
     .Kind = TValueKind::Time,
     .Latency = true,
     .Figure =
         [](const TLimitFigures &F) {
           return LatencyFigure(F, &TLatencyFigures::Max);
         }},
    {.Name = "lost",
     .Kind = TValueKind::Count,
     .Ledger = true,
     .Prbs = false,
     .Figure =
         [](const TLimitFigures &F) {
           return Ledger(F, &TStreamFigures::Lost);
         }},
    {.Name = "outoforder",
     .Kind = TValueKind::Count,
     .Ledger = true,
     .Prbs = false,
     .Figure =
         [](const TLimitFigures &F) {
           return Ledger(F, &TStreamFigures::OutOfOrder);
         }},
    {.Name = "duplicated",
     .Kind = TValueKind::Count,
     .Ledger = true,
     .Prbs = false,
     .Figure = [](const TLimitFigures &F) {
       return Ledger(F, &TStreamFigures::Duplicated);
     }}};

// The units of a time limit; us and ms before s, which ends them too.
struct TTimeUnit {
  std::string_view Suffix;
  double Nanoseconds;
};
constexpr TTimeUnit TimeUnits[] = {{"us", 1e3}, {"ms", 1e6}, {"s", 1e9}};
// Longer than any run: a time past it is a typing error.
constexpr double LongestTime = 1e18;

std::optional<TLimitValue> ParseValue(TValueKind Kind, std::string_view Text) {
  switch (Kind) {
  case TValueKind::Count: {
    std::int32_t Count = 0;
    // The sign is tested before the cast, since -1 would turn into the largest 64-bit number, a
    // limit no count could pass.
    if (!Rtl::TryStrToInt(Text, Count) || Count < 0)
      return std::nullopt;
    return Whole(static_cast<std::uint64_t>(Count));
  }
  case TValueKind::Number: {
    const std::optional<double> Number = Clutils::ParseNumber(Text);
    if (!Number)
      return std::nullopt;
    return TLimitValue{.Number = *Number, .Text = std::string(Text)};
  }
  case TValueKind::Rate: {
    // For 95% only Number is set, to 95; Whole and Text wait for FitLine, which knows the line's
    // speed.
    if (Text.ends_with('%')) {
      const std::optional<double> Share =
          Clutils::ParseNumber(Text.substr(0, Text.size() - 1));
      if (!Share || *Share > 100)
        return std::nullopt;
      return TLimitValue{.Number = *Share, .Percent = true, .Text = {}};
    }
    std::uint64_t Rate = 0;
    if (!Clutils::TryStrToSize(Text, Rate))
      return std::nullopt;
    return Whole(Rate);
  }
  case TValueKind::Time:
    for (const TTimeUnit &Unit : TimeUnits) {
      // The size test comes first so that the subtraction cannot wrap, and it leaves at least one
      // character for the number. Trying "s" first would cut 250us to 250u.
      if (Text.size() <= Unit.Suffix.size() ||
          !Clutils::SameName(Text.substr(Text.size() - Unit.Suffix.size()),
                             Unit.Suffix))
        continue;
      const std::optional<double> Number = Clutils::ParseNumber(
          Text.substr(0, Text.size() - Unit.Suffix.size()));
      // The ceiling of 1e18 also keeps the cast below within 64 bits, which end near 1.8e19.
      if (!Number || *Number * Unit.Nanoseconds > LongestTime)
        return std::nullopt;
      // 250us becomes 250000 ns and 0.00025 s. Seconds are taken from the rounded value, so both
      // fields tell the same time.
      const double Nanoseconds = std::round(*Number * Unit.Nanoseconds);
      return TLimitValue{.Whole = static_cast<std::uint64_t>(Nanoseconds),
                         .Number = Nanoseconds / 1e9,
                         .Text = std::string(Text)};
    }
    // A time with no unit ends here and is refused; no unit is assumed.
    return std::nullopt;
  }
  return std::nullopt;
}

bool Met(const TLimit &Limit, const TLimitValue &Figure) {
  // Must come first: the missing figure's Whole is 0, which would otherwise meet any upper limit
  // on a latency.
  if (Figure.None)
    return false;
  // Only this kind is compared as floating point; counts, rates and times use Whole, which is
  // exact. Equality meets the limit either way, so places:5 holds at 5 and breaks at 6.
  if (Limit.Row->Kind == TValueKind::Number)
    return Limit.Row->Lower ? Figure.Number >= Limit.Value.Number
                            : Figure.Number <= Limit.Value.Number;
  return Limit.Row->Lower ? Figure.Whole >= Limit.Value.Whole
                          : Figure.Whole <= Limit.Value.Whole;
}

TJudged Judge(const TLimit &Limit, const TLimitFigures &Figures) {
  TLimitValue Figure = Limit.Row->Figure(Figures);
  // Worked out before the return, whose initialisers run in order and move Figure away before Met
  // is set.
  const bool IsMet = Met(Limit, Figure);
  return {.Limit = &Limit, .Figure = std::move(Figure), .Met = IsMet};
}
} // namespace

// All or nothing: one bad item discards the limits already read.
std::optional<std::vector<TLimit>> ParseLimits(std::string_view Text) {
  std::vector<TLimit> Limits;
  const auto Items = Clutils::SplitNamedValues(Text);
  if (!Items)
    return std::nullopt;
  for (const Clutils::TNamedValue &Item : *Items) {
    const auto Row = std::ranges::find_if(Rows, [&](const TLimitRow &R) {
      return Clutils::SameName(R.Name, Item.Name);
    });
    // Repeats are found by comparing row pointers, so the same name in another case is still a
    // repeat. The end test comes first, as an unknown name has no row to compare.
    if (Row == std::end(Rows) ||
        std::ranges::any_of(Limits,
                            [&](const TLimit &L) { return L.Row == Row; }))
      return std::nullopt;
    std::optional<TLimitValue> Value = ParseValue(Row->Kind, Item.Value);
    if (!Value)
      return std::nullopt;
    Limits.push_back({.Row = Row, .Value = std::move(*Value)});
  }
  return Limits;
}

std::vector<TJudged> JudgeLimits(const std::vector<TLimit> &Limits,
                                 const TLimitFigures &Figures) {
  std::vector<TJudged> All;
  for (const TLimit &Limit : Limits)
    All.push_back(Judge(Limit, Figures));
  return All;
}

// Goes by the user's order, not the table's, and works out figures for watched rows only. Those
// are all counts with an upper bound; ber and minrate, which can recover as more bytes arrive, are
// left to JudgeLimits.
std::optional<TJudged> FirstBroken(const std::vector<TLimit> &Limits,
                                   const TLimitFigures &Figures) {
  for (const TLimit &Limit : Limits)
    if (Limit.Row->Watched)
      if (TJudged Judged = Judge(Limit, Figures); !Judged.Met)
        return Judged;
  return std::nullopt;
}

bool NeedsSeconds(const std::vector<TLimit> &Limits) {
  return std::ranges::any_of(Limits,
                             [](const TLimit &L) { return L.Row->Seconds; });
}

// Changes the limits in place. When it returns false, percentages earlier in the list may already
// have been filled in.
bool FitLine(std::vector<TLimit> &Limits, std::uint32_t Baud, int FrameBits,
             bool Counted) {
  for (TLimit &Limit : Limits) {
    if (Limit.Row->Line && !Counted)
      return false;
    if (!Limit.Value.Percent)
      continue;
    // Only a percentage needs the speed; a minrate in bytes passes with Baud 0. The test also
    // keeps the division below from a zero FrameBits.
    if (Baud == 0 || FrameBits <= 0)
      return false;
    // What the line carries, as the default rate of -send reckons it.
    const double Rate =
        std::floor(static_cast<double>(Baud) * Limit.Value.Number /
                   (100.0 * static_cast<double>(FrameBits)));
    // 95 % of 115200 baud at 10 bits a character is 115200 * 95 / 1000 = 10944 bytes a second.
    // Percent and Number stay as they were, so another call works from the same share.
    Limit.Value.Whole = static_cast<std::uint64_t>(Rate);
    Limit.Value.Text = std::to_string(Limit.Value.Whole);
  }
  return true;
}

bool FitRun(const std::vector<TLimit> &Limits, const TLimitRun &Run) {
  // Without these tests a p99 limit would fail every run that lacks -latency, as its figure is
  // missing, and a lost limit would pass every run that lacks -numbered, as its figure is 0. No
  // limits at all fit any run.
  return std::ranges::all_of(Limits, [&](const TLimit &L) {
    return (!L.Row->Latency || Run.Latency) &&
           (!L.Row->Ledger || Run.Numbered) && (L.Row->Prbs || !Run.Prbs);
  });
}

} // namespace Seqchk
