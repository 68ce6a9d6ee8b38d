/*
 * Looks switches up by walking the argument list afresh on every call, so nothing is cached
 * between lookups. FindIntSwitch rests on FindSwitch and turns the text it finds into an integer,
 * while FindLongSwitch tells only presence. TryStrToSize does not touch the command line: it reads
 * a size from text its caller supplies.
 */
#include "switches/Clutils.h"

#include "platform/Arguments.h"
#include "platform/Text.h"

namespace Clutils {

bool FindSwitch(std::string_view Name, std::string &Value) {
  for (std::size_t I = 1; I <= Rtl::ParamCount(); ++I) {
    const std::string Argument = Rtl::ParamStr(I);
    if (Argument.empty() || (Argument[0] != '-' && Argument[0] != '/'))
      continue;
    const std::string_view Rest = std::string_view(Argument).substr(1);
    if (!Rtl::SameText(Rest.substr(0, Name.size()), Name))
      continue;
    // The first match decides, whether or not it carries a value.
    if (const std::size_t Equals = Rest.find('=');
        Equals != std::string_view::npos)
      Value = std::string(Rest.substr(Equals + 1));
    return true;
  }
  return false;
}

bool FindLongSwitch(std::string_view Name) {
  for (std::size_t I = 1; I <= Rtl::ParamCount(); ++I) {
    const std::string Argument = Rtl::ParamStr(I);
    if (Argument.empty() || (Argument[0] != '-' && Argument[0] != '/'))
      continue;
    std::string_view Rest = std::string_view(Argument).substr(1);
    // The second dash goes only after a first dash, so --help matches help but /-help does not.
    if (Argument[0] == '-' && !Rest.empty() && Rest[0] == '-')
      Rest.remove_prefix(1);
    if (Rtl::SameText(Rest.substr(0, Name.size()), Name))
      return true;
  }
  return false;
}

bool FindIntSwitch(std::string_view Name, std::int32_t &Value) {
  std::string Text;
  if (!FindSwitch(Name, Text) || Text.empty())
    return false;
  Rtl::TryStrToInt(Text, Value);
  return true;
}

bool TryStrToSize(std::string_view Text, std::uint64_t &Value) {
  constexpr std::uint64_t Max = 0x7FFFFFFFFFFFFFFFu;
  std::size_t I = 0;
  std::uint64_t Number = 0;
  for (; I < Text.size() && Text[I] >= '0' && Text[I] <= '9'; ++I) {
    const auto Digit = static_cast<std::uint64_t>(Text[I] - '0');
    // Tests before multiplying, so Number never passes Max: after 922337203685477580 a digit 7
    // gives exactly Max, and an 8 is refused.
    if (Number > (Max - Digit) / 10)
      return false;
    Number = Number * 10 + Digit;
  }
  if (I == 0)
    return false;

  struct TSuffix {
    const char *Text;
    std::uint64_t Base;
    int Power;
  };
  static constexpr TSuffix Suffixes[] = {
      {"", 1, 0},       {"K", 1024, 1},   {"M", 1024, 2},   {"G", 1024, 3},
      {"T", 1024, 4},   {"KiB", 1024, 1}, {"MiB", 1024, 2}, {"GiB", 1024, 3},
      {"TiB", 1024, 4}, {"KB", 1000, 1},  {"MB", 1000, 2},  {"GB", 1000, 3},
      {"TB", 1000, 4}};
  const std::string_view Rest = Text.substr(I);
  for (const TSuffix &Suffix : Suffixes) {
    // The whole rest must equal a suffix, so the empty one stands for plain bytes and 2KX fails.
    if (!Rtl::SameText(Rest, Suffix.Text))
      continue;
    // 2M is multiplied by 1024 twice, giving 2097152; the bound is checked before each step.
    for (int P = 0; P < Suffix.Power; ++P) {
      if (Number > Max / Suffix.Base)
        return false;
      Number *= Suffix.Base;
    }
    Value = Number;
    return true;
  }
  return false;
}

} // namespace Clutils
