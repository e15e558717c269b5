// The small routines of the structure comparison: the undefined-value
// default, the mode pick and one cell of the detailed table.
#include <gtest/gtest.h>

#include <string>

#include "aligncmds/compare.h"
#include "data/residue_types.h"
#include "data/store.h"
#include "shell/alloc.h"
#include "test_support.h"

using namespace trv;

TEST(Compare, DefinedOrDefaultAndPick) {
  EXPECT_EQ(defined_or_default(-999.0f), 0.0f);
  EXPECT_EQ(defined_or_default(9999.0f), 0.0f);
  EXPECT_EQ(defined_or_default(-170.5f), -170.5f);
  EXPECT_EQ(pick_by_flag(1.0f, 2.0f, 1), 1.0f);
  EXPECT_EQ(pick_by_flag(1.0f, 2.0f, 2), 2.0f);
  EXPECT_EQ(pick_by_flag(1.0f, 2.0f, 0), 2.0f);
}

TEST(Compare, DetailedTableCell) {
  trv_test::fresh_status();
  trv_test::read_residue_types();
  // Entry 1 has residue 2 at position 1 and a gap at position 2.
  Array2<int> ialn, imnchw;
  Array2<std::string> resnum = text_array<2>(5);
  Array2<char> ccaln;
  Array3<int> idihc;
  realloc2(ialn, 1, 2, 1, 1, 0, "test", "ialn");
  realloc2(imnchw, 1, 2, 1, 1, 0, "test", "imnchw");
  realloc2(resnum, 1, 2, 1, 1, 0, "test", "resnum");
  realloc2(ccaln, 1, 2, 1, 1, 0, "test", "ccaln");
  reallocate(idihc, {1, 1, 1}, {2, 9, 1}, 0, "test", "idihc");
  ialn(1, 1) = 2;
  ialn(2, 1) = 0;
  resnum(2, 1) = "  17A";
  ccaln(2, 1) = 'W';
  imnchw(2, 1) = 6;  // one past the five library classes: undefined
  for (int t = 1; t <= 9; ++t) idihc(2, t, 1) = t % 4 + 1;
  AlignedCell cell;
  EXPECT_EQ(format_aligned_row(1, 1, cell, "1234", "ABPLEU", ialn, resnum, imnchw, ccaln, 9, idihc), 2);
  EXPECT_EQ(cell.resnum, "  17A");
  EXPECT_EQ(cell.letter, 'W');
  EXPECT_EQ(cell.mainchain, 'U');
  EXPECT_EQ(cell.digits, "234123412");
  EXPECT_EQ(format_aligned_row(2, 1, cell, "1234", "ABPLEU", ialn, resnum, imnchw, ccaln, 9, idihc), 0);
  EXPECT_EQ(cell.resnum, " ----");
  EXPECT_EQ(cell.letter, residue_type_library.gap_letter);
  EXPECT_EQ(cell.mainchain, '-');
  EXPECT_EQ(cell.digits, "---------");
}
