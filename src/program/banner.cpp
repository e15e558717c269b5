/*
 * Writes the program's log banner on a given unit: the version, a title, a fixed block of credit
 * lines each centred in a 57-column field behind a 10-blank indent, then host, build and start
 * stamps. Every line goes through unit_write_record.
 */
#include "program/banner.h"

#include <algorithm>
#include <string>

#include "shell/platform.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv {

namespace {

// Text longer than width is cut to width. Any odd blank goes on the right: a 4-character text in a
// width of 57 gets 26 blanks on the left and 27 on the right.
std::string centred(std::string_view text, size_t width) {
  std::string s(text.substr(0, std::min(text.size(), width)));
  size_t left = (width - s.size()) / 2;
  return std::string(left, ' ') + s + std::string(width - s.size() - left, ' ');
}


}  // namespace

void head(int unit, std::string_view start_stamp, std::string_view version) {
  static const char* const credits[15] = {
      "",
      "Copyright (C) 2026 the TREVANIX developers",
      "Provided as is, without warranty of any kind",
      "",
      "Written by the TREVANIX development team",
      "",
      "With thanks to everyone who tested the program,",
      "reported a fault or suggested an improvement",
      "",
      "Built on published methods of comparative modelling",
      "of protein structure by the satisfaction of",
      "spatial restraints",
      "",
      "Questions and reports: see the README file",
      "",
  };
  unit_write_record(unit, "");
  unit_write_record(unit, std::string(25, ' ') + std::string(version));
  unit_write_record(unit, "");
  unit_write_record(unit, "     PROTEIN STRUCTURE MODELLING BY SATISFACTION OF SPATIAL RESTRAINTS");
  unit_write_record(unit, "");
  // Empty entries give lines of blanks only, which act as spacers between the credit groups.
  for (const char* c : credits) unit_write_record(unit, std::string(10, ' ') + centred(c, 57));
  unit_write_record(unit, "");
  unit_write_record(unit, "");
  // The text of "uname -rnsm", from the system call that program makes: a
  // child process for it took a third of the start-up time.
  std::string host = host_description();
  // The host text is capped at 500 characters before it is stripped, which bounds the length of
  // the line written.
  if (host.size() > 500) host.resize(500);
  unit_write_record(unit, "Kind, OS, HostName, Kernel, Processor: 4, " + std::string(strip(host)));
  unit_write_record(unit, "Date and time of compilation         : " + std::string(strip(compile_date())));
  unit_write_record(unit, "Job starting time (YY/MM/DD HH:MM:SS): " + std::string(strip(start_stamp)));
  unit_write_record(unit, "");
}

}  // namespace trv
