// Structure data of the alignment's entries and its cache (module
// getdata_routines): the atoms of every structure entry read into the entry's
// slice of `aligned_structures`, and five kinds of per-residue features
// computed on request.  Each kind of data of each entry is remembered with the
// key it was computed under (the entry's residue range, its two chain ids and
// its atom file), so that an unchanged key neither reads the file again nor
// recomputes the feature.
//
// The loaders work on the shared groups `alignment_data` and
// `aligned_structures`; the callers size them (entries, residues, atoms).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/alignment_groups.h"
#include "libfiles/sstruc.h"
#include "structure/dihedrals.h"

namespace trv {

// Kinds of cached data.
enum : int {
  KIND_ATOMS = 1,
  KIND_ACCESSIBILITY = 2,
  KIND_NEIGHBOURS = 3,
  KIND_DIHEDRALS = 4,
  KIND_SSTRUC = 5,
  KIND_CURVATURE = 6
};

// True when any part of entry e's current key differs from the record of kind k.
bool getdata_changed(int k, int e);
// `on`: entry e's current key becomes the record of kind k; otherwise the
// record is invalidated (it then matches no entry).
void getdata_memorise(int k, int e, bool on);

// Whether entry i of the current alignment is of a structure type
// ("structure", "structureX", "structureN", "structureM"): the entries whose
// atom files the structure loader reads.
bool is_structure_entry(int i);

// The structure loader, for entries 1..n.  `alignment_empty`: the alignment
// holds no entries yet (the entries are then made from the structures, and
// the alignment length `naln` starts from 0).  Entry codes `codes`, atom-file
// directories `dirs`, `severity` for a missing atom file (0 or 1), and the
// reader's water, hetero and hydrogen switches.  An entry whose file is
// missing, does not read or does not match its sequence is rejected (message
// 288, `accepts` false) and its record invalidated, so that the next request
// tries again.  An entry's file is found by `entry_atom_file`: the file its
// header names (`files.fields`, the alignment's atom-file list) when that is
// found, else the file of its code.  `files.located`, when given, holds the
// atom files a lookup of the same entries has just found (`get_naln`); an
// entry whose located file still exists is read from it without a second
// search.
struct EntryAtomFiles {
  std::span<const std::string> fields;   // the entries' atom-file header fields
  std::span<const std::string> located;  // files already found
};
void rdabrk(int unit, int severity, bool alignment_empty, int& naln, int n, std::span<const std::string> codes,
            std::string_view dirs, bool water, bool hetero, bool hydrogen, int maxseg = MAX_ENTRY_SEGMENTS,
            const EntryAtomFiles& files = {});

// The feature loaders, for the accepted entries 1..n whose record of their
// kind changed.
// Accessibility: value `column` (1..10) of each residue's record into `acc`;
// `count` 0 gives message 293 (the computation goes on).
void mkapsa(int acctype, int n, float probe, float step, std::span<const float> type_radii, int column, int count);
void getdata_neighbours(int n, float cutoff, int side, int capacity = N_NEIGHBOURS);
void getdata_dihedrals(int n, int ntypes, const DihedralLibraryAtoms& lib);
void getdata_sstruc(int n, const SstrucLibrary& lib, int strand_code = 1);
void getdata_curvature(int n);

// A chain break of a structure: residues j and j + 1 both hold their
// main-chain C and N atoms, but the C atom of j lies farther than this from
// the N atom of j + 1 (residues are missing between them).
constexpr float PEPTIDE_BREAK_DISTANCE = 2.0f;
// The chain breaks of structure entry e as loaded: element j (1..nres - 1)
// is 1 when the chain breaks after residue j; element 0 and element nres are
// 0.  Empty for an entry that is not loaded.  A residue without its C or N
// atom makes no break (a CA-only structure has none).
std::vector<char> entry_chain_breaks(int e);

// Consecutive target residues whose template residues' CA atoms lie farther
// apart than this ask the template to close a gap.
constexpr float TARGET_GAP_LIMIT = 8.0f;
// Two CA atoms that one peptide bond joins lie 3.8 A apart (trans) or 2.9 A
// (cis): farther than this, no peptide bond joins them.
constexpr float PEPTIDE_CA_LIMIT = 4.2f;
// Consecutive residues i, i + 1 of a target entry whose aligned residues r1,
// r2 of a template entry have CA atoms more than a limit apart: a gap in the
// target that the template would have to close (residues missing from the
// template, or a break of its chain).
struct TemplateGap {
  int position = 0, next_position = 0;  // alignment positions of i and i + 1
  int entry = 0;                        // the template
  int residue = 0, next_residue = 0;    // r1, r2 of the template
  float distance = 0.0f;                // CA-CA, A
};
// Those pairs of entry `target`, residue by residue, each residue over the
// template entries `templates` in their order; the templates' CA atoms are
// aligned_structures.idsta1 (0: none), which the caller fills.  A distance
// of exactly `limit` is no gap.
std::vector<TemplateGap> target_template_gaps(int target, std::span<const int> templates, float limit);

// Everything `getdata` may load, as its caller passes it.
struct GetdataSettings {
  int unit = 11;
  int severity = 1;
  bool alignment_empty = false;
  std::span<const std::string> codes;
  std::span<const std::string> atom_files;  // the entries' atom-file header fields
  std::string_view dirs;
  bool water = false, hetero = false, hydrogen = false;
  int acctype = 1;
  float probe = 1.4f, step = 0.1f;
  std::span<const float> type_radii;
  int acc_column = 1;
  int acc_count = 1;
  float cutoff = 6.0f;
  int side = 0;
  int ntypes = 9;
  DihedralLibraryAtoms dihedral_atoms;
};

// Loads the kinds requested (kinds[k - 1] not 0 for elements 1 (atoms), 3
// (accessibility), 4 (neighbours) and 13 (dihedrals); no other element is
// read) for entries 1..n, reports each entry (643 loaded, 288 not) and the
// count (289), adds it to `total` and returns it.
int getdata(std::span<const int> kinds, int n, int& naln, const GetdataSettings& s, int& total);

}  // namespace trv
