#include "switches/SwitchValues.h"

#include "platform/Text.h"
#include "switches/Clutils.h"

namespace Clutils {

namespace {
// The switch's text, when it is there: empty for no value.
std::optional<std::string> Lookup(std::string_view Name) {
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
    Result.Value = Default;
    return Result;
  }
  std::int32_t Number = 0;
  if (Rtl::TryStrToInt(*Text, Number) && Number >= Least)
    Result.Value = Number;
  return Result;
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

TMasterComplaint FindMasterSource(TMasterSource &Source) {
  const TSwitch<std::int32_t> Seed = FindNumber("seed", 0);
  if (Seed.Bad())
    return TMasterComplaint::BadSeed;
  if (Seed.Given) {
    Source.HasSeed = true;
    Source.Seed = static_cast<std::uint64_t>(*Seed.Value);
  }
  const TSwitch<std::string> File = FindText("master");
  if (File.Bad())
    return TMasterComplaint::NoFileName;
  if (File.Given) {
    Source.HasFile = true;
    Source.File = *File.Value;
  }
  if (Source.HasSeed && Source.HasFile)
    return TMasterComplaint::SeedAndMaster;
  return TMasterComplaint::None;
}

} // namespace Clutils
