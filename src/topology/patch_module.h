// The model's topology from its sequence: residues and atoms from the residue
// topology library, the interaction lists (bonds, angles, dihedrals,
// impropers) and the bonded-neighbour table, the internal-coordinate table,
// the segments, the patches (terminal patches, disulfide bridges and any
// patch entry of the library) with the renumbering they need, and a checker
// of the invariants every routine here keeps.
//
// Every routine works on the shared model groups (data/model_groups.h,
// data/model_segments.h): `model_atoms`, `model_residues`, `model_segments`,
// `model_topology`, `internal_coordinate_table` and `disulfide_list`.  The
// capacities are the current extents of their arrays; the routines that add
// atoms, residues, list items or internal coordinates grow them through the
// allocators (data/allocators.h) when full.  An item that cannot be held
// (capacity limit, memory) gives message 223 and is not stored.
//
// Topology-style names ([N:][-|+|#|*]NAME) are resolved against a list of
// base residues: "N:" picks the N-th listed residue (the first without it),
// "-", "+" and "#" step to the residue before, after and two after.  A step
// that leaves the base residue's segment finds nothing, so no interaction and
// no internal coordinate ever joins two chains; numbered names reach any
// residue (a bridge between two chains is "1:SG 2:SG").
//
// New atoms get undefined coordinates (-999.0), temperature factor 0 and zero
// velocities, never values an earlier model left in the arrays.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/residue_topology.h"

