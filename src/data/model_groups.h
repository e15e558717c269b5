// Shared data groups of the model: atoms, residues, second model, topology,
// internal coordinates, atom selections and symmetry.
//
// All arrays are 1-based and sized by the capacities of capacities.h through
// the group allocators of allocators.h, which keep their contents.  Elements
// beyond a group's count hold no meaning.  Nothing may keep a pointer or a
// reference into an array across a call that can resize its group.
#pragma once

#include <array>
#include <string>

#include "data/element_symbol.h"
#include "data/store.h"
#include "shell/array.h"

namespace trv {

// Fixed extents.
constexpr int MAX_BONDED_NEIGHBOURS = 5;  // iatc
constexpr int N_SELECTION_SETS = 3;       // indats, picatm, picres
constexpr int N_DIHEDRAL_TYPES = 9;       // alpha, phi, psi, omega, chi1 .. chi5
constexpr int ATOMS_PER_DIHEDRAL = 4;

// Element lengths of the text arrays.
constexpr int ATOM_NAME_LEN = 4;
constexpr int RESIDUE_NAME_LEN = 4;
constexpr int RESIDUE_NUMBER_LEN = 5;
constexpr int CHAIN_ID_LEN = 1;

// The model's atoms (capacity MAXATM, count natm).
struct ModelAtoms {
  int natm = 0;                  // atoms of the model
  Array<float> x, y, z;          // coordinates
  Array<float> biso;             // isotropic temperature factor
  Array<float> charge;           // partial charge
  Array<float> radii;            // atomic radius
  Array<float> atmacc;           // accessibility
  Array<float> vx, vy, vz;       // velocities (molecular dynamics)
  Array<float> dvx, dvy, dvz;    // derivatives of the objective function
  Array<float> xmin, ymin, zmin; // coordinates at the lowest objective value of molecular dynamics
  Array<std::string> atmnam = text_array(ATOM_NAME_LEN);
  // Element symbol an atom keeps from the file it was read from or the
  // template it was copied from (a block residue's); none: its name and
  // residue tell it (atom_element of libfiles/pdb_writer.h).
  Array<ElementSymbol> element;
  Array<int> iattyp;             // atom-type index
  Array<int> iresatm;            // residue of each atom
  Array<int> iatta;              // atom class of the atom-type restraints
  Array<int> natngh;             // per-atom integer property of one-atom restraints
  Array<int> natc;               // number of bonded neighbours
  Array2<int> iatc;              // (5, MAXATM) bonded neighbours
};

// Three numbered sets of selected atoms; set 1 holds the atoms that energy
// evaluation and optimisation move.
struct AtomSelectionSets {
  int nselatm[N_SELECTION_SETS + 1]{};  // atoms of sets 1..3 (element 0 unused)
  int nselatm_psd = 0;                  // set 1 including its selected pseudo atoms
  Array2<int> indats;                   // (MAXATM, 3) ordered list of the selected atoms
  Array2<bool> picatm;                  // (MAXATM, 3) per-atom flag
  Array2<bool> picres;                  // (MAXRES, 3) per-residue flag
};

// Pairs of equivalent atoms of the symmetry term.
struct SymmetryDefinitions {
  int nsym = 0;           // atom pairs
  int nsegsym = 0;        // symmetry segments
  Array<int> iatsym1;     // (2 x MAXATM) first atom of each pair
  Array<int> iatsym2;     // (2 x MAXATM) second atom of each pair
  Array<float> wghsym;    // (2 x MAXATM) weight of each pair
  std::array<int, 101> isegsym{};  // first pair of each segment (1..MSEGSYM = 100)
};

// The model's residues (capacity MAXRES, count nres).
struct ModelResidues {
  int nres = 0;
  Array<int> iatmr1;      // first atom (atoms of a residue are contiguous)
  Array<int> irestyp;     // residue type
  Array<std::string> resnam = text_array(RESIDUE_NAME_LEN);
  Array<std::string> resnum = text_array(RESIDUE_NUMBER_LEN);  // number with insertion code
  Array<std::string> chain = text_array(CHAIN_ID_LEN);
  Array3<int> idihres;    // (4, 9, MAXRES) atoms of the nine dihedral types, -999 when missing
};

// The model's covalent topology.
struct ModelTopology {
  int nbnd = 0, nang = 0, ndih = 0, nimp = 0;
  Array2<int> iatb;       // (2, MAXBND) bonds
  Array2<int> iata;       // (3, MAXANG) angles
  Array2<int> iatd;       // (4, MAXDIH) dihedrals
  Array2<int> iati;       // (4, MAXIMP) impropers
};

// Internal coordinates (capacity MAXLIC).
struct InternalCoordinateTable {
  int nic = 0;                       // entries
  Array<int> iar, jar, kar, lar;     // the four atoms, 0 when not named
  Array<float> b1ic, b2ic;           // bond lengths
  Array<float> t1ic, t2ic;           // bond angles
  Array<float> pic;                  // dihedral angle
  Array<bool> tar;                   // improper-type entry
};

extern ModelAtoms model_atoms;
extern AtomSelectionSets atom_selection_sets;
extern SymmetryDefinitions symmetry_definitions;
// The second model (superposition, residue-number transfer) has the model's
// layout: of its groups only the coordinates, temperature factors, charges,
// radii, atom names, elements, residues of the atoms, first atoms, residue types,
// names, numbers and chains are allocated.
extern ModelAtoms second_model_atoms;
extern ModelResidues second_model_residues;
extern ModelResidues model_residues;
extern ModelTopology model_topology;
extern InternalCoordinateTable internal_coordinate_table;

}  // namespace trv
