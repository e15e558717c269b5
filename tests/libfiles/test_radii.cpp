// Radii libraries: the fixed layout, the limits, the end of the type list.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "libfiles/radii.h"
#include "libfiles_fixture.h"

using namespace trv;
using namespace libfiles_test;
using trv_test::count_message;
using trv_test::error_status;
using trv_test::logged;

namespace {

// Builds a radii library text: a free-text line, the marker line, the model count on the line
// after the marker, one column-header line, then the given type lines, each ending in a newline.
std::string radii_text(int nmodels, const std::vector<std::string>& lines, const std::string& marker = "# START:") {
  std::string t = "free text\n" + marker + "\n" + std::to_string(nmodels) + "\n#  type  m1\n";
  for (const auto& l : lines) t += l + "\n";
  return t;
}

}  // namespace

TEST(Radii, FieldsWithImpliedDecimals) {
  fresh_run();
  // "150" without a point reads 1.50, "1.5" as written, a blank field 0.0.
  const std::string f = scratch("r1.lib", radii_text(3, {"  1 CT2    150   1.5      ", "  2 UNDF  1.80  1.80  1.80"}));
  std::string log = logged([&] { rdvdw(11, f, radii_library); });
  ASSERT_EQ(radii_library.ntypes, 2);
  EXPECT_EQ(radii_library.nmodels, 3);
  EXPECT_EQ(radii_library.names(1), "CT2 ");
  EXPECT_FLOAT_EQ(radii_library.radii(1, 1), 1.50f);
  EXPECT_FLOAT_EQ(radii_library.radii(1, 2), 1.5f);
  EXPECT_FLOAT_EQ(radii_library.radii(1, 3), 0.0f);
  EXPECT_EQ(count_message(log, 224), 1);  // the opening is announced
  EXPECT_EQ(error_status(), 0);
}

// Three models are declared but the line holds six radii, so only the first three columns are
// stored and the fourth reads as 0.
TEST(Radii, OnlyTheModelCountIsRead) {
  fresh_run();
  const std::string f = scratch("r2.lib", radii_text(3, {"  1 C     1.00  2.00  3.00  4.00  5.00  6.00"}));
  logged([&] { rdvdw(11, f, radii_library); });
  ASSERT_EQ(radii_library.ntypes, 1);
  EXPECT_FLOAT_EQ(radii_library.radii(1, 3), 3.0f);
  EXPECT_FLOAT_EQ(radii_library.radii(1, 4), 0.0f);
}

TEST(Radii, EndOfTheList) {
  fresh_run();
  // A trailing blank line is one more type (blank name, zero radii); a line
  // whose radius does not read ends the list.
  std::string f = scratch("r3.lib", radii_text(1, {"  1 C     1.00", ""}));
  logged([&] { rdvdw(11, f, radii_library); });
  ASSERT_EQ(radii_library.ntypes, 2);
  EXPECT_EQ(radii_library.names(2), "    ");
  EXPECT_FLOAT_EQ(radii_library.radii(2, 1), 0.0f);
  // The second type line's radius "x.yz" does not read, so the list ends after type 1 and the
  // third line is never reached.
  f = scratch("r4.lib", radii_text(1, {"  1 C     1.00", "  2 N     x.yz", "  3 O     1.00"}));
  logged([&] { rdvdw(11, f, radii_library); });
  EXPECT_EQ(radii_library.ntypes, 1);
}

TEST(Radii, Marker) {
  fresh_run();
  // Text after the marker on the same line still counts as the marker.
  std::string f = scratch("r5.lib", radii_text(1, {"  1 C     1.00"}, "# START: radii follow"));
  logged([&] { rdvdw(11, f, radii_library); });
  EXPECT_EQ(radii_library.ntypes, 1);
  // Without the blank after "#" there is no marker: an empty table.
  f = scratch("r6.lib", radii_text(1, {"  1 C     1.00"}, "#START:"));
  logged([&] { rdvdw(11, f, radii_library); });
  EXPECT_EQ(radii_library.ntypes, 0);
}

// The first 170 types fit without message 223, so the limit is exactly 170; a 171st type raises
// 223 once, naming MATTYP, and the count stays at 170.
TEST(Radii, TypeLimit) {
  fresh_run();
  std::vector<std::string> lines;
  // Zero padding gives four-character names T001 to T171, each after four blanks and followed by
  // one radius in the first model column.
  for (int i = 1; i <= 171; ++i) lines.push_back("    T" + std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i) + "  1.00");
  std::vector<std::string> first170(lines.begin(), lines.begin() + 170);
  std::string log = logged([&] { rdvdw(11, scratch("r7.lib", radii_text(1, first170)), radii_library); });
  EXPECT_EQ(radii_library.ntypes, 170);
  EXPECT_EQ(count_message(log, 223), 0);
  log = logged([&] { rdvdw(11, scratch("r8.lib", radii_text(1, lines)), radii_library); });
  EXPECT_EQ(radii_library.ntypes, 170);
  EXPECT_EQ(count_message(log, 223), 1);
  EXPECT_NE(log.find("MATTYP"), std::string::npos);
}

// Twelve declared models exceed MAXMOD: message 223 names MAXMOD, the model count is cut to
// MAXMOD, and the single type line is still read.
TEST(Radii, ModelLimit) {
  fresh_run();
  std::string line = "  1 C   ";
  for (int m = 1; m <= 12; ++m) line += "  1.00";
  std::string log = logged([&] { rdvdw(11, scratch("r9.lib", radii_text(12, {line})), radii_library); });
  EXPECT_EQ(count_message(log, 223), 1);
  EXPECT_NE(log.find("MAXMOD"), std::string::npos);
  EXPECT_EQ(radii_library.nmodels, MAXMOD);
  EXPECT_EQ(radii_library.ntypes, 1);
}

TEST(Radii, ScaleRadii) {
  const std::vector<float> r = {1.0f, 2.5f, 1.2f};
  std::vector<float> s(3);
  float contact = 0.0f;
  scale_radii(r, 3, 0.8f, s, contact);
  EXPECT_FLOAT_EQ(s[0], 0.8f);
  EXPECT_FLOAT_EQ(s[1], 2.0f);
  EXPECT_FLOAT_EQ(s[2], 0.96f);
  EXPECT_FLOAT_EQ(contact, 4.0f);
  scale_radii(r, 0, 0.8f, s, contact);
  EXPECT_FLOAT_EQ(contact, -2.0f);
}
