// Dihedral angles of proteins (module dihedral_routines): the dihedral of four
// atoms, every dihedral angle of every residue of a structure, the side-chain
// angles across disulfide bridges, and the model's dihedral atom table.
//
// Dihedral types: 1 alpha, 2 phi, 3 psi, 4 omega, 5..9 chi1..chi5.  Which
// atoms define each type of each residue type comes from the residue dihedral
// library, passed in as `DihedralLibraryAtoms`.  Angles are in radians in
// [-pi, pi] (degrees in [-180, 180] on request); -999.0 is undefined.
//
// Arrays are 0-based spans standing for 1-based elements (atom i is
// x[i - 1]).  An angle table `angles` with leading dimension `ld` holds the
// angle of residue j and type t at angles[(j - 1) + ld * (t - 1)].
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/structure_view.h"
#include "libfiles/resdih.h"
#include "shell/array.h"

namespace trv {

// The SG-SG distance below which two cysteines form a disulfide bridge (A),
// for every routine that looks for bridges.
constexpr float DISULFIDE_CUTOFF = 2.5f;

// Status of one angle.
enum : int {
  DIH_OK = 0,
  DIH_DEGENERATE = 1,      // normals shorter than 1e-4 (product)
  DIH_UNDEFINED_ATOM = 2,  // geometry-test variant only
  DIH_BOND1_LONG = 3,
  DIH_BOND2_LONG = 4,
  DIH_BOND3_LONG = 5,
  DIH_ATOM_MISSING = 6,
  DIH_UNKNOWN_RESIDUE = 7,
  DIH_OTHER_BRANCH = 8,
  DIH_SS_ATOM_MISSING = 10
};

// The residue dihedral library's atoms: `counts[r - 1]` dihedrals of residue
// type r, and `names(k, t, r)` the k-th atom (4 characters, topology-style:
// "-C" names the previous residue, "+N" the next) of dihedral t of type r,
// an array with bounds (4, MDIHTYP, MRESTYP).
struct DihedralLibraryAtoms {
  std::span<const int> counts;
  const Array3<std::string>* names = nullptr;
};
// The atoms of the library read at start-up (`residue_dihedral_library`).
DihedralLibraryAtoms library_dihedral_atoms();
// True when dihedral type t of residue j (residue type rtype) joins residues
// across a chain break: its atoms, as the library names them ("-" the
// previous residue, "+" the next, "#" the second next), lie on both sides of
// a break of `breaks` (element r is 1 when the chain breaks after residue r;
// `entry_chain_breaks`).  Such a dihedral measures no conformation.
bool dihedral_crosses_break(const DihedralLibraryAtoms& lib, int rtype, int t, int j, std::span<const char> breaks);

// The dihedral angle (radians) of atoms i1..i4; status 1 and -999.0 when the
// geometry is degenerate.  The sign follows the IUPAC convention.
float dihedral_of_atoms(std::span<const float> x, std::span<const float> y, std::span<const float> z, int i1,
                        int i2, int i3, int i4, int& status);
// The same of four points.
float dihedral_of_points(const float p1[3], const float p2[3], const float p3[3], const float p4[3], int& status);
// The variant with geometry tests: status 2 for an undefined x, 3/4/5 for a
// distance above 2.4 A between atoms 1-2, 3-2, 3-4; -999.0 with any status.
float dihedral_of_atoms_checked(std::span<const float> x, std::span<const float> y, std::span<const float> z,
                                int i1, int i2, int i3, int i4, int& status);

// The message for the status of the angle of type t of residue j (nothing for
// status 0 or for a blank residue name).  Expected gaps give no message.
void errdih(int status, int j, std::span<const std::string> resnam, int nres, int t);

// Folds the angles of one dihedral type (radians): chi2 of ASP, TYR, PHE and
// chi3 of GLU below 0 get pi added.  `resnam[k]` is the residue of angle k;
// undefined angles (-999.0) stay as they are.
void fold_symmetric_chi(std::span<float> angles, std::span<const std::string> resnam, int type, int n);

// Every angle of types 1..ntypes of every residue into `angles` (see above),
// with the branched choice (VAL, THR, ILE chi1; LEU chi2) when `branched` is
// not 0, folding when `fold` is 1, degrees when `degrees` is not 0; then the
// disulfide angles (`dihdisn`).  Messages through `errdih`.  Reads natm,
// nres, x, y, z, iresatm, iatmr1, atmnam and resnam of the structure.
void compute_dihedrals(const StructureView& v, int fold, int degrees, int branched, int ntypes,
                       std::span<float> angles, int ld, const DihedralLibraryAtoms& lib);

// Side-chain angles across disulfide bridges (SG atoms closer than
// DISULFIDE_CUTOFF):
// chi2..chi4 of the first cysteine through the bridge, the second's mirrored,
// chi5 of each the other's chi1.  Needs columns 5..9 of `angles`.
void dihdisn(std::span<const float> x, std::span<const float> y, std::span<const float> z,
             std::span<const int> iatmr1, std::span<const std::string> atmnam, std::span<const std::string> resnam,
             int nres, int natm, int degrees, std::span<float> angles, int ld);

// The model's dihedral atom table: idihres(1..4, t, i) the atoms of dihedral
// type t of residue i (idihres(1, t, i) = -999 when the residue lacks the
// dihedral or an atom, when its atoms lie on both sides of a chain break
// of `breaks`, as `dihedral_crosses_break` tells, or when one of them lies in
// another residue that is no amino acid), then the chi2/chi3 entries
// across the `nss` bridges of `ss_pairs` (two residues per bridge, smaller
// first).  `breaks` are the model's segment ends (`segment_breaks`); empty,
// the residues count as one chain.
void dihedral_atom_indices(int nres, std::span<const int> irestyp, std::span<const std::string> atmnam,
                           std::span<const int> iresatm, std::span<const int> iatmr1, int natm,
                           const DihedralLibraryAtoms& lib, int nss, std::span<const int> ss_pairs,
                           Array3<int>& idihres, std::span<const char> breaks = {});

// A centre of an amino acid in the mirror image of its natural configuration:
// its residue, its atom and the improper dihedral (degrees) that tells it.
struct InvertedCentre {
  int residue = 0;
  int atom = 0;
  float improper = 0.0f;
};

// The inverted centres of the standard residues (types 1-20 of `irestyp`):
// the CA of every residue with a CB (improper CA-N-C-CB, about +34 degrees
// in the L form) and the CB of isoleucine and threonine (CB-CA-CG1-CG2,
// CB-CA-OG1-CG2, as much in the 3S and 3R forms); a negative improper is
// inverted.  Only atoms a with `used[a - 1]` count (every atom when `used`
// is empty); a centre with an atom missing, unused or undefined is not
// judged.
std::vector<InvertedCentre> inverted_centres(std::span<const float> x, std::span<const float> y,
                                             std::span<const float> z, std::span<const std::string> atmnam,
                                             std::span<const int> irestyp, std::span<const std::string> resnam,
                                             std::span<const int> iatmr1, int nres, int natm,
                                             std::span<const char> used);

}  // namespace trv
