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

enum : int {
  SVAR_RR_FILE = 63,
  SVAR_DATABASE_FILE = 64,
  SVAR_CHAINS_LIST = 70,
  SVAR_DATABASE_FORMAT = 84,
  SVAR_PROFILE_FORMAT = 85,
  SVAR_PROFILE_SCORES_FILE = 98,
  IVAR_MINMAX_LENGTH = 84,
  IVAR_PROFILE_ITERATIONS = 85,
  RVAR_MATRIX_OFFSET = 32,
  RVAR_GAP_PENALTIES = 73,
  RVAR_EVALUE_CUTOFF = 96,
  RVAR_PSEUDO_COUNT_SCALE = 99,
  LVAR_CLEAN_SEQUENCES = 88,
  LVAR_CHECK_STATISTICS = 94,
  LVAR_WRITE_SCORES = 95,
  LVAR_INSERT_COLUMNS = 96,
  LVAR_APPEND_FROM_PROFILE = 97,
  LVAR_ADD_TO_ALIGNMENT = 49
};

constexpr int LOG_UNIT = 6;

ProfileHeader profile_header(const std::string& rr_file) {
  ProfileHeader h;
  h.iterations = ivar(IVAR_PROFILE_ITERATIONS);
  h.gap_open = rvar(RVAR_GAP_PENALTIES, 1);
  h.gap_extend = rvar(RVAR_GAP_PENALTIES, 2);
  h.matrix_offset = rvar(RVAR_MATRIX_OFFSET);
  h.rr_file = rr_file;
  return h;
}

}  // namespace

void act110() {
  // "all" is neither generated nor searched.
  std::string chains = svar(SVAR_CHAINS_LIST);
  if (!has_keyword(chains, "all")) chains = find_input_name(SVAR_CHAINS_LIST, "H", EXT_CODE_LISTS);
  const std::string file = find_input_name(SVAR_DATABASE_FILE, "H", EXT_SEQUENCES);
  const std::string format = svar(SVAR_DATABASE_FORMAT);
  SequenceDbSource src;
  src.chain_list = chains;
  src.db_file = file;
  src.format = format;
  src.clean = lvar(LVAR_CLEAN_SEQUENCES);
  src.min_length = ivar(IVAR_MINMAX_LENGTH, 1);
  src.max_length = ivar(IVAR_MINMAX_LENGTH, 2);
  src.verbosity = memory_verbosity();
  read_sequence_db(READ_UNIT, LOG_UNIT, src);
}

void act111() {
  const std::string chains = generate_name(SVAR_CHAINS_LIST, "H");
  const std::string file = generate_name(SVAR_DATABASE_FILE, "H");
  write_sequence_db(WRITE_UNIT, LOG_UNIT, chains, file, svar(SVAR_DATABASE_FORMAT));
}

void act109() {
  const std::string matrix = find_input_name(SVAR_RR_FILE, ".mat", EXT_MATRICES);
  const std::string scores = svar(SVAR_PROFILE_SCORES_FILE);
  ProfileSearchSettings st;
  st.report_level = ivar(IVAR_OUTPUT_CONTROL, 1);
  st.verbosity = memory_verbosity();
  st.gap_open = rvar(RVAR_GAP_PENALTIES, 1);
  st.gap_extend = rvar(RVAR_GAP_PENALTIES, 2);
  st.matrix_offset = rvar(RVAR_MATRIX_OFFSET);
  st.matrix_file = matrix;
  st.iterations = ivar(IVAR_PROFILE_ITERATIONS);
  st.evalue_cutoff = rvar(RVAR_EVALUE_CUTOFF);
  st.pseudo_count_scale = rvar(RVAR_PSEUDO_COUNT_SCALE);
  st.check_statistics = lvar(LVAR_CHECK_STATISTICS);
  st.write_scores = lvar(LVAR_WRITE_SCORES);
  st.scores_file = scores;
  st.insert_columns = lvar(LVAR_INSERT_COLUMNS);
  build_profile(st);
}

void act113() {
  read_profile(READ_UNIT, memory_verbosity(), svar(SVAR_FILE_NAME), svar(SVAR_PROFILE_FORMAT), search_profile);
}

void act114() {
  const std::string rr = svar(SVAR_RR_FILE);
  write_profile(WRITE_UNIT, svar(SVAR_FILE_NAME), search_profile, profile_header(rr), svar(SVAR_PROFILE_FORMAT));
}

void act115() {
  const StrVar& codes = vars::strs.dat(VAR_ALN_CODES);
  aln_to_prof(memory_verbosity(), codes, num_strvals(codes), lvar(LVAR_CLEAN_SEQUENCES));
}

void act81() {
  StrVar& codes = vars::strs.dat(VAR_ALN_CODES);
  if (num_strvals(codes) == 0) return;
  const bool append = lvar(LVAR_ADD_TO_ALIGNMENT);
  if (!append) {
    // The alignment is emptied first; the code list stays.
    auto& A = alignment_data;
    auto& S = aligned_structures;
    delete_alignment(codes, A.naln, A.ialn, alignment_state.deleted, S.memrange, S.memalnchn, S.mematmfull,
                     cap::MAXRES, cap::MAXSEQ, false);
  }
  const int e = sequence_to_ali(codes, vars::strs.dat(VAR_ALN_ATOM_FILES), append);
  if (e > 0) {
    updcod(e, 1);
    alignment_state.nseq = e;
  }
}

void act116() {
  const int n = prof_to_aln(memory_verbosity(), vars::strs.dat(VAR_ALN_CODES), vars::strs.dat(VAR_ALN_ATOM_FILES),
                            lvar(LVAR_APPEND_FROM_PROFILE));
  updcod(n, 1);
}

}  // namespace trv
