// A master taken from the start of a file.
#ifndef SEQCHK_MASTERS_MASTERFILE_H
#define SEQCHK_MASTERS_MASTERFILE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace Masters {

// Why a master file could not serve; the programs' reports word it.
struct TMasterFileError {
  std::string Name;
  std::int32_t Error = 0; // the system's error code; 0: the file is short
  std::size_t Needed = 0; // the bytes it should have had
};

// Reads the first N bytes of the file Name into Out.
std::optional<TMasterFileError>
ReadMasterFile(const std::string &Name, unsigned char *Out, std::size_t N);

} // namespace Masters

#endif
