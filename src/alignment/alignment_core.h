// Routines that keep the parts of an alignment slot consistent: default
// headers, segments from chain-break letters, removal of columns, chain breaks,
// residue indices and residue-to-position maps, and the alignment summary.
//
// Positions run 1..naln, entries 1..nseq; the arrays are those of one slot
// (alignment_slot.h) and are trusted to be sized for the counts given.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "alignment/alignment_slot.h"

namespace trv {

// Gap and chain-break letters of the residue-type library.
char gap_letter();
char break_letter();

// With `flag` set: default headers (entry type "structureX", ranges filled) and
// segments for every entry; nothing otherwise.
void init_alignment_entries(bool flag, AlignmentSlot& s);
// Default headers of entries 1..nseq: the entry type, the atom file (the code
// where the list has none or a blank), names "undefined", resolution and
// R-factor -1.0, and with `range_flag` the range FIRST/@ to LAST/blank.
void defaln(bool range_flag, std::string_view type, int nseq, AlignmentSlot& s);
// Segments of entries first..last from the chain-break letters of the text.
// More than `maxseg` segments: message 223 once per entry, and the residues
// beyond join the last segment.
void defseg(AlignmentSlot& s, int first, int last, int maxseg);
// Drops positions at which no entry 1..nseq has a residue; `map` (when not
// empty, elements for positions 1..MAXRES) receives each old position's new
// position, 0 for dropped ones.  Only ialn changes.
void remove_gap_columns(Array2<int>& ialn, int nseq, int& naln, std::span<int> map = {});
// Drops positions at which every entry's letter is the gap letter or a blank.
void remove_blank_columns(Array2<int>& ialn, Array2<char>& caln, int nseq, int& naln);
// Packs every entry's non-gap letters (and their ialn) to the left.
void ungap_alignment_text(Array2<int>& ialn, Array2<char>& caln, int nseq, int naln);
// Of each run of chain-break letters only the first stays (the rest become gaps).
void merge_break_runs(Array2<char>& caln, int nseq, int naln);
// Every chain-break letter becomes the gap letter.
void breaks_to_gaps(Array2<char>& caln, int nseq, int naln);
// nresn, invaln, ccaln and irestypn from ialn and caln.
void index_alignment(AlignmentSlot& s, int nseq, int naln);
// invaln from ialn (residues 1..MAXRES of entries 1..nseq zeroed first).
void invert_alignment(const Array2<int>& ialn, Array2<int>& invaln, int naln, int nseq);
// The alignment text and invaln from ialn and the residue letters.
void alignment_text_from_index(const Array2<int>& ialn, int nseq, int naln, const Array2<char>& ccaln,
                               Array2<int>& invaln, Array2<char>& caln);
// Splits "residue:chain" at its first colon (message 287 when there is none
// or it is the first character).
void rngchn(std::string& chain, std::string& residue, std::string_view text);
// The alignment summary in the log (output-control flag 2).
void descaln(std::string_view file_name, int naln, int nseq, const StrVar& codes, const Array<int>& nresn,
             const Array<int>& nsegmn, const StrVar& atom_files, const Array<std::string>& name);
// Position-based weights of entries first..last over positions 1..npos.
void position_weights20(const Array2<int>& irestypn, const Array2<int>& ialn, int first, int last, int npos,
                        std::span<float> weights);

}  // namespace trv
