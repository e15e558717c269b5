// Start-up loading with the shipped library, its consistency checks and the
// start state; emptying the alignment.
#include <gtest/gtest.h>

#include <vector>

#include "aligncmds/delete_alignment.h"
#include "alignment/alignment_state.h"
#include "data/allocators.h"
#include "data/capacities.h"
#include "data/groups.h"
#include "energy/schedule.h"
#include "libfiles/mainchain.h"
#include "libfiles/radii.h"
#include "libfiles/resdih.h"
#include "libfiles/restraint_libs.h"
#include "libfiles/score_matrix.h"
#include "libfiles/sstruc.h"
#include "libfiles_fixture.h"
#include "shell/strings.h"
#include "shell/random.h"
#include "shell/library_list.h"
#include "program/load_libraries.h"
#include "data/model_segments.h"

using namespace trv;
using namespace libfiles_test;
using trv_test::count_message;
using trv_test::error_status;
using trv_test::lib_file;
using trv_test::logged;
using trv_test::set_int_var;
using trv_test::set_str_var;

namespace {

// The variables that start-up reads, as "top.ini" gives them.
void startup_vars(int stop_on_error) {
  // Variables 62 and 76 point at the atom-class and residue-type libraries of the build tree.
  // Capacities are reset before inienv builds the library list.
  trv_test::fresh_status(stop_on_error);
  ivar(var::OUTPUT_CONTROL, 5) = 0;
  set_str_var(36, "");
  set_int_var(37, {-1357});
  set_int_var(42, {7});
  set_str_var(62, lib_file("atom_classes.lib"));
  set_str_var(76, lib_file("restyp.lib"));
  reset_capacities();
  inienv();  // the build tree's library list
}

std::string run_topini() {
  // Returns only the log written while topini runs.
  return logged([] { topini(); });
}

// Lines of the log at warning or error level.
std::vector<std::string> bad_lines(const std::string& log) {
  std::vector<std::string> out;
  for (const std::string& line : trv_test::lines_of(log))
    if (line.find("W> ") != std::string::npos || line.find("E> ") != std::string::npos) out.push_back(line);
  return out;
}

}  // namespace

TEST(Topini, ShippedLibraryLoadsCleanly) {
  startup_vars(1);
  // State that start-up must clear.
  model_segments.nsegm = 3;
  disulfide_list.nssb = 2;
  alignment_state.nseq2 = 4;
  optimization_schedule.nsteps = 9;
  std::string log;
  ASSERT_NO_THROW(log = run_topini());
  // Any warning or error line fails this check, and the offending lines are printed.
  EXPECT_EQ(bad_lines(log), std::vector<std::string>{});
  // The later tests provoke messages in the range 627 to 636; with the shipped files none of them
  // may appear.
  for (int n = 627; n <= 636; ++n) EXPECT_EQ(count_message(log, n), 0) << n;
  EXPECT_EQ(error_status(), 0);
  // 263 reports nine dihedral types; 274 and 257 agree on the class count.
  EXPECT_NE(log.find("Dihedral library read:       9 dihedral types"), std::string::npos) << log;
  EXPECT_EQ(residue_dihedral_library.ndihtyp, 9);
  const std::string letters(trim(mainchain_class_maps.letters));
  EXPECT_NE(log.find("Main-chain class letters: " + letters), std::string::npos);
  // The class count is right-aligned in eight columns, so five classes are preceded by seven
  // blanks.
  EXPECT_NE(log.find("Main-chain class library read:" + std::string(8 - std::to_string(letters.size()).size(), ' ') +
                     std::to_string(letters.size()) + " classes"),
            std::string::npos);
  EXPECT_EQ(mainchain_class_library.nclass, mainchain_class_maps.nclass);
  // Tables filled.
  EXPECT_GT(radii_library.ntypes, 0);
  ASSERT_GT(undefined_atom_type, 0);
  EXPECT_EQ(radii_library.names(undefined_atom_type), "UNDF");
  EXPECT_EQ(residue_score_matrix.kind, 1.0f);
  EXPECT_EQ(sstruc_library.nentries, 2);
  EXPECT_EQ(feature_library.nphycns, 35);
  EXPECT_GT(atom_class_library.ngrpatm, 0);
  // Start-up sizes both atom-class capacities to the library counts plus 10.
  EXPECT_EQ(cap::MGRPATM, atom_class_library.ngrpatm + 10);
  EXPECT_EQ(cap::MATTMOD, atom_class_library.nattmod + 10);
  EXPECT_EQ(pdb_entry_list.count, 0);
  // The start state.
  EXPECT_EQ(ivar(var::RAND_SEED), 1);
  EXPECT_EQ(ivar(var::N_SCHEDULE), 1);
  EXPECT_EQ(optimization_schedule.nsteps, 1);
  EXPECT_EQ(optimization_schedule.span[1][0], 0);
  EXPECT_EQ(optimization_schedule.span[1][1], 1000000);
  EXPECT_EQ(optimization_schedule.factor[1][1], 1.0f);
  EXPECT_EQ(optimization_schedule.factor[1][35], 1.0f);
  EXPECT_EQ(model_segments.nsegm, 0);
  EXPECT_EQ(disulfide_list.nssb, 0);
  EXPECT_EQ(alignment_state.nseq2, 0);
  EXPECT_EQ(alignment_state.deleted, 1);
  EXPECT_EQ(trim(alignment_state.code_selection), "@");
  EXPECT_EQ(contact_range, 25.0f);
}

