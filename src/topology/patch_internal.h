// Helpers shared by the files of the topology routines (patch_module.h):
// name resolution, capacities, new-atom defaults and the atom-class lookup.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "data/model_groups.h"
#include "data/model_segments.h"
#include "data/residue_topology.h"
#include "topology/patch_module.h"

namespace trv::topo {

// Current capacities (extents of the shared arrays; 0 when unallocated).
inline int atom_capacity() { return model_atoms.atmnam.extent(); }
inline int residue_capacity() { return model_residues.iatmr1.extent(); }
int list_capacity(int kind);
// Grows list `kind` to hold n items; false when it cannot.
bool list_room(int kind, int n);
int& list_count(int kind);
Array2<int>& list_array(int kind);
const char* list_capacity_name(int kind);
int list_tuple(int kind);

// Atoms 1..contig_atoms() lie in the contiguous ranges of their residues:
// the atom count, except inside a patch, whose new atoms wait behind the
// model's atoms until it renumbers them.
int contig_atoms();
// Sets the contiguous atom count for the life of the guard.
struct ContigGuard {
  explicit ContigGuard(int n);
  ~ContigGuard();
  ContigGuard(const ContigGuard&) = delete;
  ContigGuard& operator=(const ContigGuard&) = delete;
  int saved;
};

// The segment holding residue r (0 when none).
int segment_of(int r);
// True when residue r, reached from residue `base` by a '+' or '-' step of a
// topology name, can take part in a link of `base`: it lies in base's
// segment and is an amino acid.  A water, an ion or a ligand (a block
// residue) next to a chain is no link of it, whatever its atoms are named;
// links a residue's own topology makes to amino acids stay.
bool chain_neighbour(int base, int r);
// Atoms of residue r among the contiguous atoms 1..natm_contig, then among
// the atoms natm_contig+1..natm whose residue is r (a patch's new atoms
// before renumbering): the first named `name` (blanks ignored); 0 when none.
int atom_in_residue(int r, std::string_view name, int natm_contig);
// Resolves a topology-style name against `base`.  `residue` receives the
// residue it names (0 when it lies outside the model or when a step leaves
// the base residue's chain: `chain_neighbour`), `bare` its atom name.  Returns the atom, 0 when
// not found.
int resolve_name(std::string_view spec, std::span<const int> base, int natm_contig, int& residue,
                 std::string& bare);
inline int resolve_name(std::string_view spec, std::span<const int> base, int natm_contig) {
  int r = 0;
  std::string bare;
  return resolve_name(spec, base, natm_contig, r, bare);
}

// A new atom's per-atom values other than its name, residue, type, class,
// charge and radius: undefined coordinates, B 0, velocities 0, no neighbours.
void init_new_atom(int a);
// The radius of atom type t (0 or outside the list: that of "UNDF") under the
// atom model; 0 when the model is outside the table.
float type_radius(int t, int atom_model);
// The index of an atom-type name in the atom-type list; 0 when absent.
int atom_type_index(std::string_view type);

// The count record of the log: with a title, an empty line, the title and
// the heading; without, the heading alone.  Then the segment, residue, atom,
// bond, angle, dihedral and improper counts.
void write_counts(std::string_view title);

// The bonds, angles, dihedrals and impropers of library entry `entry`, in
// that order, resolved against `list` and appended (`getf`).
void getf_entry_lists(std::span<const int> list, int entry, const ResidueTopologyLibrary& L);

using trv::refresh_dihedral_table;

// Atom classes by residue and atom name, looked up through a table built once
// per call of a command routine (a miss goes through `iatmcls`, which reports).
class ClassLookup {
 public:
  ClassLookup();
  int operator()(std::string_view resnam, std::string_view atmnam);

 private:
  std::unordered_map<std::string, int> classes_;
};

}  // namespace trv::topo
