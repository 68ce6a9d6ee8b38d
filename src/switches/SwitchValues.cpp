/*
 * Turns the text of a switch into a typed value, keeping apart a switch that is absent, one that
 * is valid and one that is given but bad. Lookup fetches the text for the Find functions, except
 * FindCount, which goes through FindIntSwitch. FindMasterSource combines two such lookups and
 * reports a clash between them. ParseLineSpec, SplitNamedValues and ParseNumber work on text alone
 * and return nothing when they cannot take all of it.
 */
#include "switches/SwitchValues.h"

#include "platform/Text.h"
#include "switches/Clutils.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace Clutils {

namespace {
// The switch's text, when it is there: empty for no value.
std::optional<std::string> Lookup(std::string_view Name) {
  // Text starts empty and FindSwitch leaves it so when the argument has no "=", so -x and -x= look
  // the same to callers.
  std::string Text;
  if (!FindSwitch(Name, Text))
    return std::nullopt;
  return Text;
}
} // namespace

TSwitch<std::int32_t> FindNumber(std::string_view Name, std::int32_t Least,
                                 std::optional<std::int32_t> Default) {
  TSwitch<std::int32_t> Result;
  const auto Text = Lookup(Name);
  if (!Text)
    return Result;
  Result.Given = true;
  if (Text->empty()) {
    // With no Default, Value stays empty and the switch counts as Bad. Default itself is not held
    // to Least.
    Result.Value = Default;
    return Result;
  }
  std::int32_t Number = 0;
  if (Rtl::TryStrToInt(*Text, Number) && Number >= Least)
    Result.Value = Number;
  return Result;
}

TFault FindCount(std::string_view Name, std::int32_t Least,
                 std::int32_t &Count) {
  if (!FindIntSwitch(Name, Count))
    return TFault::NoValue;
  // Text that is no integer leaves Count as the caller set it, so it earns BadValue only if Count
  // began below Least.
  return Count < Least ? TFault::BadValue : TFault::None;
}

TSwitch<int> FindSeconds(std::string_view Name, std::optional<int> Default) {
  const TSwitch<std::int32_t> Number = FindNumber(Name, 1, Default);
  TSwitch<int> Result;
  Result.Given = Number.Given;
  if (Number.Value)
    Result.Value = static_cast<int>(*Number.Value);
  return Result;
}

TSwitch<std::uint64_t> FindSize(std::string_view Name, std::uint64_t Least) {
  TSwitch<std::uint64_t> Result;
  const auto Text = Lookup(Name);
  if (!Text)
    return Result;
  Result.Given = true;
  std::uint64_t Size = 0;
  if (TryStrToSize(*Text, Size) && Size >= Least)
    Result.Value = Size;
  return Result;
}

TSwitch<std::string> FindText(std::string_view Name) {
  TSwitch<std::string> Result;
  const auto Text = Lookup(Name);
  Result.Given = Text.has_value();
  if (Text && !Text->empty())
    Result.Value = *Text;
  return Result;
}

bool HasSwitch(std::string_view Name) { return Lookup(Name).has_value(); }

bool HasLongSwitch(std::string_view Name) { return FindLongSwitch(Name); }

namespace {
bool ReadBaud(std::string_view Text, std::uint32_t &Baud) {
  // Ten digits are enough for the largest 32-bit value, 4294967295, and cannot overflow the 64-bit
  // sum; the range test after the loop turns away what is too big.
  if (Text.empty() || Text.size() > 10)
    return false;
  std::uint64_t Value = 0;
  for (const char C : Text) {
    if (C < '0' || C > '9')
      return false;
    Value = Value * 10 + static_cast<std::uint64_t>(C - '0');
  }
  if (Value < 1 || Value > UINT32_MAX)
    return false;
  Baud = static_cast<std::uint32_t>(Value);
  return true;
}

bool ReadFrame(std::string_view Text, Rtl::TLineSettings &Line) {
  if (Text.size() != 3 || Text[0] < '5' || Text[0] > '8' ||
      (Text[2] != '1' && Text[2] != '2'))
    return false;
  constexpr std::string_view Codes = "NEOMS"; // in TParity's order
  const std::size_t Parity = Codes.find(static_cast<char>(
      Text[1] >= 'a' && Text[1] <= 'z' ? Text[1] - 'a' + 'A' : Text[1]));
  if (Parity == std::string_view::npos)
    return false;
  // Line is written only once all three characters pass, so a refused field can still be tried as
  // a flow. 7e2 gives 7 data bits, the parity at index 1 and 2 stop bits.
  Line.DataBits = Text[0] - '0';
  Line.Parity = static_cast<Rtl::TParity>(Parity);
  Line.StopBits = Text[2] - '0';
  return true;
}

bool ReadFlow(std::string_view Text, Rtl::TLineSettings &Line) {
  if (Rtl::SameText(Text, "none"))
    Line.Flow = Rtl::TFlow::None;
  else if (Rtl::SameText(Text, "rtscts"))
    Line.Flow = Rtl::TFlow::RtsCts;
  else if (Rtl::SameText(Text, "xonxoff"))
    Line.Flow = Rtl::TFlow::XonXoff;
  else
    return false;
  return true;
}
} // namespace

