/*
 * Lays out a table of switches as the lines of a help page, and joins a program name and version
 * into one line. HelpPage scans the whole table once for each group, so switches of different
 * groups may be mixed in the table, while those of one group keep their relative order.
 */
#include "reports/HelpTexts.h"

namespace Reports {

namespace {
// The column where a switch's line on what it does begins.
constexpr std::size_t TextColumn = 24;

std::string_view Heading(Clutils::THelpGroup Group) {
  switch (Group) {
  case Clutils::THelpGroup::Check:
    return "The check:";
  case Clutils::THelpGroup::Stream:
    return "The stream:";
  case Clutils::THelpGroup::LongRuns:
    return "Long runs:";
  case Clutils::THelpGroup::PassOrFail:
    return "Pass or fail:";
  case Clutils::THelpGroup::Reports:
    return "Reports:";
  case Clutils::THelpGroup::SerialLines:
    return "Serial lines:";
  case Clutils::THelpGroup::Numbered:
    return "Numbered blocks:";
  }
  return "";
}

// The page follows this order. A group missing here drops its switches from the page without
// notice, so a new enumerator needs an entry both here and in Heading.
constexpr Clutils::THelpGroup Groups[] = {
    Clutils::THelpGroup::Check,    Clutils::THelpGroup::Stream,
    Clutils::THelpGroup::LongRuns, Clutils::THelpGroup::PassOrFail,
    Clutils::THelpGroup::Reports,  Clutils::THelpGroup::SerialLines,
    Clutils::THelpGroup::Numbered};

std::string SwitchLine(const Clutils::THelp &Help) {
  // A syntax of 10 characters makes 12 with the indent and gets 12 blanks. From 21 characters on
  // the text starts further right, and the size test also keeps the unsigned subtraction from
  // wrapping.
  std::string Line = "  " + std::string(Help.Syntax);
  // A long syntax keeps two blanks before its text.
  Line.append(Line.size() + 2 > TextColumn ? 2 : TextColumn - Line.size(), ' ');
  return Line + std::string(Help.Text);
}
} // namespace

std::vector<std::string> HelpPage(std::string_view Program,
                                  std::string_view Usage,
                                  std::string_view Purpose,
                                  std::span<const Clutils::THelp> Switches) {
  std::vector<std::string> Lines = {std::string(Usage), std::string(Purpose)};
  for (const Clutils::THelpGroup Group : Groups) {
    bool Headed = false;
    for (const Clutils::THelp &Help : Switches) {
      if (Help.Group != Group)
        continue;
      // The heading waits for the first switch of its group, so a group with no switches adds no
      // lines.
      if (!Headed)
        Lines.insert(Lines.end(), {"", std::string(Heading(Group))});
      Headed = true;
      Lines.push_back(SwitchLine(Help));
    }
  }
  Lines.insert(Lines.end(),
               {"", "The manual page: man " + std::string(Program) +
                        " (in the Windows package: README.md)."});
  return Lines;
}

std::string VersionText(std::string_view Program) {
  return std::string(Program) + " " + SEQCHK_VERSION;
}

} // namespace Reports
