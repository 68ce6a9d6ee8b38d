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

bool FindIntSwitch(std::string_view Name, std::int32_t &Value) {
  std::string Text;
  if (!FindSwitch(Name, Text) || Text.empty())
    return false;
  Rtl::TryStrToInt(Text, Value);
  return true;
}

} // namespace Clutils
