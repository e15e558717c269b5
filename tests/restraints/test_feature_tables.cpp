// Feature definitions, feature-table files and the preparation of a table:
// the ini and bin readers with their bin modes and built-in features, the
// text table against its binary twin written by an independent Python
// writer, strides and cell indices, range defaults, the odometers, and bad
// files, each of which leaves no usable table and names its file and line.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "data/residue_types.h"
#include "kdt_fixture.h"
#include "libfiles/mainchain.h"
#include "libfiles/restraint_libs.h"
#include "data/scalars.h"
#include "restraints/feature_tables.h"
#include "shell/alloc.h"
#include "shell/strings.h"
#include "test_support.h"

using namespace trv;
using kdt_test::Dim;
using kdt_test::IniFeature;

namespace {

// Every test gets its own temporary directory, named by prefixing "kdt_" to the given name, so the
// files of one test do not meet those of another.
std::string dir_for(const std::string& name) { return trv_test::temp_dir("kdt_" + name); }

// The first line is a title. Each section is FEATURE and its number, a name line, and then the bin
// count and the bin mode. Feature 99 is not a feature, and the 40-bin section is too many, so the
// reader must report both and carry on. The rows of modes 1 and 2 are read by column, which is why
// their spacing matters.
const char* kBinText =
    "Bin definitions of the tests\n"
    "FEATURE 1\nresidue type\n 22 0\n"
    "FEATURE 58\nphi class\n 4 0\n"
    "FEATURE 99\nnot a feature\n 3 0\n"
    "FEATURE 30\ntoo many bins\n 40 0\n"
    "FEATURE 20\nnamed bins\n 3 1\n"
    "                    g-   xxxxxgm   y\n"
    "                    t    xxxxxtt   y\n"
    "                    u    xxxxxuu   y\n"
    "FEATURE 15\nidentity\n 4 2\n"
    " 0.0 0.4            low  x   L\n"
    " 0.4 0.8            mid  x   M\n"
    " 0.8 1.0            high x   H\n"
    "                    U    x   U\n"
    "FEATURE 70\nhalf steps\n 4 3\n 0.0 0.5\n"
    "FEATURE 14\nwide steps\n 4 3\n -30 15\n";

// Resets the status and reads the residue types before each test, because the built-in residue
// feature is expected to take its bin names from restyp_code.
class FeatureDefs : public ::testing::Test {
 public:
  std::string dir;
  void SetUp() override {
    trv_test::fresh_status(99);
    trv_test::read_residue_types();
    dir = dir_for(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
};

TEST_F(FeatureDefs, BinFileModesAndBuiltInFeatures) {
  trv_test::write_file(dir + "/bins", kBinText);
  FeatureDefinitions d;
  int st = -1;
  // The letters passed last name the main-chain classes: bin 3 of feature 44 is expected to be
  // "P", the third letter, and bin 6 to be "U".
  const std::string log = trv_test::logged([&] { st = rdbin(11, dir + "/bins", d, 6, "ABPLE"); });
  // Skipping the two refused sections still leaves status 0, so they count as reported, not as a
  // failed read.
  EXPECT_EQ(st, 0);
  // Feature 99 and the 40-bin section are skipped after their messages.
  EXPECT_TRUE(trv_test::has_message(log, 413));
  EXPECT_TRUE(trv_test::has_message(log, 223));
  // The refused 40-bin section leaves feature 30 with no bins at all. It is not truncated to some
  // smaller count.
  EXPECT_EQ(d.nbins[30], 0);
  EXPECT_EQ(d.nbins[20], 3);
  // Mode 0: integer bins, the last "U".
  EXPECT_EQ(d.nbins[58], 4);
  // In mode 0 bin k is named k and spans k-1 to k, so bin 2 of feature 58 runs from 1.0 to 2.0,
  // and the last of its 4 bins is renamed "U".
  EXPECT_EQ(trim(d.bin_name[58][2]), "2");
  EXPECT_EQ(d.lower[58][2], 1.0f);
  EXPECT_EQ(d.upper[58][2], 2.0f);
  EXPECT_EQ(trim(d.bin_name[58][4]), "U");
  // Mode 1: names and labels from their columns.
  EXPECT_EQ(trim(d.bin_name[20][1]), "g-");
  EXPECT_EQ(trim(d.bin_label[20][3]), "uu");
  // Mode 2: bounds of bins 1..n-1; bin n keeps those of bin n-1.
  EXPECT_EQ(d.lower[15][2], 0.4f);
  EXPECT_EQ(d.upper[15][3], 1.0f);
  EXPECT_EQ(d.lower[15][4], d.lower[15][3]);
  EXPECT_EQ(d.upper[15][4], d.upper[15][3]);
  EXPECT_EQ(trim(d.bin_name[15][3]), "high");
  // Mode 3: regular bins and label decimals from the width.
  EXPECT_EQ(d.label_decimals[70], 1);
  EXPECT_EQ(d.lower[70][3], 1.0f);
  EXPECT_EQ(d.upper[70][3], 1.5f);
  EXPECT_EQ(trim(d.bin_name[70][2]), "0.5");
  EXPECT_EQ(d.label_decimals[14], 0);
  // Width 15 needs no decimals, so bin 1 of feature 14 is named by its lower end -30 as "-30." and
  // labelled by its upper end -15 as "-15.".
  EXPECT_EQ(trim(d.bin_name[14][1]), "-30.");
  EXPECT_EQ(trim(d.bin_label[14][1]), "-15.");
  EXPECT_EQ(trim(d.bin_name[14][4]), "U");
  // Built-in features: residue codes (bin 22 "u"), residue classes, main-chain classes.
  EXPECT_EQ(trim(d.bin_name[1][1]), std::string(1, restyp_code(1)));
  EXPECT_EQ(trim(d.bin_name[1][22]), "u");
  EXPECT_EQ(d.nbins[1], 22);
  EXPECT_EQ(d.nbins[71], 7);
  EXPECT_EQ(trim(d.bin_name[72][7]), "U");
  EXPECT_EQ(d.lower[71][7], 6.0f);
  EXPECT_EQ(d.upper[71][7], 7.0f);
  EXPECT_EQ(d.nbins[43], 6);
  EXPECT_EQ(trim(d.bin_name[44][3]), "P");
  EXPECT_EQ(trim(d.bin_name[44][6]), "U");
}

TEST_F(FeatureDefs, UnreadableBinSectionNamesFileAndLine) {
  // The section promises 4 mode-2 rows, but its second row " x y" is not numeric, and that row is
  // the fifth line of the file.
  trv_test::write_file(dir + "/bins", "FEATURE 15\nidentity\n 4 2\n 0.0 0.4\n x y\n");
  FeatureDefinitions d;
  int st = 0;
  const std::string log = trv_test::logged([&] { st = rdbin(11, dir + "/bins", d, 0, "AB"); });
  // A bad row fails the whole read with status 1, unlike the skipped sections above. Message 404
  // must carry both the file name and the line of the unreadable row.
  EXPECT_EQ(st, 1);
  EXPECT_TRUE(trv_test::has_message(log, 270));
  ASSERT_TRUE(trv_test::has_message(log, 404));
  EXPECT_NE(log.find("bins"), std::string::npos);
  EXPECT_NE(log.find("line 5"), std::string::npos) << log;
}

TEST_F(FeatureDefs, IniFileItemsKindsLevels) {
  // Feature 58 lists items 1 and 13, and the expectations below read its other fields as kind 23,
  // level 1 and the values 4 and 0. Feature 15 has item 1, kind 7, level 2 and the values 0 and 3.
  trv_test::write_file(dir + "/ini", kdt_test::ini_text({{58, {{1, 13}, 23, 1, 4, 0}}, {15, {{1}, 7, 2, 0, 3}}}));
  FeatureDefinitions d;
  ASSERT_EQ(rdini(11, dir + "/ini", d), 0);
  EXPECT_EQ(d.nitems[58], 2);
  EXPECT_EQ(d.items[58][2], 13);
  EXPECT_EQ(d.precalc_kind[58], 23);
  EXPECT_EQ(d.ini4[58], 4);
  EXPECT_EQ(d.level[15], 2);
  EXPECT_EQ(d.ini5[15], 3);
  // Feature 78 is absent from the ini text, yet it is expected to have kind 5.
  EXPECT_EQ(d.precalc_kind[78], 5);
  // Data item flags, the fifth-value flag and the level class.
  const std::vector<int> list = {58, 15};
  // The second argument is how many entries of the list to use. Items 1 and 13 of feature 58 and
  // item 1 of feature 15 are flagged, item 2 is not, and levels 1 and 2 give class 2.
  trv_test::logged([&] { irddata(list, 2, d); });
  EXPECT_EQ(d.item_flags[1], 1);
  EXPECT_EQ(d.item_flags[13], 1);
  EXPECT_EQ(d.item_flags[2], 0);
  EXPECT_FALSE(d.fifth_flag);
  EXPECT_EQ(d.level_class, 2);
}

TEST(FeatureDefsCases, LevelClasses) {
  trv_test::fresh_status(99);
  // The cases fit reading each level as a set of the bits 1, 2 and 4, and the class as the number
  // of bits set across all listed levels. For example, 3 and 5 together cover 1, 2 and 4, giving
  // class 3, while 2 alone gives class 1.
  struct Case {
    std::vector<int> levels;
    int cls;
  } cases[] = {{{1}, 1}, {{1, 1}, 1}, {{1, 2}, 2}, {{1, 4}, 2}, {{2, 4}, 2}, {{3}, 2}, {{5}, 2},
               {{1, 2, 4}, 3}, {{3, 4}, 3}, {{3, 5}, 3}, {{2, 5}, 3}, {{2}, 1}, {{4}, 1}};
  for (const Case& c : cases) {
    FeatureDefinitions d;
    std::vector<int> list;
    for (size_t i = 0; i < c.levels.size(); ++i) {
      // Levels go to features 1..n, the same 1-based numbers that the list hands to irddata.
      d.level[i + 1] = c.levels[i];
      list.push_back(static_cast<int>(i) + 1);
    }
    trv_test::logged([&] { irddata(list, static_cast<int>(list.size()), d); });
    EXPECT_EQ(d.level_class, c.cls) << "levels " << c.levels.size();
  }
}

TEST(FeatureDefsCases, TableModes) {
  // The pair is two atom-class words. Mode 1 is expected whenever they differ or name single
  // atoms. SDCH on both gives 2, MNCH on both gives 3, and ALLSDCH with "ALL SDCH" gives 4.
  struct Case {
    const char *a, *b;
    int mode;
  } cases[] = {{"CA", "CB", 1},          {"SDCH", "SDCH", 2},          {"SDCH", "MNCH", 1},
               {"MNCH", "MNCH", 3},      {"ALLSDCH", "ALL SDCH", 4}, {"ALL", "CA", 1}};
  for (const Case& c : cases) EXPECT_EQ(table_mode_of(c.a, c.b), c.mode) << c.a << " " << c.b;
}

// ---- Table files -------------------------------------------------------------

class TableFiles : public FeatureDefs {};

// Every header field is compared over dimensions 1..ndim, and the values are compared as whole
// vectors with exact float equality. The two readers must therefore produce bit-identical cells.
void expect_same_table(const FeatureTable& a, const FeatureTable& b) {
  EXPECT_EQ(a.ndim, b.ndim);
  for (int i = 1; i <= a.ndim; ++i) {
    EXPECT_EQ(a.feature[i], b.feature[i]);
    EXPECT_EQ(a.nbins[i], b.nbins[i]);
    EXPECT_EQ(trim(a.name[i]), trim(b.name[i]));
    EXPECT_EQ(a.start[i], b.start[i]);
    EXPECT_EQ(a.end[i], b.end[i]);
    EXPECT_EQ(a.step[i], b.step[i]);
  }
  EXPECT_EQ(a.nalignments, b.nalignments);
  EXPECT_EQ(a.header2, b.header2);
  EXPECT_EQ(a.header3, b.header3);
  EXPECT_EQ(a.total, b.total);
  EXPECT_EQ(a.nelems, b.nelems);
  EXPECT_EQ(a.values, b.values);
  EXPECT_EQ(a.dummy, b.dummy);
  EXPECT_EQ(a.density, b.density);
}

TEST_F(TableFiles, TextAndPythonBinaryTwinReadIdentically) {
  // The twin is written by a python3 script that needs the struct module. Without it there is
  // nothing to compare against, so the test is skipped.
  if (!trv_test::python_has("struct")) GTEST_SKIP() << "python3 not available";
  std::vector<float> cells;
  // The cells are 0.125, 0.375 and so on, each a multiple of 1/8. These are exact in float and
  // short in decimal text, which lets the text and binary readings compare with exact equality.
  for (int c = 0; c < 3 * 4; ++c) cells.push_back(0.25f * static_cast<float>(c) + 0.125f);
  struct Case {
    bool fake, pdf;
  } cases[] = {{false, true}, {false, false}, {true, true}};
  for (const Case& c : cases) {
    const std::string text = dir + "/t.kdt", bin = dir + "/t.bin";
    // Feature 23 has 3 bins and feature 59 has 4, so 3*4=12 cells, which is the element count
    // expected below.
    trv_test::write_file(text, kdt_test::table_text({{23, 3, 1, 3, 1}, {59, 4}}, cells, -1, c.fake, c.pdf));
    int status = 1;
    // The script reads the text table and writes the same table in binary. A nonzero exit status
    // stops the case before either reader runs.
    trv_test::run_capture("/usr/bin/python3 " TRV_SOURCE_DIR "/tests/restraints/kdt_binary_twin.py " + text + " " +
                              bin,
                          &status);
    ASSERT_EQ(status, 0);
    FeatureTable a, b;
    int sa = 1, sb = 1;
    // The form word is upper-cased: "formatted" selects the text form.
    trv_test::logged([&] {
      sa = rdkdt(11, text, "formatted", a);
      sb = rdkdt(11, bin, "UNFORMATTED", b);
    });
    ASSERT_EQ(sa, 0);
    ASSERT_EQ(sb, 0);
    expect_same_table(a, b);
    EXPECT_EQ(a.ndim, 2);
    EXPECT_EQ(a.feature[2], 59);
    EXPECT_EQ(a.nbins[1], 3);
    EXPECT_EQ(a.nalignments, 7);
    EXPECT_EQ(a.header3, 4);
    EXPECT_EQ(a.nelems, 12);
    EXPECT_EQ(a.dummy, c.fake);
    EXPECT_EQ(a.density, c.pdf);
    // A dummy table keeps its header and element count but reads no values.
    EXPECT_EQ(a.values.size(), c.fake ? 0u : 12u);
    if (!c.fake) {
      EXPECT_EQ(a.values[11], cells[11]);
    }
  }
}

TEST_F(TableFiles, FeatureListColumnsAndHeaderCheck) {
  // Running number 1 in columns 1-6, feature 23 in 7-12, 22 bins in 13-18.
  std::string text = kdt_test::table_text({{23, 22}}, std::vector<float>(22, 1.0f), -1, false, true, 10.0f, 11.0f);
  trv_test::write_file(dir + "/t.kdt", text);
  FeatureTable t;
  const std::string log = trv_test::logged([&] { EXPECT_EQ(rdkdt(11, dir + "/t.kdt", "FORMATTED", t), 0); });
  EXPECT_EQ(t.feature[1], 23);
  EXPECT_EQ(t.nbins[1], 22);
  EXPECT_EQ(trim(t.name[1]), "feature 23");
  // Message 415 is logged, yet the read still returns 0, so this header check only reports.
  EXPECT_TRUE(trv_test::has_message(log, 415));
  EXPECT_EQ(t.total, 10.0f);
}

// ---- Strides, cells and ranges -----------------------------------------------

TEST(TableIndex, StridesCellsAndElementCount) {
  // The definitions carry the same bin counts as the table, so initialize meets no bin-count
  // mismatch here.
  trv_test::fresh_status(99);
  FeatureDefinitions d;
  d.nbins[1] = 22;
  d.nbins[43] = 3;
  d.nbins[14] = 37;
  struct Case {
    int nelems;
    int status;
  } cases[] = {{2442, 0}, {2441, 1}};
  // The first case has exactly 22*3*37=2442 elements. The second is one short, which must give
  // status 1 with message 410 and no further checks.
  for (const Case& c : cases) {
    FeatureTable t;
    t.ndim = 3;
    const int f[] = {1, 43, 14}, nb[] = {22, 3, 37};
    PreparedTable p;
    p.nfeat = 3;
    for (int i = 1; i <= 3; ++i) {
      t.feature[i] = p.features[i] = f[i - 1];
      t.nbins[i] = nb[i - 1];
    }
    t.nelems = c.nelems;
    int st = -1;
    const std::string log = trv_test::logged([&] { st = initialize(t, d, p); });
    EXPECT_EQ(st, c.status);
    EXPECT_EQ(trv_test::has_message(log, 410), c.status == 1);
    if (c.status != 0) continue;
    // Whole ranges by default; strides 1, 22, 66.
    EXPECT_EQ(t.start[3], 1);
    EXPECT_EQ(t.end[3], 37);
    EXPECT_EQ(t.step[2], 1);
    // Each stride is the product of the bin counts of the earlier dimensions: 1, then 22, then
    // 22*3=66. The cell count is that product times the last count, 37.
    EXPECT_EQ(p.strides[1], 1);
    EXPECT_EQ(p.strides[2], 22);
    EXPECT_EQ(p.strides[3], 66);
    EXPECT_EQ(p.ncells, 2442);
    // With start 1 and step 1, bins (2, 1, 5) index 1+(2-1)*1+(1-1)*22+(5-1)*66 = 1+1+0+264 = 266.
    // The index is therefore 1-based.
    const std::vector<int> bins = {2, 1, 5};
    EXPECT_EQ(table_cell_index(bins, std::span<const int>(p.strides.data() + 1, 3), 3,
                               std::span<const int>(p.positions.data() + 1, 3),
                               std::span<const int>(t.start.data() + 1, 3), std::span<const int>(t.step.data() + 1, 3)),
              266);
  }
}

TEST(TableIndex, UsedRangesAndBinCountMismatch) {
  trv_test::fresh_status(99);
  FeatureDefinitions d;
  d.nbins[1] = 22;
  d.nbins[59] = 5;
  FeatureTable t;
  t.ndim = 2;
  t.feature[1] = 1;
  // A table holding fewer bins than the definitions must be reported with message 223, listing
  // both counts (22 and 21), but initialize still returns 0.
  t.nbins[1] = 21;  // the definitions give 22
  t.feature[2] = 59;
  t.nbins[2] = 5;
  t.start[2] = 1;
  t.end[2] = 4;
  // The element count uses the table's stored range of 4 bins for feature 59, not its 5 defined
  // bins.
  t.nelems = 21 * 4;
  PreparedTable p;
  p.nfeat = 2;
  p.features[1] = 1;
  p.features[2] = 59;
  p.used_start[2] = -1;  // an offset from the table's start
  p.used_end[2] = 9;     // beyond the table's end
  const std::string log = trv_test::logged([&] { EXPECT_EQ(initialize(t, d, p), 0); });
  EXPECT_TRUE(trv_test::log_starts_with_message(log.substr(trv_test::message_pos(log, 223)), 223, "ichkkdt",
                                                Msg().I(1, 22).I(2, 21).I(3, 1).I(4, 1).I(5, 1)));
  // The requested end of 9 lies past the table's end of 4, which logs message 408 and is cut back
  // to 4.
  EXPECT_TRUE(trv_test::has_message(log, 408));
  EXPECT_EQ(p.used_start[2], 2);
  EXPECT_EQ(p.used_end[2], 4);
  // The used bins are 2..4, which is 3, while the stored bins are the table's 1..4, which is 4.
  EXPECT_EQ(p.used_bins[2], 3);
  EXPECT_EQ(p.stored_bins[2], 4);
}

TEST(TableIndex, GetindAndOdometers) {
  trv_test::fresh_status(99);
  const std::vector<int> list = {5, 7, 9};
  std::vector<int> pos(2, 0);
  // Value 9 is the third entry of the list. Value 8 is not in it, so getind returns 1 and logs
  // message 411.
  std::string log = trv_test::logged([&] { EXPECT_EQ(getind(std::vector<int>{9, 8}, list, pos), 1); });
  EXPECT_EQ(pos[0], 3);
  EXPECT_EQ(pos[1], 3);
  EXPECT_TRUE(trv_test::has_message(log, 411));

  std::vector<int> tuple = {1, 1};
  const std::vector<int> starts = {1, 1}, limits = {2, 3}, steps = {1, 1};
  std::vector<std::vector<int>> seen;
  while (!next_index_tuple(tuple, starts, limits, steps, 2)) seen.push_back(tuple);
  EXPECT_EQ(seen, (std::vector<std::vector<int>>{{1, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 3}}));
  EXPECT_TRUE(next_index_tuple(tuple, starts, limits, steps, 0));

  std::vector<int> comb(2, 0);
  // The true flag starts the sequence: the call returns true and leaves the first combination {1,
  // 2}. Later calls step through the C(4,2)=6 ascending pairs and return true after {3, 4}.
  EXPECT_TRUE(next_combination(comb, 2, 4, true));
  std::vector<std::vector<int>> combs = {comb};
  while (!next_combination(comb, 2, 4, false)) combs.push_back(comb);
  EXPECT_EQ(combs, (std::vector<std::vector<int>>{{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}}));

  float f = 0, r = 0;
  // In both cases the second output is 1 minus the first. A zero first argument gives a fraction
  // of 0.
  saturation_fraction(2.0f, 3, 6.0f, f, r);
  EXPECT_FLOAT_EQ(f, 0.5f);
  EXPECT_FLOAT_EQ(r, 0.5f);
  saturation_fraction(0.0f, 3, 6.0f, f, r);
  EXPECT_EQ(f, 0.0f);
  EXPECT_EQ(r, 1.0f);
}

// ---- Bad files: nothing usable, the file and line named ------------------------

TEST_F(FeatureDefs, BadFilesLeaveNoTable) {
  // Features 16 and 60 are defined here only so that tables on them can be refused with message
  // 407.
  const std::string ini = kdt_test::ini_text({{1, {{1}, 5, 1}}, {58, {{1, 13}, 23, 2}}, {59, {{1, 13}, 23, 2}},
                                              {16, {{1}, 17, 2}}, {60, {{1, 13}, 6, 2}}});
  const std::string bins = "FEATURE 58\nphi class\n 4 0\nFEATURE 59\nphi class\n 4 0\nFEATURE 1\nres\n 22 0\n"
                           "FEATURE 16\npair distance\n 4 0\nFEATURE 60\npsi class\n 4 0\nEND\n";
  const std::vector<float> cells(4 * 4, 0.25f);
  const std::string good = kdt_test::table_text({{58, 4}, {59, 4}}, cells);
  std::string bad_ini = kdt_test::ini_text({});
  // Turning a record's numbers into "five" makes the ini reader fail on a non-numeric field. The
  // search starts at character 200, so the first match after that point is the one changed.
  bad_ini.replace(bad_ini.find(" 0 5 1 0 0", 200), 10, " 0 five");
  // Cutting 12 characters before the end marker leaves a table that stops partway through its
  // data.
  std::string truncated = good.substr(0, good.find("KDT TABLE END") - 12);
  // 17 dimensions of feature 58 must be refused with message 223. The cells are never reached.
  std::vector<Dim> many(17, Dim{58, 4});
  struct Case {
    const char* what;
    std::string ini, bins, table;
    bool bin_file = true;
    const char* file;   // named by message 404
    int extra;          // the reader's own message, 0 for none
  } cases[] = {
      {"truncated table", ini, bins, truncated, true, "t.kdt", 270},
      {"wrong cell count", ini, bins, kdt_test::table_text({{58, 4}, {59, 4}}, std::vector<float>(15, 0.1f)), true,
       "t.kdt", 410},
      {"forbidden feature", ini, bins, kdt_test::table_text({{16, 4}, {59, 4}}, cells), true, "t.kdt", 407},
      {"forbidden kind", ini, bins, kdt_test::table_text({{60, 4}, {59, 4}}, cells), true, "t.kdt", 407},
      {"bad ini record", bad_ini, bins, good, true, "ini", 270},
      {"missing bin file", ini, bins, good, false, "bins", 0},
      {"too many dimensions", ini, bins, kdt_test::table_text(many, cells), true, "t.kdt", 223},
  };
  for (Case& c : cases) {
    trv_test::fresh_status(99);
    // Each case gets its own directory, numbered by its place in the array, so the bin file left
    // out by one case cannot be found from another's files.
    const std::string d = trv_test::temp_dir("kdt_bad_" + std::to_string(&c - cases));
    trv_test::write_file(d + "/ini", c.ini);
    if (c.bin_file) trv_test::write_file(d + "/bins", c.bins);
    trv_test::write_file(d + "/t.kdt", c.table);
    int st = 0;
    const std::string log =
        trv_test::logged([&] { st = initusekdt(11, d + "/t.kdt", d + "/bins", d + "/ini", "CA", "CA", 0); });
    EXPECT_EQ(st, 1) << c.what;
    ASSERT_TRUE(trv_test::has_message(log, 404)) << c.what << "\n" << log;
    // The file name is searched only from message 404 onward, so a mention earlier in the log does
    // not satisfy it.
    EXPECT_NE(log.substr(trv_test::message_pos(log, 404)).find(c.file), std::string::npos) << c.what;
    if (c.extra) {
      EXPECT_TRUE(trv_test::has_message(log, c.extra)) << c.what;
    }
    // Beyond the returned 1, each bad file must also raise the global error status.
    EXPECT_GE(trv_test::error_status(), 1) << c.what;
  }
}

}  // namespace
