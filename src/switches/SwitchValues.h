// The kinds of value the programs' switches take, each looked up the same
// way: whether the switch is there, and its value when that is valid.
#ifndef SEQCHK_SWITCHES_SWITCHVALUES_H
#define SEQCHK_SWITCHES_SWITCHVALUES_H

#include "platform/System.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Clutils {

// What is wrong with a switch, as its reader finds it.
enum class TFault {
  None,
  NoValue,  // missing, or with no value where one is needed
  BadValue, // a value that will not do
  Conflict  // a value at odds with another switch
};

template <class T> struct TSwitch {
  bool Given = false;     // the switch is on the command line
  std::optional<T> Value; // its value; empty when given but not valid
  bool Bad() const noexcept { return Given && !Value; }
  TFault Fault() const noexcept {
    return Bad() ? TFault::BadValue : TFault::None;
  }
};

// The count syntax, the value needed: NoValue when the switch is missing
// or has no value, BadValue when it is not an integer of at least Least.
// Count receives the value whenever it is an integer, and keeps what it
// held when it is not.
TFault FindCount(std::string_view Name, std::int32_t Least,
                 std::int32_t &Count);

// An integer in the count syntax (decimal, or hexadecimal after "$"), at
// least Least; Default (when it has one) stands for a switch with no value.
TSwitch<std::int32_t> FindNumber(std::string_view Name, std::int32_t Least,
                                 std::optional<std::int32_t> Default = {});

// A whole number of seconds, 1 or more.
TSwitch<int> FindSeconds(std::string_view Name,
                         std::optional<int> Default = {});

// A byte count in the size syntax (TryStrToSize), at least Least.
TSwitch<std::uint64_t> FindSize(std::string_view Name, std::uint64_t Least = 0);

// Any text; a switch with no value (or "-name=") has none.
TSwitch<std::string> FindText(std::string_view Name);

// True when the switch is there, whatever its value.
bool HasSwitch(std::string_view Name);
// The same, and with two dashes too (--help).
bool HasLongSwitch(std::string_view Name);

// A serial line's settings: BAUD[,FRAME][,FLOW] in either case. BAUD is a
// whole number of 1 or more; FRAME is data bits (5 to 8), parity (N, E,
// O, M, S) and stop bits (1 or 2), 8N1 when not given; FLOW is none (the
// default), rtscts or xonxoff.
std::optional<Rtl::TLineSettings> ParseLineSpec(std::string_view Text);
TSwitch<Rtl::TLineSettings> FindLine(std::string_view Name);

// A list of NAME:VALUE items separated by commas (-limit, -inject), each
// split at its first colon, in order; none when the list is empty or an
// item has no colon. The names are the caller's to judge (SameName).
struct TNamedValue {
  std::string_view Name;
  std::string_view Value;
};
std::optional<std::vector<TNamedValue>> SplitNamedValues(std::string_view Text);
// A number as -limit, -confidence and -inject take it: digits, an
// optional fraction and exponent, finite; no sign, nothing else.
std::optional<double> ParseNumber(std::string_view Text);
// A name of such a list, in either case.
bool SameName(std::string_view A, std::string_view B);

// Where a master known in advance comes from: -seed or -master.
struct TMasterSource {
  bool HasSeed = false;
  std::uint64_t Seed = 1;
  bool HasFile = false;
  std::string File;
};

// -seed, then -master: BadValue for a -seed that is not a whole number of
// 0 or more, NoValue for a -master with no name, Conflict for both. A
// -master after a bad -seed is not looked at.
TFault FindMasterSource(TMasterSource &Source);

} // namespace Clutils

#endif
