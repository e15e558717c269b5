// Actions of codes 44, 45, 61, 87, 100, 107 and 119: reading, deleting,
// writing, expanding and trimming the alignments, and writing the model's
// chains as sequence files.
#include <algorithm>
#include <cstdint>

#include "aligncmds/delete_alignment.h"
#include "aligncmds/expand_alignment.h"
#include "alignment/alignment_core.h"
#include "alignment/alignment_state.h"
#include "alignment/make_chains.h"
#include "alignment/read_alignment.h"
#include "alignment/trim_overhangs.h"
#include "alignment/write_alignment.h"
#include "commands/action_frame.h"
#include "commands/actions.h"
#include "data/allocators.h"
#include "data/groups.h"
#include "libfiles/model_reader.h"
#include "commands/command_support.h"
#include "shell/messages.h"
#include "shell/strings.h"
#include "shell/variables.h"

namespace trv {

namespace {

enum : int {
  SVAR_ALIGNMENT_FORMAT = 44,
  SVAR_ANNOTATIONS = 46,
  SVAR_ATOM_FILE_DIRECTORIES = 67,
  SVAR_ACCEPTED_TYPES = 83,
  SVAR_TRIM_ENTRIES = 87,
  SVAR_BASE_ENTRIES = 88,
  IVAR_CONSERVATION_GROUP = 54,
  IVAR_OVERHANG = 60,
  IVAR_EXPANSION = 76,
  IVAR_RESIDUE_CAPACITY = 78,
  IVAR_MIN_CHAIN_LENGTH = 81,
  IVAR_MIN_STANDARD = 82,
  IVAR_ENTRY_CAPACITY = 87,
  IVAR_FILE_END = 88,
  IVAR_MIN_BASE = 89,
  IVAR_MAX_NONSTANDARD = 94,
  RVAR_RESOLUTION_LIMIT = 86,
  LVAR_DROP_GAP_COLUMNS = 42,
  LVAR_WATER = 45,
  LVAR_HETERO = 46,
  LVAR_HYDROGEN = 47,
  LVAR_APPEND = 49,
  LVAR_CONSERVATION_PAIRS = 54,
  LVAR_TRIM_CHAIN_ENDS = 82,
  LVAR_CLOSE = 89,
  LVAR_REOPEN = 90
};

constexpr int ALIGNMENT_UNIT = 20;
constexpr int ATOM_FILE_UNIT = 13;
constexpr int LOG_UNIT = 6;

AlignmentSlot current_slot() {
  return slot_view(alignment_data, alignment_state.nseq, vars::strs.dat(VAR_ALN_CODES),
                   vars::strs.dat(VAR_ALN_ATOM_FILES));
}

AlignmentSlot second_slot() {
  return slot2_view(alignment2_data, alignment_state.nseq2, vars::strs.dat(VAR_ALN2_CODES),
                    vars::strs.dat(VAR_ALN2_ATOM_FILES));
}

// Codes 44 and 87.
void read_into_slot(bool first_slot) {
  const std::string_view R = first_slot ? "act44" : "act87";
  const int count_var = first_slot ? VAR_ALN_COUNT : VAR_ALN2_COUNT;
  int& nseq = first_slot ? alignment_state.nseq : alignment_state.nseq2;
  const std::string file = find_input_name(SVAR_FILE_NAME, ".A", EXT_ALIGNMENTS);
  if (first_slot && num_strvals(vars::strs.dat(VAR_ALN_CODES)) == 0) wrtmsg(584, R, Msg().I(1, 0));

  PirReadOptions opt;
  const std::string dirs = svar(SVAR_ATOM_FILE_DIRECTORIES);
  opt.atom_dirs = dirs;
  opt.water = lvar(LVAR_WATER);
  opt.hetero = lvar(LVAR_HETERO);
  opt.hydrogen = lvar(LVAR_HYDROGEN);
  opt.append = lvar(LVAR_APPEND);
  opt.close = lvar(LVAR_CLOSE);
  opt.reopen = lvar(LVAR_REOPEN);
  const std::string format = svar(SVAR_ALIGNMENT_FORMAT);
  const bool drop_blank = lvar(LVAR_DROP_GAP_COLUMNS);
  int eof = 0;

  if (opt.close) {
    // Sizing pass: learn the entries of the file, size, and put the counts back.
    AlignmentSlot s = first_slot ? current_slot() : second_slot();
    const int saved_count = ivar(count_var), saved_nseq = nseq, saved_codes = num_strvals(s.codes),
              saved_naln = s.naln;
    PirReadOptions counting = opt;
    counting.counting = true;
    int ignored = 0;
    read_alignment(ALIGNMENT_UNIT, ATOM_FILE_UNIT, file, s, cap::MAXRES, cap::MAXSEQ, drop_blank, false, format,
                   counting, ignored);
    size_alignment_arrays(memory_verbosity(), ivar(IVAR_ENTRY_CAPACITY));
    size_model_arrays(memory_verbosity(), ivar(IVAR_RESIDUE_CAPACITY), 0, 1.0f);
    set_intval(vars::ints.dat(count_var), 1, saved_count, R);
    nseq = saved_nseq;
    AlignmentSlot t = first_slot ? current_slot() : second_slot();
    resize_strvals(t.codes, saved_codes, R);
    t.naln = saved_naln;
  } else {
    size_alignment_arrays(memory_verbosity(), ivar(IVAR_ENTRY_CAPACITY));
    size_model_arrays(memory_verbosity(), ivar(IVAR_RESIDUE_CAPACITY), 0, 1.0f);
  }

  AlignmentSlot s = first_slot ? current_slot() : second_slot();
  nseq = std::min(ivar(count_var), num_strvals(s.codes));
  read_alignment(ALIGNMENT_UNIT, ATOM_FILE_UNIT, file, s, cap::MAXRES, cap::MAXSEQ, drop_blank, false, format, opt,
                 eof);
  set_intval(vars::ints.dat(IVAR_FILE_END), 1, eof, R);
  updcod(s.nseq, first_slot ? 1 : 2);
  if (first_slot) alignment_state.deleted = 0;
  AlignmentSlot d = first_slot ? current_slot() : second_slot();
  descaln(file, d.naln, d.nseq, d.codes, d.nresn, d.nsegmn, d.atom_files, d.name);
}

}  // namespace

void act44() { read_into_slot(true); }

void act87() { read_into_slot(false); }

void act45() {
  auto& A = alignment_data;
  auto& S = aligned_structures;
  StrVar& codes = vars::strs.dat(VAR_ALN_CODES);
  delete_alignment(codes, A.naln, A.ialn, alignment_state.deleted, S.memrange, S.memalnchn, S.mematmfull, cap::MAXRES,
                   cap::MAXSEQ, true);
  updcod(num_strvals(codes), 1);
  alignment_state.nseq = num_strvals(codes);
}

void act61() {
  const std::string file = make_output_name(SVAR_FILE_NAME, ".A");
  if (num_strvals(vars::strs.dat(VAR_ALN_CODES)) == 0) wrtmsg(584, "act61", Msg().I(1, 0));
  AlignmentSlot s = current_slot();
  s.nseq = num_strvals(s.codes);
  PapAnnotations ann;
  const std::string words = svar(SVAR_ANNOTATIONS);
  ann.words = words;
  ann.conservation_pairs = lvar(LVAR_CONSERVATION_PAIRS);
  ann.conservation_group = ivar(IVAR_CONSERVATION_GROUP);
  const Array<float>& acc = alignment_data.alnacc;
  ann.accuracy = acc.allocated ? std::span<const float>(acc.begin_ptr(), static_cast<size_t>(std::clamp(
                                                                               s.naln, 0, acc.ubound())))
                               : std::span<const float>();
  ann.profile = &alignment_data.prof;
  write_alignment(WRITE_UNIT, LOG_UNIT, file, svar(SVAR_ALIGNMENT_FORMAT), s, ann, true);
}

void act100() {
  const int v[5] = {ivar(IVAR_EXPANSION, 1), ivar(IVAR_EXPANSION, 2), ivar(IVAR_EXPANSION, 3),
                    ivar(IVAR_EXPANSION, 4), ivar(IVAR_EXPANSION, 5)};
  const int n = num_strvals(vars::strs.dat(VAR_ALN_CODES));
  const int64_t need = (static_cast<int64_t>(v[3]) - v[2] + 1) * (static_cast<int64_t>(v[1]) - v[0] + 1) + n - v[4];
  const int request = clamp_capacity(std::max<int64_t>(ivar(IVAR_ENTRY_CAPACITY), need));
  size_alignment_arrays(memory_verbosity(), request);
  AlignmentSlot s = current_slot();
  const std::string root = svar(SVAR_NAME_ROOT), id = svar(SVAR_FILE_ID), ext = svar(SVAR_FILE_EXTENSION);
  expand_alignment(s, v, root, id, ext, cap::MAXSEQ, cap::MAXRES);
  updcod(num_strvals(vars::strs.dat(VAR_ALN_CODES)), 1);
  alignment_state.nseq = num_strvals(vars::strs.dat(VAR_ALN_CODES));
}

void act107() {
  const auto& M = model_residues;
  const auto& H = model_file_header.fields;
  ChainHeader h;
  h.type = H.entry_type;
  h.name = H.name;
  h.source = H.source;
  h.resol = H.resolution;
  h.rfactr = H.rfactor;
  ChainFilter f;
  const std::string wanted = svar(SVAR_ACCEPTED_TYPES), format = svar(SVAR_ALIGNMENT_FORMAT);
  f.wanted_types = wanted;
  f.resolution_limit = rvar(RVAR_RESOLUTION_LIMIT);
  f.min_length = ivar(IVAR_MIN_CHAIN_LENGTH);
  f.max_nonstandard = ivar(IVAR_MAX_NONSTANDARD);
  f.trim_ends = lvar(LVAR_TRIM_CHAIN_ENDS);
  f.min_standard = ivar(IVAR_MIN_STANDARD);
  f.format = format;
  make_chains(WRITE_UNIT, LOG_UNIT, cspan(M.resnum), cspan(M.chain), cspan(M.resnam), M.nres, svar(SVAR_FILE_NAME),
              h, f);
}

void act119() {
  AlignmentSlot s = current_slot();
  s.nseq = num_strvals(s.codes);
  TrimOptions opt;
  const std::string dirs = svar(SVAR_ATOM_FILE_DIRECTORIES);
  opt.atom_dirs = dirs;
  opt.overhang = ivar(IVAR_OVERHANG);
  opt.water = lvar(LVAR_WATER);
  opt.hetero = lvar(LVAR_HETERO);
  opt.hydrogen = lvar(LVAR_HYDROGEN);
  int min_base = ivar(IVAR_MIN_BASE);
  trim_alignment_overhangs(ATOM_FILE_UNIT, s, str_values(SVAR_TRIM_ENTRIES), str_values(SVAR_BASE_ENTRIES), min_base,
                           opt);
  set_intval(vars::ints.dat(IVAR_MIN_BASE), 1, min_base, "act119");
}

}  // namespace trv
