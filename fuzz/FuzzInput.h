// Takes the fuzzer's bytes as big-endian numbers, zeros past the end, for
// the fuzz targets that lay their input out field by field.
#ifndef SEQCHK_FUZZ_FUZZINPUT_H
#define SEQCHK_FUZZ_FUZZINPUT_H

#include <cstddef>
#include <cstdint>

struct TFuzzInput {
  const std::uint8_t *Data;
  std::size_t Size;
  std::size_t Pos = 0;
  std::uint32_t Take(int Bytes) {
    std::uint32_t Value = 0;
    for (int I = 0; I < Bytes; ++I)
      Value = Value << 8 | (Pos < Size ? Data[Pos++] : 0u);
    return Value;
  }
};

#endif
