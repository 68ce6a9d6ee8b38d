// Differential: the switch lookup, the integer syntax and -line's SPEC
// against a second, independent reading of their rules. Input: lines, the first
// a switch name, the rest the arguments.
#include "platform/Arguments.h"
#include "platform/Text.h"
#include "switches/Clutils.h"
#include "switches/SwitchValues.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void Disagree(const char *What) {
  std::fprintf(stderr, "disagreement: %s\n", What);
  std::abort();
}

bool IsDigit(char C, int Base) {
  if (C >= '0' && C <= '9')
    return true;
  return Base == 16 && ((C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F'));
}

// The integer syntax, read with string comparisons instead of arithmetic.
std::optional<std::int32_t> ReferenceInt(std::string_view Text) {
  // Only leading spaces are skipped; a tab or a trailing space reaches the digit check below and
  // makes the text invalid.
  const std::size_t First = Text.find_first_not_of(' ');
  if (First == std::string_view::npos)
    return std::nullopt;
  Text.remove_prefix(First);
  bool Negative = false;
  // At most one sign is taken, so in "+-5" the minus is left over and fails as a digit.
  if (!Text.empty() && (Text[0] == '+' || Text[0] == '-')) {
    Negative = Text[0] == '-';
    Text.remove_prefix(1);
  }
  int Base = 10;
  // A prefix with nothing after it, such as "0x" or "$", leaves Text empty and is refused below.
  if (Text.starts_with("0x") || Text.starts_with("0X")) {
    Base = 16;
    Text.remove_prefix(2);
  } else if (Text.starts_with("$") || Text.starts_with("x") ||
             Text.starts_with("X")) {
    Base = 16;
    Text.remove_prefix(1);
  }
  if (Text.empty())
    return std::nullopt;
  for (char C : Text)
    if (!IsDigit(C, Base))
      return std::nullopt;
  // Leading zeros go first, because the range checks below count digits: "000" becomes "0", and
  // "0x000000001" has one digit, not nine.
  const std::size_t NonZero = Text.find_first_not_of('0');
  const std::string Digits(NonZero == std::string_view::npos
                               ? std::string_view("0")
                               : Text.substr(NonZero));
  if (Base == 10) {
    const std::string Limit = Negative ? "2147483648" : "2147483647";
    // Between digit strings of equal length, string order is numeric order. "2147483648" is thus
    // refused without a sign but accepted after a minus, and it is negated as a long long, where
    // it fits.
    if (Digits.size() > Limit.size() ||
        (Digits.size() == Limit.size() && Digits > Limit))
      return std::nullopt;
    const long long Value = std::stoll(Digits);
    return static_cast<std::int32_t>(Negative ? -Value : Value);
  }
  // Eight hexadecimal digits fill 32 bits, and the bits are then taken as signed: "$FFFFFFFF" is
  // -1, and "-$FFFFFFFF" wraps round to 1.
  if (Digits.size() > 8)
    return std::nullopt;
  std::uint32_t Bits =
      static_cast<std::uint32_t>(std::stoul(Digits, nullptr, 16));
  if (Negative)
    Bits = 0u - Bits;
  return static_cast<std::int32_t>(Bits);
}

// -line's SPEC as one regular expression, the baud rate checked apart.
std::optional<Rtl::TLineSettings> ReferenceLine(const std::string &Text) {
  // Group 1 is the baud rate, 3 the data bits, 4 the parity, 5 the stop bits and 7 the flow
  // control. Ten digits at most keep stoull from overflowing; 9999999999 still matches and is
  // refused by the range check.
  static const std::regex Spec("([0-9]{1,10})(,([5-8])([neoms])([12]))?"
                               "(,(none|rtscts|xonxoff))?",
                               std::regex::icase);
  std::smatch M;
  if (!std::regex_match(Text, M, Spec))
    return std::nullopt;
  const unsigned long long Baud = std::stoull(M[1].str());
  if (Baud < 1 || Baud > 4294967295ull)
    return std::nullopt;
  Rtl::TLineSettings Line;
  Line.Baud = static_cast<std::uint32_t>(Baud);
  // A part left out of the text keeps the value that a fresh TLineSettings has.
  if (M[2].matched) {
    Line.DataBits = M[3].str()[0] - '0';
    const std::string Parities = "neoms";
    // The letter's index becomes the enumerator, so the string must follow the order of TParity:
    // "E" is lowered to "e" and gives 1.
    Line.Parity = static_cast<Rtl::TParity>(
        Parities.find(static_cast<char>(M[4].str()[0] | 0x20)));
    Line.StopBits = M[5].str()[0] - '0';
  }
  if (M[6].matched) {
    const char First = static_cast<char>(M[7].str()[0] | 0x20);
    Line.Flow = First == 'r'   ? Rtl::TFlow::RtsCts
                : First == 'x' ? Rtl::TFlow::XonXoff
                               : Rtl::TFlow::None;
  }
  return Line;
}

char Lower(char C) { return C >= 'A' && C <= 'Z' ? char(C - 'A' + 'a') : C; }

// The first argument that starts with the name wins, so "-counter=5" answers to "count", and an
// empty name matches any argument that starts with "-" or "/". Without an equals sign the switch
// is found but Value stays as it was.
bool ReferenceFind(const std::vector<std::string> &Args,
                   const std::string &Name, std::string &Value) {
  for (const std::string &A : Args) {
    if (A.empty() || (A[0] != '-' && A[0] != '/'))
      continue;
    const std::string Candidate = A.substr(1, Name.size());
    bool Same = Candidate.size() == Name.size();
    for (std::size_t I = 0; Same && I < Name.size(); ++I)
      Same = Lower(Candidate[I]) == Lower(Name[I]);
    if (!Same)
      continue;
    const std::size_t Equals = A.find('=', 1);
    if (Equals != std::string::npos)
      Value = A.substr(Equals + 1);
    return true;
  }
  return false;
}

void Check(const std::vector<std::string> &Args, const std::string &Name) {
  // Both values start out as the same marker, so a lookup that changes the value when it should
  // leave it alone shows up in the comparison.
  std::string Real = "\x01primed", Expected = Real;
  if (Clutils::FindSwitch(Name, Real) != ReferenceFind(Args, Name, Expected))
    Disagree("FindSwitch result");
  if (Real != Expected)
    Disagree("FindSwitch value");

  std::string Text;
  // The result tells only that a value was given, not that it is a number: for "-count=abc" true
  // is expected, and the integer must still be -1.
  const bool Found = ReferenceFind(Args, Name, Text) && !Text.empty();
  std::int32_t RealInt = -1;
  if (Clutils::FindIntSwitch(Name, RealInt) != Found)
    Disagree("FindIntSwitch result");
  const std::optional<std::int32_t> Parsed =
      Found ? ReferenceInt(Text) : std::nullopt;
  if (RealInt != Parsed.value_or(-1))
    Disagree("FindIntSwitch value");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data,
                                      std::size_t Size) {
  // One line is there from the start, so front() below is valid even for empty input; the name is
  // then empty.
  std::vector<std::string> Lines(1);
  for (std::size_t I = 0; I < Size; ++I) {
    if (Data[I] == '\n')
      Lines.emplace_back();
    else
      Lines.back() += static_cast<char>(Data[I]);
  }
  const std::string Name = Lines.front();
  Lines.erase(Lines.begin());

  for (const std::string &Line : Lines) {
    // A failed conversion must leave Value alone, hence the comparison with 12345 when the
    // reference finds no number.
    std::int32_t Value = 12345;
    const bool Valid = Rtl::TryStrToInt(Line, Value);
    const std::optional<std::int32_t> Expected = ReferenceInt(Line);
    if (Valid != Expected.has_value() || Value != Expected.value_or(12345))
      Disagree("TryStrToInt");
    if (Clutils::ParseLineSpec(Line) != ReferenceLine(Line))
      Disagree("ParseLineSpec");
  }
  // The real lookups are not handed the arguments, so these have to be set before Check, which
  // gets the same list for the reference.
  Rtl::SetParams(Lines);
  Check(Lines, Name);
  Check(Lines, "count");
  Check(Lines, "file");
  return 0;
}
