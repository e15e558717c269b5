// Actions of codes 74, 78 and 120: the search of the sequence database for
// relatives of a target, the comparison of the aligned sequences and the
// clustering of the database.
#include <algorithm>
#include <span>
#include <string>

#include "commands/action_frame.h"
#include "commands/actions.h"
#include "alignment/alignment_state.h"
#include "commands/command_support.h"
#include "data/groups.h"
#include "data/model_groups.h"
#include "data/sequence_groups.h"
#include "sequences/sequence_comparison.h"
#include "sequences/seqfilter.h"
#include "shell/variables.h"

namespace trv {

namespace {

enum : int {
  SVAR_VARIABILITY_FILE = 35,
  SVAR_MATRIX_FILE = 48,
  SVAR_RR_FILE = 63,
  SVAR_GROUPS_FILE = 96,
  SVAR_REPRESENTATIVES_FILE = 97,
  RVAR_MATRIX_OFFSET = 32,
  RVAR_GAP_PENALTIES_1D = 73,
  IVAR_ALLOWED_GAPS = 53,
  IVAR_IDENTITY_CUTOFF = 91,
  IVAR_LENGTH_DIFFERENCE = 92,
  IVAR_COVERAGE_BOUND = 93
};

constexpr int LOG_UNIT = 6;
constexpr int LIST_UNIT = 16;
constexpr int COMPARISON_DIMENSION = 150;

// The database sequences the code list names (never more than the database holds).
int database_count() {
  const int n = num_strvals(codep);
  return sequence_db.nseqdb.allocated ? std::min(n, sequence_db.nseqdb.extent()) : 0;
}

std::span<const std::string> database_codes(int n) {
  return n > 0 ? std::span<const std::string>(codep.val.begin_ptr(), static_cast<size_t>(n))
               : std::span<const std::string>();
}

}  // namespace

void act120() {
  const std::string matrix = find_input_name(SVAR_RR_FILE, ".mat", EXT_MATRICES);
  SeqfilterSettings s;
  s.gap_intro = rvar(RVAR_GAP_PENALTIES_1D, 1);
  s.gap_ext = rvar(RVAR_GAP_PENALTIES_1D, 2);
  s.offset = rvar(RVAR_MATRIX_OFFSET);
  s.identity_cutoff = ivar(IVAR_IDENTITY_CUTOFF);
  s.length_bound = ivar(IVAR_LENGTH_DIFFERENCE);
  s.coverage_bound = ivar(IVAR_COVERAGE_BOUND);
  const int n = database_count();
  seqfilter(READ_UNIT, LOG_UNIT, WRITE_UNIT, LIST_UNIT, s, matrix, sequence_db, n, database_codes(n),
            svar(SVAR_GROUPS_FILE), svar(SVAR_REPRESENTATIVES_FILE));
}

void act78() {
  const std::string matrix = find_input_name(SVAR_RR_FILE, ".A", EXT_MATRICES);
  const std::string matrix_out = make_output_name(SVAR_MATRIX_FILE, ".M");
  const std::string variability_out = make_output_name(SVAR_VARIABILITY_FILE, ".V");
  const StrVar& codes = vars::strs.dat(VAR_ALN_CODES);
  // Never more entries than the alignment holds.
  const AlignmentData& a = alignment_data;
  const int held = a.ialn.allocated ? std::min(alignment_state.nseq, a.ialn.extent(2)) : 0;
  const int n = std::min(num_strvals(codes), held);
  SequenceComparisonInput in;
  in.n = n;
  in.codes = n > 0 ? std::span<const std::string>(codes.val.begin_ptr(), static_cast<size_t>(n))
                   : std::span<const std::string>();
  in.resol = n > 0 ? std::span<const float>(a.resol.begin_ptr(), static_cast<size_t>(n)) : std::span<const float>();
  in.irestypn = &a.irestypn;
  in.ialn = &a.ialn;
  in.naln = n > 0 ? a.naln : 0;
  in.allowed_gaps = ivar(IVAR_ALLOWED_GAPS);
  sequence_comparison(READ_UNIT, WRITE_UNIT, LOG_UNIT, matrix, in, model_atoms.biso, model_residues.iatmr1,
                      model_residues.nres, model_atoms.natm, COMPARISON_DIMENSION, matrix_out, variability_out);
}

}  // namespace trv
