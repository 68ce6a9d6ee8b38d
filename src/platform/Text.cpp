// The portable text helpers; the locale's case folding comes from the
// backend included at the end.
#include "platform/Text.h"

#include <cstdarg>
#include <cstdio>

namespace Rtl {

std::string Format(const char *Fmt, ...) {
  va_list Args;
  va_start(Args, Fmt);
  va_list Again;
  va_copy(Again, Args);
  const int Length = std::vsnprintf(nullptr, 0, Fmt, Args);
  va_end(Args);
  std::string Result;
  if (Length > 0) {
    Result.resize(static_cast<std::size_t>(Length));
    std::vsnprintf(Result.data(), Result.size() + 1, Fmt, Again);
  }
  va_end(Again);
  return Result;
}

namespace {
int HexDigit(char C) {
  if (C >= '0' && C <= '9')
    return C - '0';
  if (C >= 'a' && C <= 'f')
    return C - 'a' + 10;
  if (C >= 'A' && C <= 'F')
    return C - 'A' + 10;
  return -1;
}
} // namespace

bool TryStrToInt(std::string_view Text, std::int32_t &Value) {
  std::size_t I = 0;
  while (I < Text.size() && Text[I] == ' ')
    ++I;
  bool Negative = false;
  if (I < Text.size() && (Text[I] == '+' || Text[I] == '-'))
    Negative = Text[I++] == '-';

  bool Hex = false;
  if (I < Text.size() && (Text[I] == '$' || Text[I] == 'x' || Text[I] == 'X')) {
    Hex = true;
    ++I;
  } else if (I + 1 < Text.size() && Text[I] == '0' &&
             (Text[I + 1] == 'x' || Text[I + 1] == 'X')) {
    Hex = true;
    I += 2;
  }
  if (I == Text.size())
    return false; // no digit at all

  // Accumulate in 64 bits and stop as soon as the value is out of reach,
  // so any number of leading zeros is fine and nothing overflows.
  const std::uint64_t Limit =
      Hex ? 0xFFFFFFFFu : (Negative ? 0x80000000u : 0x7FFFFFFFu);
  const std::uint64_t Base = Hex ? 16 : 10;
  std::uint64_t Magnitude = 0;
  for (; I < Text.size(); ++I) {
    const int Digit = HexDigit(Text[I]);
    if (Digit < 0 || static_cast<std::uint64_t>(Digit) >= Base)
      return false;
    Magnitude = Magnitude * Base + static_cast<std::uint64_t>(Digit);
    if (Magnitude > Limit)
      return false;
  }
  // Hexadecimal digits are the 32 bits of a two's-complement number, and
  // "-" negates modulo 2^32; a decimal is simply signed.
  std::uint32_t Bits = static_cast<std::uint32_t>(Magnitude);
  if (Negative)
    Bits = 0u - Bits;
  Value = static_cast<std::int32_t>(Bits);
  return true;
}

} // namespace Rtl

#if defined(_WIN32)
#include "Windows/Text.inc"
#else
#include "Unix/Text.inc"
#endif
