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
#include "sequences/sequence_search.h"
#include "data/allocators.h"
#include "sequences/seqfilter.h"
#include "shell/variables.h"

namespace trv {

namespace {

// These are the fixed I/O units passed to the search, clustering and comparison routines.
constexpr int LOG_UNIT = 6;
constexpr int LIST_UNIT = 16;
constexpr int GROUP_UNIT = 12;
constexpr int STRUCTURE_UNIT = 13;
// The size passed to sequence_comparison as its comparison dimension.
constexpr int COMPARISON_DIMENSION = 150;

// The database sequences the code list names (never more than the database holds).
int database_count() {
  // For example, 120 codes in the list with a database extent of 100 give 100. An unallocated
  // database gives 0.
  const int n = num_strvals(codep);
  return sequence_db.nseqdb.allocated ? std::min(n, sequence_db.nseqdb.extent()) : 0;
}

// A view of the first n code-list values, with no copy made. It is empty when n is 0 or less.
std::span<const std::string> database_codes(int n) {
  return n > 0 ? std::span<const std::string>(codep.val.begin_ptr(), static_cast<size_t>(n))
               : std::span<const std::string>();
}

}  // namespace

void search_sequences_action() {
  if (!database_present("act74")) return;
  // Sizing: the alignment, then the residue request of the longest chain.
  const int verbosity = memory_verbosity();
  // The alignment is sized for at least 80 entries, whatever ENTRY_CAPACITY requests.
  size_alignment_arrays(verbosity, std::max(ivar(var::ENTRY_CAPACITY), 80));
  const int n = database_count();
  int longest = 0;
  // The longest chain is taken over only the n counted database sequences.
  for (int c = 1; c <= n; ++c) longest = std::max(longest, sequence_db.nseqdb(c));
  const std::string target = find_input_name(var::FILE_NAME, ".A", EXT_CHAINS);
  // The target must fit as well: an empty database, or one of chains much
  // shorter than the target, would leave it no room.
  const int target_length =
      target_positions(READ_UNIT, STRUCTURE_UNIT, target, list_value(top_var(var::ALIGN_CODES), 1), PirReadOptions{});
  // For example, a longest chain of 300 with a residue capacity of 200 gives 1.5 × 300 = 450. A
  // target of 500 positions would then raise L to 500.
  const int L = std::max(static_cast<int>(1.5 * static_cast<double>(std::max(longest, ivar(var::RESIDUE_CAPACITY)))),
                         target_length);
  size_model_arrays(verbosity, L, 0, 1.4f);

  const std::string matrix = find_input_name(var::RR_FILE, ".mat", EXT_MATRICES);
  SequenceSearchSettings s;
  s.randomizations = ivar(var::RANDOMIZATIONS);
  s.listed = ivar(var::TOP_CHAINS_LISTED);
  s.diagonal = ivar(var::OFF_DIAGONAL);
  s.overhang = ivar(var::OVERHANG);
  s.gap_intro = rvar(var::GAP_PENALTIES_1D, 1);
  s.gap_ext = rvar(var::GAP_PENALTIES_1D, 2);
  s.cutoff1 = rvar(var::SIGNIF_CUTOFF, 1);
  s.cutoff2 = rvar(var::SIGNIF_CUTOFF, 2);
  s.offset = rvar(var::MATRIX_OFFSET);
  s.randomize_threshold = rvar(var::RANDOMIZE_THRESHOLD);
  const std::string chains = svar(var::CHAINS_LIST), groups = svar(var::SEQUENCE_GROUP_FILE);
  const std::string idopt = svar(var::SEARCH_OPTIONS), outopt = svar(var::OUTPUT),
                    ann = svar(var::ALIGNMENT_ANNOTATIONS);
  const std::string database = svar(var::SEQ_DATABASE_FILE), atom_dirs = svar(var::ATOM_FILES_DIRECTORY);
  s.matrix_file = matrix;
  s.target_file = target;
  s.chain_list = chains;
  s.group_file = groups;
  s.identity_option = idopt;
  s.output_option = outopt;
  s.annotations = ann;
  s.database_file = database;
  s.write_table = lvar(var::WRITE_SEARCH_TABLE);
  s.local = lvar(var::LOCAL_ALIGNMENT);
  s.window = lvar(var::RANDOMIZE_TOP_SCORES);
  s.in_unit = READ_UNIT;
  s.group_unit = GROUP_UNIT;
  s.struct_unit = STRUCTURE_UNIT;
  s.table_unit = WRITE_UNIT;
  s.log_unit = LOG_UNIT;
  PirReadOptions reader;
  reader.atom_dirs = atom_dirs;
  reader.water = lvar(var::WATER_IO);
  reader.hetero = lvar(var::HETATM_IO);
  reader.hydrogen = lvar(var::HYDROGEN_IO);
  AlignmentSlot slot =
      slot_view(alignment_data, alignment_state.nseq, top_var(var::ALIGN_CODES), top_var(var::ATOM_FILES));
  // The seed value after the search is stored back into RAND_SEED, so later commands continue from
  // it and do not repeat the same random numbers.
  int32_t seed = ivar(var::RAND_SEED);
  sequence_search(slot, reader, seed, alignment_state.deleted, s, L, sequence_db, n, database_codes(n));
  ivar(var::RAND_SEED) = seed;
  // The entry count and the code and atom-file lists follow the alignment.
  updcod(alignment_state.nseq, 1);
}

void cluster_sequences_action() {
  // Clustering also needs a loaded database and returns early without one.
  if (!database_present("act120")) return;
  const std::string matrix = find_input_name(var::RR_FILE, ".mat", EXT_MATRICES);
  SeqfilterSettings s;
  s.gap_intro = rvar(var::GAP_PENALTIES_1D, 1);
  s.gap_ext = rvar(var::GAP_PENALTIES_1D, 2);
  s.offset = rvar(var::MATRIX_OFFSET);
  // The identity cutoff, length-difference bound and coverage bound are passed to seqfilter as
  // integers.
  s.identity_cutoff = ivar(var::IDENTITY_CUTOFF);
  s.length_bound = ivar(var::LENGTH_DIFFERENCE_MAX);
  s.coverage_bound = ivar(var::COVERAGE_BOUND);
  const int n = database_count();
  seqfilter(READ_UNIT, LOG_UNIT, WRITE_UNIT, LIST_UNIT, s, matrix, sequence_db, n, database_codes(n),
            svar(var::SEQUENCE_GROUPS_FILE), svar(var::REPRESENTATIVES_FILE));
}

void compare_sequences_action() {
  const std::string matrix = find_input_name(var::RR_FILE, ".A", EXT_MATRICES);
  const std::string matrix_out = make_output_name(var::MATRIX_FILE, ".M");
  const std::string variability_out = make_output_name(var::VARIABILITY_FILE, ".V");
  const StrVar& codes = top_var(var::ALIGN_CODES);
  // Never more entries than the alignment holds.
  const AlignmentData& a = alignment_data;
  // held is the smaller of the entry count and the second extent of ialn, or 0 when ialn is
  // unallocated. For example, 5 codes with nseq 3 give n = 3.
  const int held = a.ialn.allocated ? std::min(alignment_state.nseq, a.ialn.extent(2)) : 0;
  const int n = std::min(num_strvals(codes), held);
  SequenceComparisonInput in;
  in.n = n;
  // When n is 0, the code and resolution views are empty and naln is passed as 0, so no alignment
  // positions are read.
  in.codes = n > 0 ? std::span<const std::string>(codes.val.begin_ptr(), static_cast<size_t>(n))
                   : std::span<const std::string>();
  in.resol = n > 0 ? std::span<const float>(a.resol.begin_ptr(), static_cast<size_t>(n)) : std::span<const float>();
  in.irestypn = &a.irestypn;
  in.ialn = &a.ialn;
  in.naln = n > 0 ? a.naln : 0;
  in.allowed_gaps = ivar(var::ALLOWED_GAPS);
  // The model's B values and residue-to-atom starts are passed on along with the alignment
  // entries.
  sequence_comparison(READ_UNIT, WRITE_UNIT, LOG_UNIT, matrix, in, model_atoms.biso, model_residues.iatmr1,
                      model_residues.nres, model_atoms.natm, COMPARISON_DIMENSION, matrix_out, variability_out);
}

}  // namespace trv
