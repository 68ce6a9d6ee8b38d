// The verdicts as the tool words them, without the line end, for the unit
// and the end-to-end tests alike.
#ifndef SEQCHK_TESTS_MESSAGES_H
#define SEQCHK_TESTS_MESSAGES_H

#include <string>

inline std::string SuccessText(long long Total) {
  return "Successfully verified " + std::to_string(Total) + " characters";
}

inline std::string MismatchText(long long At) {
  return "Mismatch at " + std::to_string(At) + " character";
}

inline std::string ShortMasterText(long long Read, long long Count) {
  return "Failed to read master sequence - " + std::to_string(Read) +
         " characters read, " + std::to_string(Count) + " expected";
}

inline std::string ReadErrorText(long long After, const std::string &Reason) {
  return "Failed to read input after " + std::to_string(After) +
         " characters - " + Reason;
}

#endif
