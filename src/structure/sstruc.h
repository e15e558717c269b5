// Secondary structure from C-alpha distances (module getdata_routines): the
// windows of a structure matched against the ideal fragments of the
// secondary-structure library, with kinks, strand partners and short
// elements cleaned up, and the secondary-structure file.
//
// Codes per residue: 1 strand, 2 helix, -1 terminus, -2 kink, 0 none.
// Scores per C-alpha position p and library entry e (three each: S1 the
// distance RMS deviation of the window starting at p, S2 its largest distance
// difference, S3 the distance to the nearest other strand residue) are stored
// at scores[(k - 1) + 3 ((p - 1) + maxres (e - 1))].  Arrays are 0-based spans
// standing for 1-based elements.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "data/structure_view.h"
#include "libfiles/sstruc.h"

namespace trv {

constexpr int SS_STRAND = 1;
constexpr int SS_HELIX = 2;
constexpr int SS_TERMINUS = -1;
constexpr int SS_KINK = -2;
constexpr int N_SS_SCORES = 3;

// Message of an entry shorter than three residues, which is skipped
// (I1 the entry, I2 its length).
constexpr int MSG_SSTRUC_SHORT_ENTRY = 689;

// codes(1..n), the C-alpha position of each residue pos(1..n) (0 without
// one) and the scores, for the structure's n = nres residues and natm atoms;
// `strand_code` is the code whose elements need partner strands.  Reads
// natm, nres, x, y, z, iresatm and atmnam of the structure.
void compute_sstruc(const StructureView& v, const SstrucLibrary& lib, std::span<int> codes, std::span<float> scores,
                    int maxres, int strand_code, std::span<int> pos);

// True when residue i belongs to an element of code g: codes(i) = g, or a
// kink or terminus after a residue of g, or a kink before one.
bool in_sstruc_element(std::span<const int> codes, int i, int n, int g);

// The secondary-structure file: a legend, a header and one line per residue
// with the scores of the strand entry (index `strand_entry`) and of the helix
// entry (`helix_entry`) at the residue's C-alpha, and its code.
void wrss(int unit, std::string_view file_name, std::span<const int> codes, int n,
          std::span<const std::string> resnum, std::span<const std::string> resnam, std::span<const float> scores,
          int nentries, std::span<const int> pos, int strand_entry, int helix_entry, int maxres);

}  // namespace trv
