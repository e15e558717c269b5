// Actions of codes 81, 109, 110, 111, 113, 114, 115 and 116: the sequence
// database, the search profile, the iterative profile search and the model
// as an alignment entry.
#include <string>

#include "aligncmds/delete_alignment.h"
#include "alignment/alignment_state.h"
#include "data/capacities.h"
#include "data/groups.h"
#include "commands/action_frame.h"
#include "commands/actions.h"
#include "commands/command_support.h"
#include "data/sequence_groups.h"
#include "sequences/build_profile.h"
#include "sequences/profile_conversion.h"
#include "sequences/profile_files.h"
#include "sequences/sequence_db.h"
#include "shell/strings.h"
#include "shell/variables.h"

namespace trv {

namespace {

// The unit that the database and profile routines write their log to.
constexpr int LOG_UNIT = 6;

// Collects the iteration count, the two 1D gap penalties and the matrix offset from the variables,
// together with the matrix file name the caller passes.
ProfileHeader profile_header(const std::string& rr_file) {
  ProfileHeader h;
  h.iterations = ivar(var::N_PROF_ITERATIONS);
  h.gap_open = rvar(var::GAP_PENALTIES_1D, 1);
  h.gap_extend = rvar(var::GAP_PENALTIES_1D, 2);
  h.matrix_offset = rvar(var::MATRIX_OFFSET);
  h.rr_file = rr_file;
  return h;
}

}  // namespace

void read_sequence_database_action() {
  // "all" is neither generated nor searched.
  std::string chains = svar(var::CHAINS_LIST);
  // A chain list containing the keyword "all" is passed on as it stands. Any other list is
  // resolved as an input file name with the code-list extensions.
  if (!has_keyword(chains, "all")) chains = find_input_name(var::CHAINS_LIST, "H", EXT_CODE_LISTS);
  const std::string file = find_input_name(var::SEQ_DATABASE_FILE, "H", EXT_SEQUENCES);
  const std::string format = svar(var::SEQ_DATABASE_FORMAT);
  SequenceDbSource src;
  src.chain_list = chains;
  src.db_file = file;
  src.format = format;
  src.clean = lvar(var::CLEAN_SEQUENCES);
  src.min_length = ivar(var::MINMAX_DB_SEQ_LEN, 1);
  src.max_length = ivar(var::MINMAX_DB_SEQ_LEN, 2);
  src.verbosity = memory_verbosity();
  read_sequence_db(READ_UNIT, LOG_UNIT, src);
}

void write_sequence_database_action() {
  // An empty database is not written: no database reader takes a file
  // without entries.
  if (!database_present("act111")) return;
  // Both names are generated from their variables, unlike the reader, which searches for existing
  // files.
  const std::string chains = generate_name(var::CHAINS_LIST, "H");
  const std::string file = generate_name(var::SEQ_DATABASE_FILE, "H");
  write_sequence_db(WRITE_UNIT, LOG_UNIT, chains, file, svar(var::SEQ_DATABASE_FORMAT));
}

// This returns at once when no database is loaded; nothing is read or built in that case.
void profile_search_action() {
  if (!database_present("act109")) return;
  const std::string matrix = find_input_name(var::RR_FILE, ".mat", EXT_MATRICES);
  const std::string scores = svar(var::PROFILE_SCORES_FILE);
  ProfileSearchSettings st;
  st.report_level = ivar(var::OUTPUT_CONTROL, 1);
  st.verbosity = memory_verbosity();
  st.gap_open = rvar(var::GAP_PENALTIES_1D, 1);
  st.gap_extend = rvar(var::GAP_PENALTIES_1D, 2);
  st.matrix_offset = rvar(var::MATRIX_OFFSET);
  st.matrix_file = matrix;
  st.iterations = ivar(var::N_PROF_ITERATIONS);
  st.evalue_cutoff = rvar(var::EVALUE_CUTOFF);
  st.pseudo_count_scale = rvar(var::PSEUDO_COUNT_SCALE);
  st.check_statistics = lvar(var::CHECK_SCORE_STATISTICS);
  st.write_scores = lvar(var::WRITE_PROFILE_SCORES);
  st.scores_file = scores;
  st.insert_columns = lvar(var::INSERT_PROFILE_COLUMNS);
  build_profile(st);
}

void read_profile_action() {
  read_profile(READ_UNIT, memory_verbosity(), svar(var::FILE_NAME), svar(var::PROFILE_FORMAT), search_profile);
}

void write_profile_action() {
  // The header stores the raw RR_FILE value, not a resolved file path.
  const std::string rr = svar(var::RR_FILE);
  write_profile(WRITE_UNIT, svar(var::FILE_NAME), search_profile, profile_header(rr), svar(var::PROFILE_FORMAT));
}

void alignment_to_profile_action() {
  const StrVar& codes = top_var(var::ALIGN_CODES);
  aln_to_prof(memory_verbosity(), codes, num_strvals(codes), lvar(var::CLEAN_SEQUENCES));
}

void sequence_to_alignment_action() {
  StrVar& codes = top_var(var::ALIGN_CODES);
  // With no alignment codes, the action returns before anything is deleted, even when appending is
  // off.
  if (num_strvals(codes) == 0) return;
  const bool append = lvar(var::ADD_TO_ALIGNMENT);
  if (!append) {
    // The alignment is emptied first; the code list stays.
    auto& A = alignment_data;
    auto& S = aligned_structures;
    // This runs only when appending is off, so the existing alignment is cleared before the new
    // entries are made.
    delete_alignment(codes, A.naln, A.ialn, alignment_state.deleted, S.memrange, S.memalnchn, S.mematmfull,
                     cap::MAXRES, cap::MAXSEQ, false);
  }
  const int e = sequence_to_ali(codes, top_var(var::ATOM_FILES), append);
  // Only a positive entry count updates the code lists and nseq. Otherwise the count is left as it
  // was, even though the alignment may already have been emptied.
  if (e > 0) {
    updcod(e, 1);
    alignment_state.nseq = e;
  }
}

void profile_to_alignment_action() {
  const int n = prof_to_aln(memory_verbosity(), top_var(var::ALIGN_CODES), top_var(var::ATOM_FILES),
                            lvar(var::APPEND_FROM_PROFILE));
  // Unlike the sequence case, the returned count is passed to updcod with no check for a positive
  // value.
  updcod(n, 1);
}

}  // namespace trv
