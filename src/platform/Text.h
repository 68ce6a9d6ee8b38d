// Text helpers: formatting, comparing switch names, reading integers.
#ifndef SEQCHK_PLATFORM_TEXT_H
#define SEQCHK_PLATFORM_TEXT_H

#include <cstdint>
#include <string>
#include <string_view>

namespace Rtl {

// printf-style formatting into a string.
std::string Format(const char *Fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Case-insensitive equality under the user's locale (at least the two
// cases of every ASCII letter are equal).
bool SameText(std::string_view A, std::string_view B);

// Converts Text to a 32-bit integer: leading blanks, an optional sign, then
// decimal digits or a hexadecimal number ("$", "x", "X", "0x" or "0X" and
// up to eight significant digits, read as two's complement). Anything else,
// or a decimal out of range, is invalid and leaves Value alone.
bool TryStrToInt(std::string_view Text, std::int32_t &Value);

} // namespace Rtl

#endif
