// The help page and the version line, as both programs write them.
#ifndef SEQCHK_REPORTS_HELPTEXTS_H
#define SEQCHK_REPORTS_HELPTEXTS_H

#include "switches/SwitchTable.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Reports {

// The lines of the help page of Program ("seqchk"): its usage line as it
// is, what the program does in one line, each group's heading and the
// lines of its switches in the order given, and where the manual is.
std::vector<std::string> HelpPage(std::string_view Program,
                                  std::string_view Usage,
                                  std::string_view Purpose,
                                  std::span<const Clutils::THelp> Switches);

// seqchk 1.2.3.
std::string VersionText(std::string_view Program);

} // namespace Reports

#endif