std::optional<Rtl::TLineSettings> ParseLineSpec(std::string_view Text) {
  Rtl::TLineSettings Line;
  // The parts in their order: BAUD, then FRAME if it is there, then FLOW.
  int Part = 0;
  // Part records how far the order has come, so FRAME may be skipped but nothing goes back.
  // 9600,rtscts moves Part from 1 straight to 3; in 9600,rtscts,8N1 the last field then finds no
  // branch and the whole text fails.
  for (;;) {
    const std::size_t Comma = Text.find(',');
    const std::string_view Field = Text.substr(0, Comma);
    if (Part == 0) {
      if (!ReadBaud(Field, Line.Baud))
        return std::nullopt;
      Part = 1;
    } else if (Part == 1 && ReadFrame(Field, Line)) {
      Part = 2;
    } else if (Part <= 2 && ReadFlow(Field, Line)) {
      Part = 3;
    } else {
      return std::nullopt;
    }
    if (Comma == std::string_view::npos)
      return Line;
    Text.remove_prefix(Comma + 1);
  }
}

TSwitch<Rtl::TLineSettings> FindLine(std::string_view Name) {
  TSwitch<Rtl::TLineSettings> Result;
  const auto Text = Lookup(Name);
  Result.Given = Text.has_value();
  if (Text)
    Result.Value = ParseLineSpec(*Text);
  return Result;
}

TFault FindMasterSource(TMasterSource &Source) {
  const TSwitch<std::int32_t> Seed = FindNumber("seed", 0);
  if (Seed.Bad())
    return TFault::BadValue;
  if (Seed.Given) {
    Source.HasSeed = true;
    // FindNumber was given a least of 0, so the cast cannot wrap a negative number.
    Source.Seed = static_cast<std::uint64_t>(*Seed.Value);
  }
  const TSwitch<std::string> File = FindText("master");
  if (File.Bad())
    return TFault::NoValue;
  if (File.Given) {
    Source.HasFile = true;
    Source.File = *File.Value;
  }
  if (Source.HasSeed && Source.HasFile)
    return TFault::Conflict;
  return TFault::None;
}

std::optional<std::vector<TNamedValue>>
SplitNamedValues(std::string_view Text) {
  if (Text.empty())
    return std::nullopt;
  std::vector<TNamedValue> Items;
  // From may equal the length, so a trailing comma yields one last empty item, which has no colon
  // and fails the list. After the last item From is one past the length, which ends the loop.
  for (std::size_t From = 0; From <= Text.size();) {
    std::size_t To = Text.find(',', From);
    if (To == std::string_view::npos)
      To = Text.size();
    const std::string_view Item = Text.substr(From, To - From);
    const std::size_t Colon = Item.find(':');
    if (Colon == std::string_view::npos)
      return std::nullopt;
    // Both views point into the caller's text, which must outlive Items. a:b:c splits into a and
    // b:c.
    Items.push_back({Item.substr(0, Colon), Item.substr(Colon + 1)});
    From = To + 1;
  }
  return Items;
}

std::optional<double> ParseNumber(std::string_view Text) {
  // from_chars would take "inf", "nan" and a sign.
  if (Text.empty() || !std::isdigit(static_cast<unsigned char>(Text[0])))
    return std::nullopt;
  double Value = 0;
  const auto [End, Error] =
      std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  // End must reach the end of the text, so 5x is refused; 1e999 fails as out of range.
  if (Error != std::errc() || End != Text.data() + Text.size() ||
      !std::isfinite(Value))
    return std::nullopt;
  return Value;
}

bool SameName(std::string_view A, std::string_view B) {
  return std::ranges::equal(A, B, [](char X, char Y) {
    // The casts matter because tolower is undefined for negative char values.
    return std::tolower(static_cast<unsigned char>(X)) ==
           std::tolower(static_cast<unsigned char>(Y));
  });
}

} // namespace Clutils
