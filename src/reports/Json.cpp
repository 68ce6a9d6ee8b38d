/*
 * Builds JSON objects as text and writes them out one to a line. TJsonObject appends each field to
 * a growing string, with Key placing the commas and JsonString and JsonNumber turning raw values
 * into valid JSON. TJsonSink drops what it is given until a channel or a file has been chosen; a
 * failed write turns it off again and raises EEventsLost.
 */
#include "reports/Json.h"

#include "platform/Text.h"
#include "reports/CommonTexts.h"

#include <cmath>
#include <cstdio>

namespace Reports {

namespace {
// The length of the valid UTF-8 sequence at Text[I], or 0: no overlong
// forms, no surrogates, nothing past U+10FFFF.
std::size_t Utf8Length(std::string_view Text, std::size_t I) {
  const auto Byte = [&](std::size_t K) {
    return static_cast<unsigned char>(Text[K]);
  };
  const unsigned char Lead = Byte(I);
  std::size_t Length = 0;
  // Four leads narrow this range: E0 and F0 raise the lower bound to shut out overlong forms, ED
  // lowers the upper one to shut out surrogates, and F4 lowers it to stay within U+10FFFF.
  unsigned char Low = 0x80, High = 0xBF; // range of the second byte
  if (Lead < 0x80)
    return 1;
  if (Lead >= 0xC2 && Lead <= 0xDF) {
    Length = 2;
  } else if (Lead >= 0xE0 && Lead <= 0xEF) {
    Length = 3;
    if (Lead == 0xE0)
      Low = 0xA0;
    if (Lead == 0xED)
      High = 0x9F;
  } else if (Lead >= 0xF0 && Lead <= 0xF4) {
    Length = 4;
    if (Lead == 0xF0)
      Low = 0x90;
    if (Lead == 0xF4)
      High = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text stops here, before the bytes after the lead are
  // read.
  if (I + Length > Text.size())
    return 0;
  if (Byte(I + 1) < Low || Byte(I + 1) > High)
    return 0;
  for (std::size_t K = 2; K < Length; ++K)
    if (Byte(I + K) < 0x80 || Byte(I + K) > 0xBF)
      return 0;
  return Length;
}
} // namespace

std::string JsonString(std::string_view Text) {
  std::string Out = "\"";
  for (std::size_t I = 0; I < Text.size();) {
    const auto C = static_cast<unsigned char>(Text[I]);
    if (C >= 0x80) {
      const std::size_t Length = Utf8Length(Text, I);
      if (Length == 0) {
        Out += "\xEF\xBF\xBD"; // U+FFFD
        // Only one byte is passed over, so decoding resumes at the very next one: E2 82 41 gives
        // two replacement characters and then A.
        ++I;
      } else {
        Out.append(Text.substr(I, Length));
        I += Length;
      }
      continue;
    }
    switch (C) {
    case '"':
      Out += "\\\"";
      break;
    case '\\':
      Out += "\\\\";
      break;
    case '\b':
      Out += "\\b";
      break;
    case '\f':
      Out += "\\f";
      break;
    case '\n':
      Out += "\\n";
      break;
    case '\r':
      Out += "\\r";
      break;
    case '\t':
      Out += "\\t";
      break;
    default:
      if (C < 0x20)
        Out += Rtl::Format("\\u%04x", static_cast<unsigned>(C));
      else
        Out += static_cast<char>(C);
    }
    ++I;
  }
  return Out + "\"";
}

std::string JsonNumber(double Value, int Decimals) {
  if (!std::isfinite(Value))
    Value = 0;
  // The largest double has 309 digits before the point, so with a sign, the point and the final
  // null there is room for 88 decimals; snprintf cuts off anything longer.
  char Text[400];
  std::snprintf(Text, sizeof Text, "%.*f", Decimals, Value);
  std::string Result(Text);
  // A C library may follow a locale whose decimal mark is a comma.
  for (char &C : Result)
    if (C == ',')
      C = '.';
  // -0.000 is 0.
  if (Result[0] == '-' && Result.find_first_not_of("-0.") == std::string::npos)
    Result.erase(0, 1);
  return Result;
}

void TJsonObject::Key(std::string_view Name) {
  // The text starts as a lone brace, so a length above 1 means a field is already there and a
  // comma is due. Repeated names are not noticed.
  if (FText.size() > 1)
    FText += ',';
  FText += JsonString(Name);
  FText += ':';
}

TJsonObject &TJsonObject::Text(std::string_view Name, std::string_view Value) {
  Key(Name);
  FText += JsonString(Value);
  return *this;
}

TJsonObject &TJsonObject::Unsigned(std::string_view Name, std::uint64_t Value) {
  Key(Name);
  FText += Rtl::Format("%llu", static_cast<unsigned long long>(Value));
  return *this;
}

TJsonObject &TJsonObject::Signed(std::string_view Name, std::int64_t Value) {
  Key(Name);
  FText += Rtl::Format("%lld", static_cast<long long>(Value));
  return *this;
}

TJsonObject &TJsonObject::Number(std::string_view Name, double Value,
                                 int Decimals) {
  Key(Name);
  FText += JsonNumber(Value, Decimals);
  return *this;
}

TJsonObject &TJsonObject::Ratio(std::string_view Name, double Value) {
  Key(Name);
  if (!std::isfinite(Value))
    Value = 0;
  char Text[64];
  std::snprintf(Text, sizeof Text, "%.3e", Value);
  std::string Result(Text);
  for (char &C : Result)
    if (C == ',')
      C = '.';
  // Some C libraries write three exponent digits; every system writes two
  // here.
  const std::size_t E = Result.find('e');
  // Two exponent digits end at E + 4, so zeros go only while more than two remain: 2.300e-009
  // becomes 2.300e-09, and 1.000e-100 keeps all three.
  if (E != std::string::npos)
    while (Result.size() > E + 4 && Result[E + 2] == '0')
      Result.erase(E + 2, 1);
  FText += Result;
  return *this;
}

TJsonObject &TJsonObject::Null(std::string_view Name) {
  Key(Name);
  FText += "null";
  return *this;
}

TJsonObject &TJsonObject::Raw(std::string_view Name, std::string_view Json) {
  Key(Name);
  // Json goes in unchecked, so the caller must see that it is valid and has no line break, which
  // would split the event over two lines.
  FText += Json;
  return *this;
}

EEventsLost::EEventsLost(std::int32_t ErrorCode)
    : Exception(EventsLostText(ErrorCode)), FErrorCode(ErrorCode) {}

void TJsonSink::UseChannel(Rtl::TStdHandleId Id) noexcept {
  FActive = true;
  FOnChannel = true;
  FChannel = Id;
}

std::int32_t TJsonSink::OpenFile(const std::string &Name) {
  const Rtl::TOpenResult Opened = Rtl::System().CreateOutputFile(Name);
  // A failed open returns before any field changes, so the sink keeps the target and state it had.
  if (Opened.Handle == Rtl::InvalidHandle)
    return Opened.Error;
  FFile.Reset(Opened.Handle);
  FActive = true;
  FOnChannel = false;
  return 0;
}

void TJsonSink::Write(const std::string &Line) {
  if (!FActive)
    return;
  // The line end joins the text first, so a single call carries the whole event.
  const std::string Bytes = Line + "\n";
  // Straight to the system, one whole event at a time: the events are all
  // that goes on their channel, so there is nothing to keep them in order
  // with, and a channel that is not open fails with the system's own
  // reason.
  Rtl::TSystem &Sys = Rtl::System();
  const Rtl::THandle To = FOnChannel ? Sys.GetStdHandle(FChannel) : FFile.Get();
  const Rtl::TIoResult Put = Sys.WriteFile(To, Bytes.data(), Bytes.size());
  if (Put.Error) {
    // Turned off before the throw, so an event written while the exception is being handled
    // returns at once instead of raising again.
    FActive = false;
    throw EEventsLost(Put.Error);
  }
}

} // namespace Reports
