// Command-line switches of the form -name=value or /name=value.
//
// A switch matches when the characters after its "-" or "/" begin with the
// name, in either case; the first matching argument wins and its value is
// everything after its first "=". Both lookups write the caller's variable
// only when there is a value for it, so the caller primes it with a default
// and recognises "no value" by that default.
#ifndef SEQCHK_SWITCHES_CLUTILS_H
#define SEQCHK_SWITCHES_CLUTILS_H

#include <cstdint>
#include <string>
#include <string_view>

namespace Clutils {

// True when the switch Name is present; Value receives the text after the
// first "=", and keeps what it held when the argument has no "=".
bool FindSwitch(std::string_view Name, std::string &Value);

// True when the switch Name is present with one switch character or with
// two dashes (--help): only for the switches that are also known that way.
bool FindLongSwitch(std::string_view Name);

// True when the switch Name is present with a non-empty value. Value
// receives that value as an integer, or keeps what it held when the text is
// not a valid integer (the result is still true then).
bool FindIntSwitch(std::string_view Name, std::int32_t &Value);

// Reads a byte count: decimal digits, then optionally a suffix, letters in
// either case: K, M, G, T or KiB, MiB, GiB, TiB for powers of 1024, KB, MB,
// GB, TB for powers of 1000. The total must not pass 2^63 - 1. Anything
// else is invalid and leaves Value alone.
bool TryStrToSize(std::string_view Text, std::uint64_t &Value);

} // namespace Clutils

#endif
