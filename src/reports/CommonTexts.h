// The texts that both programs write, spelled once for both reports.
#ifndef SEQCHK_REPORTS_COMMONTEXTS_H
#define SEQCHK_REPORTS_COMMONTEXTS_H

#include "masters/MasterFile.h"
#include "platform/System.h"
#include "switches/Complaint.h"

#include <cstdint>
#include <string>

namespace Reports {

// Cannot open NAME - reason.
std::string CannotOpenText(const std::string &Name, std::int32_t ErrorCode);

// Cannot open NAME - reason, or: Master file NAME is shorter than N
// characters.
std::string MasterFileText(const Masters::TMasterFileError &Error);

// What is wrong with the command line (empty for None); Name is the file
// that the complaints about a file written over name.
std::string ComplaintText(Clutils::TComplaint Complaint,
                          const std::string &Name = "");

// Failed to write output after N characters - reason.
std::string WriteFailedText(std::uint64_t After, std::int32_t ErrorCode);

// Failed to write events - reason.
std::string EventsLostText(std::int32_t ErrorCode);

// Cannot write metrics NAME - reason.
std::string CannotWriteMetricsText(const std::string &Name,
                                   std::int32_t ErrorCode);

// Cannot set line NAME - reason.
std::string CannotSetLineText(const std::string &Name, std::int32_t ErrorCode);
// A line's settings as -line takes them: 115200,8N1,none.
std::string LineSpecText(const Rtl::TLineSettings &Line);
// The names a standard handle goes by in those texts.
std::string StandardInputName();
std::string StandardOutputName();

} // namespace Reports

#endif
