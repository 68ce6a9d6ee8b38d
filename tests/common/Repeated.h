// A pattern over and over, for the unit and the end-to-end tests alike.
#ifndef SEQCHK_TESTS_REPEATED_H
#define SEQCHK_TESTS_REPEATED_H

#include <cstddef>
#include <string>

// Pattern over and over, cut to Size bytes.
inline std::string Repeated(const std::string &Pattern, std::size_t Size) {
  std::string All;
  while (All.size() < Size)
    All += Pattern;
  All.resize(Size);
  return All;
}

#endif
