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

// Unit numbers handed to the readers and writers: ALIGNMENT_UNIT for the alignment file,
// ATOM_FILE_UNIT for the atom files its entries name, and LOG_UNIT for the log of the alignment
// and chain writers.
constexpr int ALIGNMENT_UNIT = 20;
constexpr int ATOM_FILE_UNIT = 13;
constexpr int LOG_UNIT = 6;

// Slot 1 as a view: the alignment data, alignment_state.nseq, ALIGN_CODES and ATOM_FILES. Each
// call builds a new view, and read_into_slot takes one again after each sizing step rather than
// keeping an older one.
AlignmentSlot current_slot() {
  return slot_view(alignment_data, alignment_state.nseq, top_var(var::ALIGN_CODES), top_var(var::ATOM_FILES));
}

// Slot 2 as a view: the second alignment's data, alignment_state.nseq2, REFERENCE_CODES and
// REFERENCE_ATOM_FILES.
AlignmentSlot second_slot() {
  return slot2_view(alignment2_data, alignment_state.nseq2, top_var(var::REFERENCE_CODES),
                    top_var(var::REFERENCE_ATOM_FILES));
}

// Codes 44 and 87.
void read_into_slot(bool first_slot) {
  // R names the action in messages. The flag also picks the slot's entry-count variable and its
  // counter.
  const std::string_view R = first_slot ? "act44" : "act87";
  const TopVarId<int> count_var = first_slot ? var::ALIGNMENT_ENTRY_COUNT : var::REFERENCE_ENTRY_COUNT;
  // nseq is a reference into alignment_state, so the assignments below change the slot's own
  // count.
  int& nseq = first_slot ? alignment_state.nseq : alignment_state.nseq2;
  const std::string file = find_input_name(var::FILE_NAME, ".A", EXT_ALIGNMENTS);
  // Message 584 reports a slot 1 that has no entry codes, but the read still goes on.
  if (first_slot && num_strvals(top_var(var::ALIGN_CODES)) == 0) wrtmsg(584, R, Msg().I(1, 0));

  PirReadOptions opt;
  const std::string dirs = svar(var::ATOM_FILES_DIRECTORY);
  opt.atom_dirs = dirs;
  opt.water = lvar(var::WATER_IO);
  opt.hetero = lvar(var::HETATM_IO);
  opt.hydrogen = lvar(var::HYDROGEN_IO);
  opt.append = lvar(var::ADD_TO_ALIGNMENT);
  opt.close = lvar(var::CLOSE_ALIGNMENT_FILE);
  opt.reopen = lvar(var::REOPEN_ALIGNMENT_FILE);
  const std::string format = svar(var::ALIGNMENT_FORMAT);
  const bool drop_blank = lvar(var::DROP_GAP_COLUMNS);
  // The read sets eof, which is then stored in ALIGNMENT_FILE_END for later statements to test.
  int eof = 0;

  // The counting read can change the entry-count variable, the slot's counter, the number of codes
  // and naln. These are saved first and restored after sizing, so the real read starts from the
  // same state as a read without the pass.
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
    // Sizing uses the capacity variables as they stand after the counting read.
    size_alignment_arrays(memory_verbosity(), ivar(var::ENTRY_CAPACITY));
    size_model_arrays(memory_verbosity(), ivar(var::RESIDUE_CAPACITY), 0, 1.0f);
    set_intval(top_var(count_var), 1, saved_count, R);
    nseq = saved_nseq;
    // A new view after sizing, so the restored values go into the slot as it now is.
    AlignmentSlot t = first_slot ? current_slot() : second_slot();
    resize_strvals(t.codes, saved_codes, R);
    t.naln = saved_naln;
  } else {
    // Without the counting pass, the arrays are sized from the capacities as they already stand.
    size_alignment_arrays(memory_verbosity(), ivar(var::ENTRY_CAPACITY));
    size_model_arrays(memory_verbosity(), ivar(var::RESIDUE_CAPACITY), 0, 1.0f);
  }

  // The view is taken again after sizing, for the real read.
  AlignmentSlot s = first_slot ? current_slot() : second_slot();
  // The read starts from no more entries than there are codes. For example, ALIGNMENT_ENTRY_COUNT
  // 5 with 3 codes gives 3.
  nseq = std::min(ivar(count_var), num_strvals(s.codes));
  read_alignment(ALIGNMENT_UNIT, ATOM_FILE_UNIT, file, s, cap::MAXRES, cap::MAXSEQ, drop_blank, false, format, opt,
                 eof);
  set_intval(top_var(var::ALIGNMENT_FILE_END), 1, eof, R);
  // The slot's code and atom-file variables and its entry count are set to the count the read left
  // in the view.
  updcod(s.nseq, first_slot ? 1 : 2);
  // Only slot 1 has the deleted flag. A new read makes its alignment usable again.
  if (first_slot) alignment_state.deleted = 0;
  // The view is taken once more, because updcod resized the code and atom-file variables.
  AlignmentSlot d = first_slot ? current_slot() : second_slot();
  descaln(file, d.naln, d.nseq, d.codes, d.nresn, d.nsegmn, d.atom_files, d.name);
}

}  // namespace