namespace trv {

// ---- Generation ------------------------------------------------------------

// What generation needs besides the shared data.
struct GenerationRequest {
  bool append = false;           // add the new segments behind the model in memory
  std::string model_code;        // the model's code in the alignment
  bool default_patches = true;   // apply each segment's default first and last patch
  std::span<const std::string> codes;  // the codes of the alignment entries (1..n)
  std::span<const std::string> atom_files;  // their atom-file header fields
  bool alignment_empty = false;  // no alignment in memory (message 654)
  int atom_model = 3;            // column of the radius table
  // Loading the template structures (block residues only).
  int unit = 11;
  std::string dirs;
  bool water = false, hetero = false, hydrogen = false;
};

// The residue type a letter of the model's sequence is built as: its own
// type when the library has a topology for it (or it is the block residue),
// in every chain and position; otherwise, only for a letter that stands for a
// standard residue, that residue: the ambiguity and rare codes X, B, Z, U, O,
// J as Ala, Asn, Gln, Cys, Lys, Leu (their own type first, when the library
// builds it), and a lower-case letter that names no residue type as its
// upper-case residue.  0 when nothing can be built, a hetero group without a
// topology (heme, ...) among them.
int model_residue_type(char letter, const ResidueTopologyLibrary& L);

// Builds the model's topology from its entry in the current alignment: one
// segment per segment of the entry, each through `genseg`, then the last atom
// of every segment.  A letter built as another residue type (model_residue_type)
// gives message 831 and takes that type in the entry too, so that the commands
// that pair the entry with the model see the residue that was built; a letter
// that cannot be built gives message 832 and no topology.  The letters are
// checked against what the other entries hold at their alignment positions,
// and a mismatch also gives no topology: a hetero-group letter opposite an
// amino acid of any entry (834); opposite the templates (the other entries of
// a structure type, which give atoms), an ion or water (a group of one atom
// in the library) that no template holds, since it takes its atom's place
// from the template atom of its own name: opposite gaps only (840), or
// opposite another group (841); an amino-acid letter opposite a group that is
// no amino acid (842).  A block or unknown residue of a template ('.', 'X')
// is judged by its atoms, read for this: one amino acid's main chain (N, CA,
// C), or the one atom of the ion or water; a template group of the ion's or
// water's own type gives its one atom (a water's oxygen) whatever its name,
// and one that has no such atom is refused (861).  Messages under "gener":
// 654, 593, 477, 478, 479, 831, 832, 834, 840, 841, 842, 861.
void gener(const GenerationRequest& req, const ResidueTopologyLibrary& L);

// The pairs of consecutive residues of one segment of the model entry that a
// template aligns to two residues that follow each other in its row, but
// whose CA atoms lie farther apart than a peptide bond allows
// (PEPTIDE_CA_LIMIT: residues missing inside the template's chain with no
// '-' opposite the target's, a break of it with no '/', or two chains that
// no TER record parts): the model joins them by a peptide bond all the same.
// Warning 862 for each, naming the model entry, the two alignment positions,
// the template and its two residues and their distance, and what parts them
// in the rows ('/' where the two residues are of two chains); the count of
// the pairs.  The templates
// are the other entries of a structure type; nothing is read, and 0 given,
// unless every structure entry's atom file is found.
int report_template_gaps(const GenerationRequest& req);

// One segment of `names` (4-character residue names); `entry_residues` the
// alignment-entry residue of each (block residues find their templates
// through it; may be empty when there is none).  `templates` the template
// entries (1..n-1) for block residues, `model_entry` the model's entry.
void genseg(bool append, bool default_patches, std::span<const int> templates, int model_entry,
            std::span<const std::string> names, std::span<const int> entry_residues, const ResidueTopologyLibrary& L,
            int atom_model);

// Appends the segment's residues and atoms; false when the segment got no
// atoms (it is dropped) or could not be made (message 223).
bool mktop(bool append, std::span<const int> templates, int model_entry, std::span<const std::string> names,
           std::span<const int> entry_residues, const ResidueTopologyLibrary& L, int atom_model);

// The atoms of library entry `entry` for the residues of `list`: residue mode
// (patch_mode off: every atom new, of list[0]) or patch mode (a name that
// resolves to an existing atom updates it).  A type missing from the
// atom-type list keeps index 0 and takes the radius of "UNDF".
void addatms(std::span<const int> list, int entry, bool patch_mode, const ResidueTopologyLibrary& L,
             int atom_model);

// A block residue `i` (alignment-entry residue `entry_residue` of
// `model_entry`) gets the union of the atom names of its aligned template
// residues, first template first, type "UNDF" and charge 0.  Templates whose
// structure is not loaded are passed over.  Messages 223, 299, 646.
void addatms2(int i, int entry_residue, int model_entry, std::span<const int> templates, int atom_model);

// ---- Interaction lists -----------------------------------------------------

// The library lists of every residue of the last segment appended to the
// model lists: bonds, impropers, angles, dihedrals (counts reset first when
// `append` is off).
void mkilst(bool append, const ResidueTopologyLibrary& L);

// List kinds of the model topology.
enum TopologyList : int { TOP_BONDS = 1, TOP_ANGLES = 2, TOP_DIHEDRALS = 3, TOP_IMPROPERS = 4 };

// Resolves one name tuple of library entry `entry` against `base` and appends
// it to model list `kind`; nothing when a name is "UNDF" or does not resolve
// (warning records at output level 3) or the list is full (223).
void getf(std::span<const int> base, int entry, std::span<const std::string> names, TopologyList kind);

// The bonded-neighbour table from the bonds, then (with the library's AUTO
// flags) every angle and every dihedral of the model from the bonds.
void derive_lists(bool auto_angles, bool auto_dihedrals);
void mkbnds();
void mkangs();
// Each angle once: i != k and (i, j, k) read cyclically ascends.
bool unqang(int i, int j, int k);
void mkdihs();

// ---- Internal coordinates --------------------------------------------------

// Appends the IC items of library entry `entry` resolved against `base`.
void addics(std::span<const int> base, int entry, const ResidueTopologyLibrary& L);
// The IC items of every residue of the last segment (table emptied first
// when `append` is off).
void segment_ics(bool append, const ResidueTopologyLibrary& L);

// ---- Patches ---------------------------------------------------------------

// Applies patch entry `name` to the residues of `list` (model residue
// indices): atoms added or updated, ICs and interactions appended, deleted
// atoms removed and the atoms renumbered so that every residue's atoms are
// contiguous again, deletions applied, derived lists rebuilt.  "DISU" records
// the pair of the first two residues in `disulfide_list` (message 481 when it
// is there already, 223 when the list is full).  Messages under "patch": 223,
// 481, 482.
void patch(std::span<const int> list, std::string_view name, const ResidueTopologyLibrary& L, int atom_model);

// The new index of atom `a` under `map` (map[a], a = 1..natm): 0 for 0; an
// index outside 1..natm gives message 247 and 0.
int newind(int a, std::span<const int> map, int natm);

// Moves every per-atom array of the model and renumbers every list of atom
// indices of the program under `map` (map[a] the new index of atom a =
// 1..domain, 0 for a removed atom; map[0] unused), for a model of `new_natm`
// atoms.  Lists kept outside the topology refer to the atoms 1..external_natm
// (the model before a patch added atoms behind it) and to the pseudo atoms
// behind those (external_natm + k, which become new_natm + k).  Lists: the
// topology (items with a removed atom are dropped), the internal coordinates
// (a removed atom becomes 0), the dihedral atom table (a dihedral that lost
// an atom becomes undefined), the atom selections, the restraints (one that
// lost an atom leaves the selection), the pseudo-atom definitions, the
// symmetry pairs, the excluded pairs and the pair list.  Residue first atoms
// are the caller's.
void renumber_atoms(std::span<const int> map, int domain, int external_natm, int new_natm);

// ---- Checks ----------------------------------------------------------------

// The invariants of a model topology: the segments partition the residues in
// order and each ends on the last atom of its last residue; every residue's
// atoms are contiguous from its first atom; every list index lies in
// 1..natm; the neighbour table matches the bonds, is symmetric and holds at
// most 5 neighbours; angles are unique.  One line per fault; empty when sound.
std::vector<std::string> check_topology();

// The last atom of every segment from its last residue.
void refresh_segment_last_atoms();
// The model's dihedral atom table from its atoms and disulfide bridges.
void refresh_dihedral_table();

}  // namespace trv
