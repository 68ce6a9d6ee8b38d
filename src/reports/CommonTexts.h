// The texts that both programs write, spelled once for both reports.
#ifndef SEQCHK_REPORTS_COMMONTEXTS_H
#define SEQCHK_REPORTS_COMMONTEXTS_H

#include "masters/MasterFile.h"
#include "switches/SwitchValues.h"

#include <cstdint>
#include <string>

namespace Reports {

// Cannot open NAME - reason.
std::string CannotOpenText(const std::string &Name, std::int32_t ErrorCode);

// Cannot open NAME - reason, or: Master file NAME is shorter than N
// characters.
std::string MasterFileText(const Masters::TMasterFileError &Error);

// The complaint about -seed or -master (empty for None).
std::string MasterComplaintText(Clutils::TMasterComplaint Complaint);

// Failed to write output after N characters - reason.
std::string WriteFailedText(std::uint64_t After, std::int32_t ErrorCode);

} // namespace Reports

#endif