void read_alignment_action() { read_into_slot(true); }

void read_second_alignment_action() { read_into_slot(false); }

// Code 45: removes the alignment and its aligned-structure memory. The code variables and the
// counter then follow the number of codes that remain.
void delete_alignment_action() {
  auto& A = alignment_data;
  auto& S = aligned_structures;
  StrVar& codes = top_var(var::ALIGN_CODES);
  delete_alignment(codes, A.naln, A.ialn, alignment_state.deleted, S.memrange, S.memalnchn, S.mematmfull, cap::MAXRES,
                   cap::MAXSEQ, true);
  updcod(num_strvals(codes), 1);
  alignment_state.nseq = num_strvals(codes);
}

// Code 61: writes slot 1 to a file named from FILE_NAME with ".A".
void write_alignment_action() {
  const std::string file = make_output_name(var::FILE_NAME, ".A");
  AlignmentSlot s = current_slot();
  // The count written is the number of codes, not alignment_state.nseq.
  s.nseq = num_strvals(s.codes);
  if (num_strvals(top_var(var::ALIGN_CODES)) == 0 || s.nseq < 1) wrtmsg(584, "act61", Msg().I(1, 0));
  // No alignment (none read, or one that kept no entry): nothing to write,
  // and no file that no reader would take.
  if (s.nseq < 1) return;
  PapAnnotations ann;
  const std::string words = svar(var::ALIGNMENT_ANNOTATIONS);
  ann.words = words;
  ann.conservation_pairs = lvar(var::PAIRWISE_CONSERVATION);
  ann.conservation_group = ivar(var::ALIGN_BLOCK);
  // The accuracy values cover the first naln entries, held within 0..ubound. For example, naln 120
  // with ubound 100 gives 100 values, and naln -1 gives none. Without storage the span is empty.
  const Array<float>& acc = alignment_data.alnacc;
  ann.accuracy = acc.allocated ? std::span<const float>(acc.begin_ptr(), static_cast<size_t>(std::clamp(
                                                                               s.naln, 0, acc.ubound())))
                               : std::span<const float>();
  ann.profile = &alignment_data.prof;
  write_alignment(WRITE_UNIT, LOG_UNIT, file, svar(var::ALIGNMENT_FORMAT), s, ann, true);
}