// The same seed gives the same generator state, and the variable reads 1.
TEST(Topini, RandomWarmUpIsReproducible) {
  startup_vars(1);
  run_topini();
  // Both runs hand the same seed to subtractive_random, so the first numbers drawn must be equal.
  int s = ivar(var::RAND_SEED);
  const float a = subtractive_random(s);
  startup_vars(1);
  run_topini();
  s = ivar(var::RAND_SEED);
  EXPECT_EQ(ivar(var::RAND_SEED), 1);
  EXPECT_EQ(subtractive_random(s), a);
}

namespace {

std::string swapped_radii14() {
  std::vector<std::string> lines = trv_test::lines_of(trv_test::read_file(lib_file("radii14.lib")));
  // Swap the first two type lines (after the marker, the count and the header).
  size_t first = 0;
  while (first < lines.size() && lines[first].rfind("# START:", 0) != 0) ++first;
  // Skip the marker line, the count and the header to reach the first type line.
  first += 3;
  std::swap(lines[first], lines[first + 1]);
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  return scratch("radii14_swapped.lib", text);
}

}  // namespace

TEST(Topini, SwappedRadiiGive630Twice) {
  startup_vars(2);
  // The library path is saved and restored so that later tests read the shipped file again.
  const std::string keep = library_list::RADII14_LIB;
  library_list::RADII14_LIB = swapped_radii14();
  const std::string log = run_topini();
  library_list::RADII14_LIB = keep;
  // Each of the two swapped types now differs from its counterpart, giving one 630 per type. The
  // change of order triggers neither 628 nor 631.
  EXPECT_EQ(count_message(log, 630), 2);
  EXPECT_EQ(count_message(log, 628), 0);
  EXPECT_EQ(count_message(log, 631), 0);
}

TEST(Topini, SimilarityMatrixGives636) {
  startup_vars(2);
  const std::string keep = library_list::RR_MAT;
  // The shipped matrix has kind 1. A similarity matrix in its place logs 636 once and is still
  // loaded, with kind -1.
  library_list::RR_MAT = lib_file("blosum62.mat");
  const std::string log = run_topini();
  library_list::RR_MAT = keep;
  EXPECT_EQ(count_message(log, 636), 1);
  EXPECT_EQ(residue_score_matrix.kind, -1.0f);
}

TEST(Topini, ClassCountMismatchAndMissingUndf) {
  startup_vars(2);
  const std::string keep_mnch = library_list::MNCH1_LIB, keep_radii = library_list::RADII_LIB;
  // Four classes here against five elsewhere trigger 633, as the logged counts show.
  library_list::MNCH1_LIB = scratch("mnch1_4.lib", "# START:\n4\nALA 1 1 1 1\n");
  // This radii file holds one carbon type and no UNDF type.
  library_list::RADII_LIB = scratch("radii_no_undf.lib", "# START:\n1\nheader\n  1 C     1.00\n");
  const std::string log = run_topini();
  library_list::MNCH1_LIB = keep_mnch;
  library_list::RADII_LIB = keep_radii;
  EXPECT_EQ(count_message(log, 633), 1);
  EXPECT_NE(log.find("Main-chain class counts differ:       5 and       4"), std::string::npos);
  EXPECT_EQ(count_message(log, 627), 1);
  EXPECT_EQ(count_message(log, 628), 1);
  EXPECT_EQ(count_message(log, 629), 1);
  EXPECT_EQ(count_message(log, 630), 1);  // the one type of RADII_LIB differs from the first of RADII14_LIB
  EXPECT_EQ(count_message(log, 631), 0);  // UNDF is in the 1-4 list, whose index is kept
  EXPECT_GT(undefined_atom_type, 0);
}

TEST(DeleteAlignment, EmptiesTheAlignment) {
  fresh_run();
  reset_capacities();
  // Small capacities: 4 positions and 3 sequences.
  cap::MAXRES = 4;
  cap::MAXSEQ = 3;
  allocate_all_data(0);
  alignment_data.ialn(2, 3) = 7;
  aligned_structures.mematmfull(2, 1) = fixed_len("/some/file.pdb", 256);
  StrVar codes;
  resize_strvals(codes, 2, "test");
  int naln = 3, deleted = 0;
  delete_alignment(codes, naln, alignment_data.ialn, deleted, aligned_structures.memrange, aligned_structures.memalnchn,
                   aligned_structures.mematmfull, cap::MAXRES, cap::MAXSEQ, false);
  // Deleting zeroes the alignment count and the position table, and sets the deleted flag to 1.
  EXPECT_EQ(naln, 0);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(alignment_data.ialn(2, 3), 0);
  EXPECT_EQ(trim(aligned_structures.mematmfull(2, 1)), "56@");
  // With the last argument false the code list keeps its two values; with true it is emptied.
  EXPECT_EQ(num_strvals(codes), 2);
  delete_alignment(codes, naln, alignment_data.ialn, deleted, aligned_structures.memrange, aligned_structures.memalnchn,
                   aligned_structures.mematmfull, cap::MAXRES, cap::MAXSEQ, true);
  EXPECT_EQ(num_strvals(codes), 0);
}
