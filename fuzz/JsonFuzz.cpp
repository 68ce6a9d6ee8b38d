// JSON strings from any bytes: the text between the quotes, decoded by a
// reader written here, is valid UTF-8, and is the input itself whenever
// the input was valid UTF-8; no byte below 0x20 is left unescaped.
#include "reports/Json.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void Fail(const char *What) {
  std::fprintf(stderr, "%s\n", What);
  std::abort();
}

// True when Text is valid UTF-8 (RFC 3629), judged code point by code
// point.
bool ValidUtf8(const std::string &Text) {
  for (std::size_t I = 0; I < Text.size();) {
    const auto B = static_cast<unsigned char>(Text[I]);
    std::size_t N = B < 0x80       ? 1
                    : B >> 5 == 6  ? 2
                    : B >> 4 == 14 ? 3
                    : B >> 3 == 30 ? 4
                                   : 0;
    if (N == 0 || I + N > Text.size())
      return false;
    std::uint32_t Cp = N == 1 ? B : B & (0x7F >> N);
    for (std::size_t K = 1; K < N; ++K) {
      const auto C = static_cast<unsigned char>(Text[I + K]);
      if (C >> 6 != 2)
        return false;
      Cp = Cp << 6 | (C & 0x3F);
    }
    const std::uint32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (Cp < Least[N] || Cp > 0x10FFFF || (Cp >= 0xD800 && Cp <= 0xDFFF))
      return false;
    I += N;
  }
  return true;
}

// The string a JSON string literal stands for (only the escapes a writer
// of this project may use).
std::string Decode(const std::string &Json) {
  if (Json.size() < 2 || Json.front() != '"' || Json.back() != '"')
    Fail("not a quoted string");
  std::string Out;
  for (std::size_t I = 1; I + 1 < Json.size(); ++I) {
    const char C = Json[I];
    if (static_cast<unsigned char>(C) < 0x20)
      Fail("a control character left as it is");
    if (C == '"')
      Fail("a quote left as it is");
    if (C != '\\') {
      Out += C;
      continue;
    }
    if (++I + 1 >= Json.size())
      Fail("an escape cut short");
    switch (Json[I]) {
    case '"':
    case '\\':
    case '/':
      Out += Json[I];
      break;
    case 'b':
      Out += '\b';
      break;
    case 'f':
      Out += '\f';
      break;
    case 'n':
      Out += '\n';
      break;
    case 'r':
      Out += '\r';
      break;
    case 't':
      Out += '\t';
      break;
    case 'u': {
      if (I + 5 >= Json.size())
        Fail("a \\u escape cut short");
      const unsigned long Cp =
          std::strtoul(Json.substr(I + 1, 4).c_str(), nullptr, 16);
      if (Cp >= 0x20)
        Fail("a \\u escape where none is needed");
      Out += static_cast<char>(Cp);
      I += 4;
      break;
    }
    default:
      Fail("an escape JSON does not have");
    }
  }
  return Out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data,
                                      std::size_t Size) {
  const std::string Text(reinterpret_cast<const char *>(Data), Size);
  const std::string Decoded = Decode(Reports::JsonString(Text));
  if (!ValidUtf8(Decoded))
    Fail("the string is not valid UTF-8");
  if (ValidUtf8(Text) && Decoded != Text)
    Fail("valid UTF-8 did not come through as it was");
  return 0;
}