// Code 100: v holds the five EXPANSION_RANGES values. need is the entry count after expansion. For
// example, v = {1,3,10,12,2} with 4 codes gives (12-10+1)*(3-1+1)+4-2 = 11.
void expand_alignment_action() {
  const int v[5] = {ivar(var::EXPANSION_RANGES, 1), ivar(var::EXPANSION_RANGES, 2), ivar(var::EXPANSION_RANGES, 3),
                    ivar(var::EXPANSION_RANGES, 4), ivar(var::EXPANSION_RANGES, 5)};
  const int n = num_strvals(top_var(var::ALIGN_CODES));
  // The product is computed in 64 bits, so large ranges cannot overflow int before they are
  // compared with the limit.
  const int64_t need = (static_cast<int64_t>(v[3]) - v[2] + 1) * (static_cast<int64_t>(v[1]) - v[0] + 1) + n - v[4];
  // A count the memory cannot hold sizes nothing: the expansion then reports
  // it (355) and leaves the alignment as it is.  The request is what the
  // sizing of the next statement gives the new entry count (two more than the
  // entries), so that it does not size again.
  if (need <= alignment_entry_limit()) {
    // The capacity never shrinks here. For example, ENTRY_CAPACITY 8 with need 11 asks for 12, and
    // ENTRY_CAPACITY 20 keeps 20.
    const int request = clamp_capacity(std::max<int64_t>(ivar(var::ENTRY_CAPACITY), need + 1));
    size_alignment_arrays(memory_verbosity(), request);
  }
  // The view is taken after any resizing.
  AlignmentSlot s = current_slot();
  const std::string root = svar(var::FILE_NAME_ROOT), id = svar(var::FILE_IDENTIFIER), ext = svar(var::FILE_EXTENSION);
  expand_alignment(s, v, root, id, ext, cap::MAXSEQ, cap::MAXRES);
  // The code variables and slot 1's counter follow the entry count that the expansion left.
  updcod(num_strvals(top_var(var::ALIGN_CODES)), 1);
  alignment_state.nseq = num_strvals(top_var(var::ALIGN_CODES));
}

// Code 107: passes the model file header's fields and the chain filter from the variables to
// make_chains. make_chains writes the model residues' chains as sequence files rooted at
// FILE_NAME.
void write_chain_files_action() {
  const auto& M = model_residues;
  const auto& H = model_file_header.fields;
  ChainHeader h;
  h.type = H.entry_type;
  h.name = H.name;
  h.source = H.source;
  h.resol = H.resolution;
  h.rfactr = H.rfactor;
  ChainFilter f;
  // wanted and format are held in locals for the length of the make_chains call.
  const std::string wanted = svar(var::ACCEPTED_ENTRY_TYPES), format = svar(var::ALIGNMENT_FORMAT);
  f.wanted_types = wanted;
  f.resolution_limit = rvar(var::RESOLUTION_LIMIT);
  f.min_length = ivar(var::MIN_CHAIN_LENGTH);
  f.max_nonstandard = ivar(var::MAX_NONSTANDARD_COUNT);
  f.trim_ends = lvar(var::TRIM_CHAIN_ENDS);
  f.min_standard = ivar(var::MIN_STANDARD_RESIDUES);
  f.format = format;
  make_chains(WRITE_UNIT, LOG_UNIT, cspan(M.resnum), cspan(M.chain), cspan(M.resnam), M.nres, svar(var::FILE_NAME), h,
              f);
}

// Code 119: trims slot 1 against the TRIM_ENTRIES and BASE_ENTRIES lists, with the entry count
// taken from the number of codes.
void trim_overhangs_action() {
  AlignmentSlot s = current_slot();
  s.nseq = num_strvals(s.codes);
  TrimOptions opt;
  const std::string dirs = svar(var::ATOM_FILES_DIRECTORY);
  opt.atom_dirs = dirs;
  opt.overhang = ivar(var::OVERHANG);
  opt.water = lvar(var::WATER_IO);
  opt.hetero = lvar(var::HETATM_IO);
  opt.hydrogen = lvar(var::HYDROGEN_IO);
  // min_base is passed as a variable, and whatever value the trimming leaves in it is written back
  // to MIN_BASE_ENTRIES.
  int min_base = ivar(var::MIN_BASE_ENTRIES);
  trim_alignment_overhangs(ATOM_FILE_UNIT, s, str_values(var::TRIM_ENTRIES), str_values(var::BASE_ENTRIES), min_base,
                           opt);
  set_intval(top_var(var::MIN_BASE_ENTRIES), 1, min_base, "act119");
}

}  // namespace trv
