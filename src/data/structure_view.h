// A structure as the readers, writers, superposition and analyses see it:
// the model, the second model (both of the model's layout, model_groups.h)
// or one entry of the aligned structures.
//
// Spans are 0-based and stand for the 1-based arrays: atom a is x[a - 1],
// residue r starts at atom iatmr1[r - 1] (the atoms of a residue are
// contiguous).  A span may be longer than its count (the whole allocated
// extent); elements beyond natm or nres hold no meaning.  A routine reads
// only the spans it documents; the others may be empty.
#pragma once

#include <span>
#include <string>

#include "data/element_symbol.h"

namespace trv {

// Read-only view.  Residue names are those of the structure (4 characters);
// a writer of 3-character names is given a view whose resnam holds those.
struct StructureView {
  int natm = 0, nres = 0;
  std::span<const float> x, y, z, biso, charge, radii;
  std::span<const std::string> atmnam;   // 4 characters, left-adjusted
  // Element symbol an atom keeps (model_groups.h); none, or an empty span:
  // its name and residue tell it.
  std::span<const ElementSymbol> element;
  std::span<const int> iresatm;          // residue of each atom
  std::span<const int> iatmr1;           // first atom of each residue
  std::span<const int> irestyp;          // residue type of each residue
  std::span<const std::string> resnam;
  std::span<const std::string> resnum;   // 5 characters
  std::span<const std::string> chain;    // 1 character
  std::span<const int> seg_last_atoms;   // last atom of each segment
  int nseg = 0;
};

// Mutable view: the same arrays, open to change (coordinates moved by a fit,
// atoms and residues filled by a reader).  The counts are values: a routine
// that changes them says so, and the caller stores them back.
struct StructureRef {
  int natm = 0, nres = 0;
  std::span<float> x, y, z, biso, charge, radii;
  std::span<std::string> atmnam;
  std::span<ElementSymbol> element;
  std::span<int> iresatm;
  std::span<int> iatmr1;
  std::span<int> irestyp;
  std::span<std::string> resnam;
  std::span<std::string> resnum;
  std::span<std::string> chain;

  // The read-only view of the same arrays (no segments).
  StructureView view() const {
    StructureView v;
    v.natm = natm;
    v.nres = nres;
    v.x = x;
    v.y = y;
    v.z = z;
    v.biso = biso;
    v.charge = charge;
    v.radii = radii;
    v.atmnam = atmnam;
    v.element = element;
    v.iresatm = iresatm;
    v.iatmr1 = iatmr1;
    v.irestyp = irestyp;
    v.resnam = resnam;
    v.resnum = resnum;
    v.chain = chain;
    return v;
  }
};

struct AlignedStructures;
struct AlignmentData;
struct ModelAtoms;
struct ModelResidues;
struct ModelSegments;

// The model or the second model (model_groups.h) over the whole allocated
// extents of its arrays: build again after any resizing.  The read-only view
// carries the segments.
StructureRef structure_ref(ModelAtoms& atoms, ModelResidues& residues);
StructureView structure_view(const ModelAtoms& atoms, const ModelResidues& residues, const ModelSegments& segments);

// Entry e of the aligned structures (alignment_groups.h) over its columns:
// natmn(e) atoms, nresn(e) residues; no residue types, charges, radii or
// segments.
StructureRef aligned_entry(AlignedStructures& s, const AlignmentData& a, int e);
StructureView aligned_entry(const AlignedStructures& s, const AlignmentData& a, int e);

}  // namespace trv
