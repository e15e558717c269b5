// Shared data groups of the alignments: the current alignment, the second
// (reference) alignment and the structure data of the alignment entries.
//
// Positions and residues are sized by MAXRES, entries by MAXSEQ, atoms by
// MAXATM.  Arrays with two capacities are resized by both allocators concerned
// (amaxres and amaxseq, or amaxatm and amaxseq).
#pragma once

#include <array>
#include <string>

#include "data/model_groups.h"
#include "data/store.h"
#include "shell/array.h"

namespace trv {

constexpr int MAX_ENTRY_SEGMENTS = 60;  // segments of one alignment entry
constexpr int N_PROFILE_VALUES = 4;     // prof
constexpr int N_NEIGHBOURS = 50;        // ineigh
constexpr int N_DATA_KINDS = 6;         // kinds of cached structure data per entry
constexpr int N_VAR_COLUMNS = 16;       // var
constexpr int N_PDF_COLUMNS = 50;       // pdf

constexpr int MAX_ALIGNMENT_COMMENTS = 50;  // comment lines kept with an alignment file
constexpr int ALIGNMENT_COMMENT_LEN = 80;

constexpr int SEGMENT_ID_LEN = 20;
constexpr int ENTRY_TEXT_LEN = 80;      // prottyp, name, source
constexpr int FILE_PATH_LEN = 256;      // atmfull, mematmfull

// The current alignment (count naln).
struct AlignmentData {
  int naln = 0;                 // positions
  Array2<int> ialn;             // (MAXRES, MAXSEQ) residue of each entry at each position, 0 for a gap
  Array2<char> caln;            // (MAXRES, MAXSEQ) alignment text, the gap letter for a gap
  Array2<int> invaln;           // (MAXRES, MAXSEQ) position of each residue
  Array2<int> irestypn;         // (MAXRES, MAXSEQ) residue type of each residue
  Array2<char> ccaln;           // (MAXRES, MAXSEQ) one-letter code of each residue
  Array<int> nresn;             // (MAXSEQ) residues of each entry
  Array<int> nsegmn;            // (MAXSEQ) segments of each entry
  Array2<int> iress1n, iress2n; // (60, MAXSEQ) first and last residue of each segment
  Array2<std::string> segidn = text_array<2>(SEGMENT_ID_LEN);
  Array2<std::string> range = text_array<2>(RESIDUE_NUMBER_LEN);  // (2, MAXSEQ) first and last residue id
  Array2<std::string> alnchn = text_array<2>(CHAIN_ID_LEN);       // (2, MAXSEQ) their chain ids
  Array<std::string> prottyp = text_array(ENTRY_TEXT_LEN);        // entry type
  Array<std::string> name = text_array(ENTRY_TEXT_LEN);           // protein name
  Array<std::string> source = text_array(ENTRY_TEXT_LEN);
  Array<float> resol, rfactr;   // (MAXSEQ) resolution and R-factor, -1.0 when not given
  Array<std::string> atmfull = text_array(FILE_PATH_LEN);         // full path of the atom file
  Array<bool> codein;           // (MAXSEQ) the entry's code was found
  Array<float> alnacc;          // (MAXRES) accuracy of each position
  Array2<float> prof;           // (MAXRES, 4) structural profile values
  PhantomArray<2> gapdst;       // (0..MAXRES+1, 0..MAXRES+1) sized and reported only
  PhantomArray<2> var;          // (MAXSEQ, 16) sized and reported only
  PhantomArray<2> pdf;          // (MAXSEQ, 50) sized and reported only
  // Comment lines of the alignment file read last (1..ncomments, 80 characters).
  std::array<std::string, MAX_ALIGNMENT_COMMENTS + 1> comments;
  int ncomments = 0;
};

// The second alignment, the reference of alignment comparisons (count naln2).
struct Alignment2Data {
  int naln2 = 0;
  Array2<int> ialn2;
  Array2<char> caln2;
  Array2<int> invaln2;
  Array2<int> irestypn2;
  Array2<char> ccaln2;
  Array<int> nresn2;
  Array<int> nsegmn2;
  Array2<int> iress1n2, iress2n2;
  Array2<std::string> segidn2 = text_array<2>(SEGMENT_ID_LEN);
  Array2<std::string> range2 = text_array<2>(RESIDUE_NUMBER_LEN);
  Array2<std::string> alnchn2 = text_array<2>(CHAIN_ID_LEN);
  Array<std::string> prottyp2 = text_array(ENTRY_TEXT_LEN);
  Array<std::string> name2 = text_array(ENTRY_TEXT_LEN);
  Array<std::string> source2 = text_array(ENTRY_TEXT_LEN);
  Array<float> resol2, rfactr2;
  Array<bool> codein2;
  std::array<std::string, MAX_ALIGNMENT_COMMENTS + 1> comments2;
  int ncomments2 = 0;
};

// The structure data of each alignment entry, loaded on demand and cached per
// entry and kind of data under the keys memrange, memalnchn and mematmfull.
struct AlignedStructures {
  Array2<float> xn, yn, zn;     // (MAXATM, MAXSEQ) coordinates
  Array2<float> bison;          // (MAXATM, MAXSEQ) temperature factor
  Array2<std::string> atmnamn = text_array<2>(ATOM_NAME_LEN);
  // (MAXATM, MAXSEQ) element symbol of each atom: its file's (columns 77-78)
  // or, where that gives none, what its and its residue's names tell there;
  // an entry copied from the model holds the model's (model_groups.h).
  Array2<ElementSymbol> elementn;
  Array2<int> iresatmn;         // (MAXATM, MAXSEQ) residue of each atom
  Array3<int> indats2n;         // (2, MAXATM, MAXSEQ)
  Array2<int> iatmr1n;          // (MAXRES, MAXSEQ) first atom of each residue
  Array2<std::string> resnumn = text_array<2>(RESIDUE_NUMBER_LEN);
  Array2<std::string> resnamn = text_array<2>(RESIDUE_NAME_LEN);
  Array2<std::string> chainn = text_array<2>(CHAIN_ID_LEN);
  Array2<int> isstruc;          // (MAXRES, MAXSEQ) secondary-structure code
  Array2<int> neigh;            // (MAXRES, MAXSEQ) number of neighbour residues
  Array3<int> ineigh;           // (50, MAXRES, MAXSEQ) neighbour residues
  Array2<int> imnchw;           // (MAXRES, MAXSEQ) main-chain class
  Array2<int> idsta1, idsta2;   // (MAXRES, MAXSEQ) atoms of the distance atom types
  Array2<float> acc;            // (MAXRES, MAXSEQ) residue accessibility
  Array2<float> curvn;          // (MAXRES, MAXSEQ) main-chain curvature
  Array3<float> dih;            // (MAXRES, 9, MAXSEQ) dihedral angles
  Array3<int> idihc;            // (MAXRES, 9, MAXSEQ) dihedral classes
  Array3<int> idih;             // (MAXRES, 9, MAXSEQ)
  Array<int> natmn;             // (MAXSEQ) atoms of each entry
  Array<int> iresol, iacont;    // (MAXSEQ)
  Array<bool> accepts;          // (MAXSEQ) a structure entry whose atoms are loaded
  Array2<int> iglbsim;          // (MAXSEQ, MAXSEQ) global similarity class
  Array2<float> fractglsim;     // (MAXSEQ, MAXSEQ) global similarity fraction
  Array3<std::string> memrange = text_array<3>(RESIDUE_NUMBER_LEN);  // (2, 6, MAXSEQ) cache keys
  Array3<std::string> memalnchn = text_array<3>(CHAIN_ID_LEN);       // (2, 6, MAXSEQ)
  Array2<std::string> mematmfull = text_array<2>(FILE_PATH_LEN);     // (6, MAXSEQ)
};

extern AlignmentData alignment_data;
extern Alignment2Data alignment2_data;
extern AlignedStructures aligned_structures;

}  // namespace trv
