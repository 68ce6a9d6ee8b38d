// The tool's verdict by its plainest definition, to check the real
// verification against: byte j of the input must equal byte j mod Count,
// the input ends where the stream ends or fails, and the texts are spelled
// out here once more.
#ifndef SEQCHK_TESTS_MODEL_H
#define SEQCHK_TESTS_MODEL_H

#include <cstdint>
#include <string>

namespace Seqchk::Testing {

inline constexpr std::size_t NoFailure = std::string::npos;

// The verdict for Input read with Count, when the read after FailAt bytes
// fails with Reason (NoFailure: it never does). The result has the form
// Verify gives: "out: " and what went to standard output, or "error: " and
// the message.
inline std::string ModelVerdict(const std::string &Input, std::int32_t Count,
                                std::size_t FailAt = NoFailure,
                                const std::string &Reason = "") {
  const std::size_t Length = static_cast<std::size_t>(Count);
  const bool Fails = FailAt <= Input.size();
  const std::size_t Delivered = Fails ? FailAt : Input.size();
  for (std::size_t J = Length; J < Delivered; ++J)
    if (Input[J] != Input[J % Length])
      return "error: Mismatch at " + std::to_string(J) + " character";
  if (Fails)
    return "error: Failed to read input after " + std::to_string(Delivered) +
           " characters - " + Reason;
  if (Delivered < Length)
    return "error: Failed to read master sequence - " +
           std::to_string(Delivered) + " characters read, " +
           std::to_string(Count) + " expected";
  return "out: Successfully verified " + std::to_string(Delivered) +
         " characters\r\n";
}

} // namespace Seqchk::Testing

#endif
