// JSON Lines: one event, one object, one line. Every string is valid
// UTF-8 and every number finite, so that any strict parser takes every
// line a run writes.
#ifndef SEQCHK_REPORTS_JSON_H
#define SEQCHK_REPORTS_JSON_H

#include "platform/Error.h"
#include "platform/Handle.h"
#include "platform/System.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Reports {

// The text of Text as a JSON string, quotes included: escaped as RFC 8259
// says, each byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string JsonString(std::string_view Text);
// A number as JSON has it: finite, without a locale; 0 stands for NaN and
// the infinities, which JSON cannot carry.
std::string JsonNumber(double Value, int Decimals);

// One object, built field by field in the order they are added.
class TJsonObject {
public:
  TJsonObject &Text(std::string_view Name, std::string_view Value);
  TJsonObject &Unsigned(std::string_view Name, std::uint64_t Value);
  TJsonObject &Signed(std::string_view Name, std::int64_t Value);
  // Value with Decimals digits after the point.
  TJsonObject &Number(std::string_view Name, double Value, int Decimals = 3);
  // A small ratio, in scientific notation with 3 decimals (2.300e-09).
  TJsonObject &Ratio(std::string_view Name, double Value);
  TJsonObject &Null(std::string_view Name);
  // Json is already JSON: an object or an array.
  TJsonObject &Raw(std::string_view Name, std::string_view Json);

  std::string Take() { return FText + "}"; }

private:
  void Key(std::string_view Name);
  std::string FText = "{";
};

// A write of an event failed: the reader went away, the disk is full, the
// channel is not open. Nobody is left to read what the run finds, so the
// run ends with it; its message is the line that says so.
class EEventsLost : public Rtl::Exception {
public:
  explicit EEventsLost(std::int32_t ErrorCode);
  std::int32_t ErrorCode() const noexcept { return FErrorCode; }
  const char *ClassName() const noexcept override { return "EEventsLost"; }

private:
  std::int32_t FErrorCode;
};

// Where the events go: a text channel of the program (its lines then go
// nowhere), or a file of their own. Each event is handed to the system as
// it is written.
class TJsonSink {
public:
  TJsonSink() = default;
  TJsonSink(const TJsonSink &) = delete;
  TJsonSink &operator=(const TJsonSink &) = delete;

  // The events go on the program's standard output or error.
  void UseChannel(Rtl::TStdHandleId Id) noexcept;
  // The events go to the file Name, created or emptied. The system's error
  // code when it cannot be opened, else 0.
  std::int32_t OpenFile(const std::string &Name);

  bool Active() const noexcept { return FActive; }
  // Writes the line and LF; raises EEventsLost when that fails, and from
  // then on writes nothing.
  void Write(const std::string &Line);

private:
  bool FActive = false;
  bool FOnChannel = false;
  Rtl::TStdHandleId FChannel = Rtl::TStdHandleId::Output;
  Rtl::TOwnedHandle FFile;
};

} // namespace Reports

#endif
