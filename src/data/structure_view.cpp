// Views of the structures.
#include "data/structure_view.h"

#include "data/alignment_groups.h"
#include "data/model_groups.h"
#include "data/model_segments.h"

namespace trv {

namespace {

// Column e of a rank-2 array as a span (empty when the array has no storage
// or no such column).
template <class T>
std::span<T> column_span(Array2<T>& a, int e) {
  // The column must be allocated and lie within 1..ubound(2); otherwise the span is empty and any
  // reader sees size 0. For example, e = 0 or an unallocated xn gives an empty x.
  if (!a.allocated || e < 1 || e > a.ubound(2)) return {};
  // The length is the whole allocated first extent, not natmn(e) or nresn(e), so entries past the
  // entry's counts hold no meaning.
  return std::span<T>(a.column(e), static_cast<size_t>(a.extent(1)));
}

}  // namespace

// The spans cover the arrays as they are now; the counts are copied as values, so a caller that
// changes natm or nres must store them back.
StructureRef structure_ref(ModelAtoms& atoms, ModelResidues& residues) {
  StructureRef r;
  r.natm = atoms.natm;
  r.nres = residues.nres;
  r.x = span_of(atoms.x);
  r.y = span_of(atoms.y);
  r.z = span_of(atoms.z);
  r.biso = span_of(atoms.biso);
  r.charge = span_of(atoms.charge);
  r.radii = span_of(atoms.radii);
  r.atmnam = span_of(atoms.atmnam);
  r.element = span_of(atoms.element);
  r.iresatm = span_of(atoms.iresatm);
  r.iatmr1 = span_of(residues.iatmr1);
  r.irestyp = span_of(residues.irestyp);
  r.resnam = span_of(residues.resnam);
  r.resnum = span_of(residues.resnum);
  r.chain = span_of(residues.chain);
  return r;
}

StructureView structure_view(const ModelAtoms& atoms, const ModelResidues& residues, const ModelSegments& segments) {
  // The const_cast only lets the mutable builder be reused; the result is turned straight into a
  // read-only view.
  StructureView v = structure_ref(const_cast<ModelAtoms&>(atoms), const_cast<ModelResidues&>(residues)).view();
  // The segment span starts one element past data() and runs for capacity() entries, not nsegm.
  v.seg_last_atoms = std::span<const int>(segments.last_atom.data() + 1, static_cast<size_t>(segments.capacity()));
  v.nseg = segments.nsegm;
  return v;
}

// Charge, radii and irestyp stay empty here; each other span comes from column_span, so an invalid
// e gives empty spans but still the counts natmn(e) and nresn(e).
StructureRef aligned_entry(AlignedStructures& s, const AlignmentData& a, int e) {
  StructureRef r;
  r.natm = s.natmn(e);
  r.nres = a.nresn(e);
  r.x = column_span(s.xn, e);
  r.y = column_span(s.yn, e);
  r.z = column_span(s.zn, e);
  r.biso = column_span(s.bison, e);
  r.atmnam = column_span(s.atmnamn, e);
  r.element = column_span(s.elementn, e);
  r.iresatm = column_span(s.iresatmn, e);
  r.iatmr1 = column_span(s.iatmr1n, e);
  r.resnam = column_span(s.resnamn, e);
  r.resnum = column_span(s.resnumn, e);
  r.chain = column_span(s.chainn, e);
  return r;
}

StructureView aligned_entry(const AlignedStructures& s, const AlignmentData& a, int e) {
  // The same columns, read only.
  return aligned_entry(const_cast<AlignedStructures&>(s), a, e).view();
}

}  // namespace trv
