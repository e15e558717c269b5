#include "data/allocators.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "data/memory_report.h"
#include "data/scalars.h"
#include "data/contact.h"
#include "shell/alloc.h"
#include "shell/messages.h"
#include "shell/platform.h"
#include "shell/variables.h"

namespace trv {

namespace {

constexpr int KEEP = 1;
constexpr char GAP_FILL = '-';  // new places of the alignment texts

// An array bound from a 64-bit size (the allocation itself fails, with message
// 215, long before a bound this large could be used).
int bound(int64_t n) { return static_cast<int>(std::clamp<int64_t>(n, 1, INT32_MAX)); }

template <class T>
void r1(Array<T, 1>& a, int64_t n1, std::string_view routine, std::string_view name) {
  realloc1(a, 1, bound(n1), KEEP, routine, name);
}
template <class T>
void r2(Array<T, 2>& a, int64_t n1, int64_t n2, std::string_view routine, std::string_view name) {
  realloc2(a, 1, bound(n1), 1, bound(n2), KEEP, routine, name);
}
template <class T>
void r3(Array<T, 3>& a, int64_t n1, int64_t n2, int64_t n3, std::string_view routine, std::string_view name) {
  realloc3(a, 1, bound(n1), 1, bound(n2), 1, bound(n3), KEEP, routine, name);
}

// A one-letter text array: its new elements hold `fill` (the gap letter of
// the alignment text, a blank for residue letters).
void r2_letters(Array<char, 2>& a, int64_t n1, int64_t n2, char fill, std::string_view routine, std::string_view name) {
  const int o1 = a.allocated ? a.ubound(1) : 0, o2 = a.allocated ? a.ubound(2) : 0;
  r2(a, n1, n2, routine, name);
  if (!a.allocated) return;
  const int m1 = a.ubound(1), m2 = a.ubound(2);
  for (int j = 1; j <= m2; ++j) {
    char* c = a.column(j);
    std::fill(c + (j <= o2 ? std::min(o1, m1) : 0), c + m1, fill);
  }
}

void report(int verbosity, std::string_view routine) {
  if (verbosity >= 1) mem_allocated(verbosity, routine);
}

// TOP variables read by the sizing rules; a variable that does not exist (or
// holds fewer values) reads as not set.
int int_value(int n, int k, int absent) {
  if (n < 1 || n > vars::ints.nvars || k < 1 || k > vars::ints.dat(n).nvals) return absent;
  return vars::ints.dat(n).val(k);
}
float real_value(int n, int k) {
  if (n < 1 || n > vars::reals.nvars || k < 1 || k > vars::reals.dat(n).nvals) return UNDEFINED_REAL;
  return vars::reals.dat(n).val(k);
}
bool log_value(int n, int k) {
  if (n < 1 || n > vars::logs.nvars || k < 1 || k > vars::logs.dat(n).nvals) return false;
  return vars::logs.dat(n).val(k);
}
int str_count(int n) {
  if (n < 1 || n > vars::strs.nvars) return 0;
  return vars::strs.dat(n).nvals;
}

// The atom capacity of the atom model (ATOM_MODEL) for n residues;
// `known` false (and the largest rule, 20n) for an unknown model.
int atom_rule(int n, bool& known) {
  const int model = int_value(40, 1, 0);
  int64_t per_residue = 20, constant = 0;
  known = true;
  switch (model) {
    case 1: per_residue = 20; break;
    case 2: per_residue = 16; break;
    case 3: per_residue = 12; break;
    case 4: per_residue = 5; constant = 50; break;
    case 5: per_residue = 4; constant = 200; break;
    case 6: per_residue = 3; constant = 50; break;
    case 7: per_residue = 1; constant = 50; break;
    case 8: per_residue = 4; constant = 200; break;
    case 9: per_residue = 3; constant = 100; break;
    default: known = false; break;
  }
  // A product of 0 or below counts as 1 before the constant is added.
  const int64_t p = std::max<int64_t>(per_residue * n, 1);
  return clamp_capacity(p + constant);
}

// The structure data of the alignment entries are sized only once a command
// uses them (`use_structure_data`); until then their arrays keep extent 1.
bool structure_data_on = false;
// The atoms each entry's structure was said to hold (`ask_structure_atoms`);
// 0: the atom-model rule sizes them.
int structure_atoms_asked = 0;
int64_t structure_atoms() { return structure_data_on ? cap::MAXATMN : 1; }
int64_t structure_residues() { return structure_data_on ? cap::MAXRES : 1; }
int64_t structure_entries() { return structure_data_on ? cap::MAXSEQ : 1; }

// The per-atom arrays of the entries' structures.
void resize_structure_atoms(std::string_view R) {
  const int64_t na = structure_atoms(), ns = structure_entries();
  auto& S = aligned_structures;
  r2(S.iresatmn, na, ns, R, "iresatmn");
  r3(S.indats2n, 2, na, ns, R, "indats2n");
  r2(S.xn, na, ns, R, "xn");
  r2(S.yn, na, ns, R, "yn");
  r2(S.zn, na, ns, R, "zn");
  r2(S.bison, na, ns, R, "bison");
  r2(S.atmnamn, na, ns, R, "atmnamn");
  r2(S.elementn, na, ns, R, "atmelen");
}

// The per-residue arrays of the entries' structures.
void resize_structure_residues(std::string_view R) {
  const int64_t nr = structure_residues(), ns = structure_entries();
  auto& S = aligned_structures;
  r2(S.iatmr1n, nr, ns, R, "iatmr1n");
  r3(S.idih, nr, N_DIHEDRAL_TYPES, ns, R, "idih");
  r3(S.idihc, nr, N_DIHEDRAL_TYPES, ns, R, "idihc");
  r2(S.isstruc, nr, ns, R, "isstruc");
  r2(S.neigh, nr, ns, R, "neigh");
  r3(S.ineigh, N_NEIGHBOURS, nr, ns, R, "ineigh");
  r2(S.imnchw, nr, ns, R, "imnchw");
  r2(S.idsta1, nr, ns, R, "idsta1");
  r2(S.idsta2, nr, ns, R, "idsta2");
  r3(S.dih, nr, N_DIHEDRAL_TYPES, ns, R, "dih");
  r2(S.acc, nr, ns, R, "acc");
  r2(S.curvn, nr, ns, R, "curvn");
  r2(S.resnumn, nr, ns, R, "resnumn");
  r2(S.resnamn, nr, ns, R, "resnamn");
  r2(S.chainn, nr, ns, R, "chainn");
}

// The atom capacity of the entries' structures: what the atom model gives for
// the residue and position capacities, at least the model's own.
int structure_atom_capacity() {
  if (structure_atoms_asked > 0) return std::max({cap::MAXATMN, cap::MAXATM, structure_atoms_asked});
  const int n = std::max({cap::MAXRES, model_residues.nres, second_model_residues.nres, alignment_data.naln,
                          alignment2_data.naln2});
  bool known = true;  // an unknown atom model takes the largest rule here, quietly
  return std::max({cap::MAXATMN, cap::MAXATM, atom_rule(n, known)});
}

// Once in use, the entries' structures have room for the atoms of the
// residue capacity (and at least the model's atom capacity).
void follow_structure_atoms() {
  if (!structure_data_on) return;
  const int sa = structure_atom_capacity();
  if (sa == cap::MAXATMN) return;
  cap::MAXATMN = sa;
  resize_structure_atoms("amaxatm");
}

// Grows a capacity to at least `need`: to `floor` (the capacity's rule) at
// first, then by half again, so that appending one item at a time costs
// linear time in all.  False when `need` cannot be held.
bool grow_to(int& capacity, int64_t need, int64_t floor) {
  if (need <= capacity) return true;
  if (need > cap::CAPACITY_LIMIT) return false;
  capacity = clamp_capacity(std::max({need, floor, static_cast<int64_t>(capacity) + capacity / 2}));
  return true;
}

}  // namespace

int clamp_capacity(int64_t n) { return static_cast<int>(std::clamp<int64_t>(n, 1, cap::CAPACITY_LIMIT)); }

// ---------------------------------------------------------------------------
// Group allocators

void amaxatm(int verbosity) {
  constexpr std::string_view R = "amaxatm";
  const int64_t na = cap::MAXATM;
  auto& A = model_atoms;
  auto& M2 = second_model_atoms;
  auto& Y = symmetry_definitions;
  resize_structure_atoms(R);
  r2(A.iatc, MAX_BONDED_NEIGHBOURS, na, R, "iatc");
  r1(A.natc, na, R, "natc");
  r1(A.iattyp, na, R, "iatttyp");
  r1(A.iresatm, na, R, "iresatm");
  r1(A.iatta, na, R, "iatta");
  r2(atom_selection_sets.indats, na, N_SELECTION_SETS, R, "indats");
  r1(A.natngh, na, R, "natngh");
  r1(M2.iresatm, na, R, "kresatm");
  r1(Y.iatsym1, 2 * na, R, "iatsym1");
  r1(Y.iatsym2, 2 * na, R, "iatsym2");
  r1(A.xmin, na, R, "xmin");
  r1(A.ymin, na, R, "ymin");
  r1(A.zmin, na, R, "zmin");
  r1(A.radii, na, R, "radii");
  r1(A.charge, na, R, "charge");
  r1(A.x, na, R, "x");
  r1(A.y, na, R, "y");
  r1(A.z, na, R, "z");
  r1(A.biso, na, R, "biso");
  r1(A.vx, na, R, "vx");
  r1(A.vy, na, R, "vy");
  r1(A.vz, na, R, "vz");
  r1(A.atmacc, na, R, "atmacc");
  r1(M2.x, na, R, "x2");
  r1(M2.y, na, R, "y2");
  r1(M2.z, na, R, "z2");
  r1(M2.charge, na, R, "charg2");
  r1(M2.biso, na, R, "biso2");
  r1(M2.radii, na, R, "radii2");
  r1(A.dvx, na, R, "dvx");
  r1(A.dvy, na, R, "dvy");
  r1(A.dvz, na, R, "dvz");
  r1(Y.wghsym, 2 * na, R, "wghsym");
  r2(atom_selection_sets.picatm, na, N_SELECTION_SETS, R, "picatm");
  r1(A.atmnam, na, R, "atmnam");
  r1(A.element, na, R, "atmele");
  r1(M2.atmnam, na, R, "atm2nam");
  r1(M2.element, na, R, "atm2ele");
  report(verbosity, R);
}

void amaxres(int verbosity) {
  constexpr std::string_view R = "amaxres";
  const int64_t nr = cap::MAXRES, ns = cap::MAXSEQ;
  auto& L = alignment_data;
  auto& L2 = alignment2_data;
  auto& M = model_residues;
  auto& M2 = second_model_residues;
  r2(L2.ialn2, nr, ns, R, "ialn2");
  r2(L2.irestypn2, nr, ns, R, "irestypn2");
  r2(L2.invaln2, nr, ns, R, "invaln2");
  r2(L.ialn, nr, ns, R, "ialn");
  r2(L.irestypn, nr, ns, R, "irestypn");
  r2(L.invaln, nr, ns, R, "invaln");
  resize_structure_residues(R);
  r1(M.iatmr1, nr, R, "iatmr1");
  r1(M.irestyp, nr, R, "irestyp");
  r3(M.idihres, ATOMS_PER_DIHEDRAL, N_DIHEDRAL_TYPES, nr, R, "idihres");
  r1(M2.iatmr1, nr, R, "katmr1");
  r1(M2.irestyp, nr, R, "krestyp");
  r2(L.prof, nr, N_PROFILE_VALUES, R, "prof");
  // The gap distances of the alignment commands are sized (and reported) with
  // the entries' structure data only: (MAXRES + 2)^2 elements.
  realloc_phantom2(L.gapdst, 0, bound(structure_residues() + 1), 0, bound(structure_residues() + 1), R, "gapdst");
  r1(L.alnacc, nr, R, "alnacc");
  r2(atom_selection_sets.picres, nr, N_SELECTION_SETS, R, "picres");
  r2_letters(L2.caln2, nr, ns, GAP_FILL, R, "caln2");
  r2_letters(L2.ccaln2, nr, ns, ' ', R, "ccaln2");
  r2_letters(L.caln, nr, ns, GAP_FILL, R, "caln");
  r2_letters(L.ccaln, nr, ns, ' ', R, "ccaln");
  r1(M.resnam, nr, R, "resnam");
  r1(M.resnum, nr, R, "resnum");
  r1(M.chain, nr, R, "chain");
  r1(M2.resnam, nr, R, "res2nam");
  r1(M2.resnum, nr, R, "res2num");
  r1(M2.chain, nr, R, "chain2");
  report(verbosity, R);
}

void amaxseq(int verbosity) {
  constexpr std::string_view R = "amaxseq";
  const int64_t ns = cap::MAXSEQ, nr = cap::MAXRES;
  auto& L = alignment_data;
  auto& L2 = alignment2_data;
  auto& S = aligned_structures;
  // Entry extent of the cache keys before the change.
  const int old_entries = S.memrange.allocated ? S.memrange.ubound(3) : 0;
  r2(L2.ialn2, nr, ns, R, "ialn2");
  r2(L2.irestypn2, nr, ns, R, "irestypn2");
  r2(L2.invaln2, nr, ns, R, "invaln2");
  r1(L2.nresn2, ns, R, "nresn2");
  r1(L2.nsegmn2, ns, R, "nsegmn2");
  r2(L2.iress1n2, cap::MAXSEGN, ns, R, "iress1n2");
  r2(L2.iress2n2, cap::MAXSEGN, ns, R, "iress1n2");
  r2(L.ialn, nr, ns, R, "ialn");
  r1(L.nresn, ns, R, "nresn");
  r1(L.nsegmn, ns, R, "nsegmn");
  r2(L.iress1n, cap::MAXSEGN, ns, R, "iress1n");
  r2(L.iress2n, cap::MAXSEGN, ns, R, "iress2n");
  resize_structure_atoms(R);
  resize_structure_residues(R);
  r1(S.natmn, ns, R, "natmn");
  r2(L.irestypn, nr, ns, R, "irestypn");
  r2(L.invaln, nr, ns, R, "invaln");
  // The entry-by-entry tables are sized by the commands that fill them
  // (`size_entry_pair_tables`); here they only follow a smaller capacity.
  const int pairs = static_cast<int>(std::min<int64_t>(ns, S.iglbsim.allocated ? S.iglbsim.ubound(1) : 1));
  r2(S.iglbsim, pairs, pairs, R, "iglbsim");
  r1(S.iresol, ns, R, "iresol");
  r1(S.iacont, ns, R, "iacont");
  r1(L2.resol2, ns, R, "resol2");
  r1(L2.rfactr2, ns, R, "rfactr2");
  realloc_phantom2(L.var, 1, bound(ns), 1, N_VAR_COLUMNS, R, "var");
  realloc_phantom2(L.pdf, 1, bound(ns), 1, N_PDF_COLUMNS, R, "pdf");
  r1(L.resol, ns, R, "resol");
  r1(L.rfactr, ns, R, "rfactr");
  r2(S.fractglsim, pairs, pairs, R, "fractglsim");
  r2_letters(L2.caln2, nr, ns, GAP_FILL, R, "caln2");
  r2_letters(L2.ccaln2, nr, ns, ' ', R, "ccaln2");
  r2(L2.alnchn2, 2, ns, R, "alnchn2");
  r1(L2.prottyp2, ns, R, "prottyp2");
  r1(L2.source2, ns, R, "source2");
  r2(L2.range2, 2, ns, R, "range2");
  r1(L2.name2, ns, R, "name2");
  r2(L2.segidn2, cap::MAXSEGN, ns, R, "seqidn2");
  r2_letters(L.caln, nr, ns, GAP_FILL, R, "caln");
  r2_letters(L.ccaln, nr, ns, ' ', R, "ccaln");
  r2(L.alnchn, 2, ns, R, "alnchn");
  r1(L.prottyp, ns, R, "prottyp");
  r1(L.source, ns, R, "source");
  r2(L.range, 2, ns, R, "range");
  r1(L.name, ns, R, "name");
  r2(L.segidn, cap::MAXSEGN, ns, R, "segidn");
  r1(L.atmfull, ns, R, "atmfull");
  r3(S.memrange, 2, N_DATA_KINDS, ns, R, "memrange");
  r3(S.memalnchn, 2, N_DATA_KINDS, ns, R, "memalnchn");
  r2(S.mematmfull, N_DATA_KINDS, ns, R, "mematmfull");
  r1(L.codein, ns, R, "codein");
  r1(L2.codein2, ns, R, "codein2");
  r1(S.accepts, ns, R, "accepts");
  // New entries hold cache keys that match no residue number, chain id or
  // file name, so their structure data count as not loaded.
  if (S.memrange.allocated && S.memalnchn.allocated && S.mematmfull.allocated) {
    const int ne = std::min({S.memrange.ubound(3), S.memalnchn.ubound(3), S.mematmfull.ubound(2)});
    const std::string range_key = std::string("12@").append(RESIDUE_NUMBER_LEN - 3, ' ');
    const std::string chain_key = "#";
    const std::string file_key = std::string("56@").append(FILE_PATH_LEN - 3, ' ');
    for (int e = old_entries + 1; e <= ne; ++e)
      for (int k = 1; k <= N_DATA_KINDS; ++k) {
        S.memrange(1, k, e) = range_key;
        S.memrange(2, k, e) = range_key;
        S.memalnchn(1, k, e) = chain_key;
        S.memalnchn(2, k, e) = chain_key;
        S.mematmfull(k, e) = file_key;
      }
  }
  report(verbosity, R);
}

void amaxbnd(int verbosity) {
  r2(model_topology.iatb, 2, cap::MAXBND, "amaxbnd", "iatb");
  report(verbosity, "amaxbnd");
}
void amaxang(int verbosity) {
  r2(model_topology.iata, 3, cap::MAXANG, "amaxang", "iata");
  report(verbosity, "amaxang");
}
void amaxdih(int verbosity) {
  r2(model_topology.iatd, 4, cap::MAXDIH, "amaxdih", "iatd");
  report(verbosity, "amaxdih");
}
void amaximp(int verbosity) {
  r2(model_topology.iati, 4, cap::MAXIMP, "amaximp", "iati");
  report(verbosity, "amaximp");
}

void amaxlic(int verbosity) {
  constexpr std::string_view R = "amaxlic";
  const int64_t n = cap::MAXLIC;
  auto& T = internal_coordinate_table;
  r1(T.iar, n, R, "iar");
  r1(T.jar, n, R, "jar");
  r1(T.kar, n, R, "kar");
  r1(T.lar, n, R, "lar");
  r1(T.b1ic, n, R, "b1ic");
  r1(T.b2ic, n, R, "b2ic");
  r1(T.t1ic, n, R, "t1ic");
  r1(T.t2ic, n, R, "t2ic");
  r1(T.pic, n, R, "pic");
  r1(T.tar, n, R, "tar");
  report(verbosity, R);
}

void amaxcns(int verbosity) {
  constexpr std::string_view R = "amaxcns";
  auto& C = restraint_set;
  r2(C.itcsr, RESTRAINT_RECORD_LEN, cap::MAXCNS, R, "itcsr");
  r1(C.iatm, cap::MAXCNS, R, "iatm");
  r1(C.ipcsr, cap::MAXCNS, R, "ipcsr");
  r1(C.indcsr, cap::MAXCNS, R, "indcsr");
  report(verbosity, R);
}
void amatmcns(int verbosity) {
  r1(restraint_set.indatm, cap::MATMCNS, "amatmcns", "indatm");
  report(verbosity, "amatmcns");
}
void amprmcns(int verbosity) {
  r1(restraint_set.pcsr, cap::MPRMCNS, "amprmcns", "pcsr");
  report(verbosity, "amprmcns");
}

void amaxacns(int verbosity) {
  constexpr std::string_view R = "amaxacns";
  auto& C = atom_type_restraint_set;
  r2(C.itacsr, RESTRAINT_RECORD_LEN, cap::MAXACNS, R, "itacsr");
  r1(C.iatt, cap::MAXACNS, R, "iatt");
  r1(C.ipacsr, cap::MAXACNS, R, "ipacsr");
  report(verbosity, R);
}
void amattacns(int verbosity) {
  r1(atom_type_restraint_set.indatt, cap::MATTACNS, "amattacns", "indatt");
  report(verbosity, "amattacns");
}
void amprmacns(int verbosity) {
  r1(atom_type_restraint_set.pacsr, cap::MPRMACNS, "amprmacns", "pacsr");
  report(verbosity, "amprmacns");
}

void amgrpatm(int verbosity) {
  constexpr std::string_view R = "amgrpatm";
  auto& G = atom_class_library;
  r1(G.iattmod, cap::MGRPATM, R, "iattmod");
  r2(G.iarsr2, cap::MGRPATM, cap::MGRPATM, R, "iarsr2");
  r1(G.iarsr, cap::MGRPATM, R, "iarsr");
  r1(G.grpatm, cap::MGRPATM, R, "grpatm");
  report(verbosity, R);
}
void amattmod(int verbosity) {
  constexpr std::string_view R = "amattmod";
  r1(atom_class_library.iatmgrp, cap::MATTMOD, R, "iatmgrp");
  r1(atom_class_library.attmod, cap::MATTMOD, R, "attmod");
  report(verbosity, R);
}

void ampairs(int verbosity) {
  r2(dynamic_pair_list.iapairs, 2, cap::MPAIRS, "ampairs", "ampairs");
  report(verbosity, "ampairs");
}

void anbuckets(int verbosity) {
  constexpr std::string_view R = "anbuckets";
  cap::MAXENTRY = clamp_capacity(static_cast<int64_t>(cap::NBUCKETS) * HASH_BUCKET_DEPTH);
  r1(exclusion_hash.ientry, cap::MAXENTRY, R, "ientry");
  r1(exclusion_hash.jentry, cap::MAXENTRY, R, "jentry");
  r1(exclusion_hash.nentries, cap::NBUCKETS, R, "nentries");
  report(verbosity, R);
}

void anpdbfil(int verbosity) {
  constexpr std::string_view R = "anpdbfil";
  r1(pdb_entry_list.pdbfil, cap::NPDBFIL, R, "pdbfil");
  r1(pdb_entry_list.pdblst, cap::NPDBFIL, R, "pdblst");
  report(verbosity, R);
}

void amaxchn(int verbosity) {
  constexpr std::string_view R = "amaxchn";
  auto& D = sequence_db;
  r1(D.iseqdb, cap::MAXCHN, R, "iseqdb");
  r1(D.nseqdb, cap::MAXCHN, R, "nseqdb");
  r1(D.resoldb, cap::MAXCHN, R, "resoldb");
  r1(D.prottypdb, cap::MAXCHN, R, "prottypdb");
  report(verbosity, R);
}
void amresdb(int verbosity) {
  r1(sequence_db.seqdb, cap::MRESDB, "amresdb", "seqdb");
  report(verbosity, "amresdb");
}

void amaxprofile(int verbosity, int npos, int nrows, SearchProfile& p) {
  constexpr std::string_view R = "amaxprofile";
  r1(p.iprofile, nrows, R, "iprofile");
  r2(p.profile, npos, nrows, R, "profile");
  r1(p.code_profile, nrows, R, "code_profile");
  r1(p.prottyp_profile, nrows, R, "prottyp_profile");
  r1(p.iter_profile, nrows, R, "iter_profile");
  r1(p.i1res_profile, nrows, R, "i1res_profile");
  r1(p.i2res_profile, nrows, R, "i2res_profile");
  r1(p.j1res_profile, nrows, R, "j1res_profile");
  r1(p.j2res_profile, nrows, R, "j2res_profile");
  r1(p.neqv_profile, nrows, R, "neqv_profile");
  r1(p.nres_profile, nrows, R, "nres_profile");
  r1(p.fid_profile, nrows, R, "fid_profile");
  r1(p.evalue_profile, nrows, R, "evalue_profile");
  report(verbosity, R);
}

// ---------------------------------------------------------------------------
// Start-up

void reset_capacities() {
  // Fresh groups: every array without storage, text lengths as declared.
  free_all_data();
  search_profile = SearchProfile{};
  using namespace cap;
  MAXATM = MAXRES = MAXSEQ = MAXATMN = 1;
  structure_data_on = false;
  structure_atoms_asked = 0;
  MAXBND = MAXANG = MAXDIH = MAXIMP = MAXLIC = 1;
  NBUCKETS = MPAIRS = 1;
  MAXCNS = MATMCNS = MPRMCNS = 1;
  MAXACNS = MATTACNS = MPRMACNS = 1;
  MGRPATM = MATTMOD = 1;
  NPDBFIL = MAXCHN = MRESDB = 1;
}

void allocate_all_data(int verbosity) {
  amatmcns(0);
  amattacns(0);
  amattmod(0);
  amaxacns(0);
  amaxang(0);
  amaxatm(0);
  amaxbnd(0);
  amaxcns(0);
  amaxdih(0);
  amaximp(0);
  amaxlic(0);
  amaxres(0);
  amaxseq(0);
  amgrpatm(0);
  ampairs(0);
  anpdbfil(0);
  amprmacns(0);
  amprmcns(0);
  anbuckets(0);
  amresdb(verbosity);
  amaxchn(verbosity);
}

void free_all_data() {
  // Every group except the search profile, which `allocate_all_data` does not
  // create.  The groups start afresh, counts included; capacities stay.
  model_atoms = ModelAtoms{};
  atom_selection_sets = AtomSelectionSets{};
  symmetry_definitions = SymmetryDefinitions{};
  second_model_atoms = ModelAtoms{};
  second_model_residues = ModelResidues{};
  model_residues = ModelResidues{};
  model_topology = ModelTopology{};
  internal_coordinate_table = InternalCoordinateTable{};
  alignment_data = AlignmentData{};
  alignment2_data = Alignment2Data{};
  aligned_structures = AlignedStructures{};
  restraint_set = RestraintSet{};
  atom_type_restraint_set = AtomTypeRestraintSet{};
  atom_class_library = AtomClassLibrary{};
  dynamic_pair_list = DynamicPairList{};
  exclusion_hash = ExclusionHash{};
  pdb_entry_list = PdbEntryList{};
  sequence_db = SequenceDb{};
}

// ---------------------------------------------------------------------------
// Sizing rules

int maxres2maxatm(int n) {
  bool known = true;
  const int a = atom_rule(n, known);
  // Unknown atom model: the most generous rule, so the arrays stay large enough.
  if (!known) wrtmsg(235, "maxres2maxatm", Msg().I(1, int_value(40, 1, 0)));
  return a;
}

int estimate_pair_count(int n, float cutoff) {
  if (n <= 0) return 1;  // no atoms, no pairs
  const float x = cutoff / 1.5f;
  const float b = 2.0f * x * x * x;
  // b truncated toward zero, taken as at most n (and at least -1, which is all
  // that matters for the sign of the product with n > 0).
  int64_t m;
  if (!(b == b)) m = 0;                                  // NaN
  else if (b >= static_cast<float>(n)) m = n;
  else if (b <= -1.0f) m = -1;
  else m = static_cast<int64_t>(b);
  int64_t p = static_cast<int64_t>(n) * m / 2;
  return clamp_capacity(std::max<int64_t>(p, 1));
}

int capacity_for_count(int n) { return clamp_capacity(n); }
int capacity_for_pairs(int n) {
  const int64_t v = static_cast<int64_t>(n) * (static_cast<int64_t>(n) + 1) / 2;
  return clamp_capacity(v);
}

void size_model_arrays(int verbosity, int residue_request, int atom_request, float factor) {
  const int m = std::max({alignment_data.naln, alignment2_data.naln2, model_residues.nres, second_model_residues.nres});
  // round(m x factor) in single precision, halves away from zero.
  const float prod = static_cast<float>(m) * factor;
  int64_t rounded;
  if (!(prod == prod)) rounded = 0;
  else if (prod >= 4.0e18f) rounded = INT64_C(4000000000000000000);
  else if (prod <= -4.0e18f) rounded = -INT64_C(4000000000000000000);
  else rounded = std::llround(static_cast<double>(prod));
  const int64_t r64 = std::max<int64_t>(std::max(residue_request, 1), rounded + 60);
  const int r = clamp_capacity(r64);
  if (r != cap::MAXRES) {
    cap::MAXRES = r;
    amaxres(0);
  }
  // Atoms: what the caller asks for and what the two models hold, with room
  // for the pseudo atoms; never less than before.  Routines that add atoms
  // grow the capacity themselves (`ensure_model_atoms`).
  const int64_t a64 = std::max({static_cast<int64_t>(std::max(atom_request, 1)), static_cast<int64_t>(cap::MAXATM),
                                static_cast<int64_t>(std::max(model_atoms.natm, second_model_atoms.natm)) + 200});
  const int a = clamp_capacity(a64);
  const bool atoms_changed = a != cap::MAXATM;
  if (atoms_changed) {
    cap::MAXATM = a;
    amaxatm(0);
  }
  follow_structure_atoms();
  // The report keeps the name it always had in the log.
  if (atoms_changed) report(verbosity, "amaxbnd");
}

void use_structure_data(int verbosity) {
  const int sa = structure_atom_capacity();
  if (structure_data_on && sa == cap::MAXATMN) return;
  structure_data_on = true;
  cap::MAXATMN = sa;
  resize_structure_atoms("amaxatm");
  amaxres(verbosity);
}

bool structure_data_in_use() { return structure_data_on; }

bool ensure_entry_segments(int n) {
  AlignmentData& L = alignment_data;
  Alignment2Data& L2 = alignment2_data;
  if (n <= cap::MAXSEGN && L.iress1n.allocated && L.iress1n.ubound(1) >= n) return true;
  if (!grow_to(cap::MAXSEGN, n, n)) return false;
  constexpr std::string_view R = "amaxseq";
  const int64_t ng = cap::MAXSEGN, ns = cap::MAXSEQ;
  r2(L2.iress1n2, ng, ns, R, "iress1n2");
  r2(L2.iress2n2, ng, ns, R, "iress1n2");
  r2(L.iress1n, ng, ns, R, "iress1n");
  r2(L.iress2n, ng, ns, R, "iress2n");
  r2(L2.segidn2, ng, ns, R, "seqidn2");
  r2(L.segidn, ng, ns, R, "segidn");
  return L.iress1n.allocated && L.iress1n.ubound(1) >= n;
}

int64_t alignment_entry_bytes() {
  // A text element: the string and, above 15 characters, its own block.
  const auto text = [](int64_t len) -> int64_t { return 32 + (len > 15 ? len + 17 : 0); };
  const int64_t nr = cap::MAXRES, ng = cap::MAXSEGN;
  // Per position of both slots: ialn, irestypn, invaln, caln, ccaln.
  int64_t b = nr * 2 * (3 * 4 + 2);
  // Per entry of both slots: counts, resolutions, flags, segments, texts;
  // the structure-data cache keys.
  b += 2 * (6 * 4 + 2 * ng * 4 + ng * text(SEGMENT_ID_LEN) + 3 * text(ENTRY_TEXT_LEN) +
            2 * (text(RESIDUE_NUMBER_LEN) + text(CHAIN_ID_LEN)));
  b += text(FILE_PATH_LEN) + N_DATA_KINDS * (2 * text(RESIDUE_NUMBER_LEN) + 2 * text(CHAIN_ID_LEN) + text(FILE_PATH_LEN));
  b += 4 * 4 + N_VAR_COLUMNS * 4 + N_PDF_COLUMNS * 4;
  if (structure_data_on) {
    const int64_t na = cap::MAXATMN;
    b += na * (5 * 4 + 2 * 4 + text(ATOM_NAME_LEN));
    b += nr * ((8 + 3 * N_DIHEDRAL_TYPES + N_NEIGHBOURS) * 4 + text(RESIDUE_NUMBER_LEN) + text(RESIDUE_NAME_LEN) +
               text(CHAIN_ID_LEN));
  }
  return b;
}

int alignment_entry_limit() {
  const int64_t memory = physical_memory_bytes();
  if (memory <= 0) return cap::CAPACITY_LIMIT;
  return clamp_capacity(memory / 4 / std::max<int64_t>(alignment_entry_bytes(), 1));
}

void size_entry_pair_tables(int n) {
  AlignedStructures& S = aligned_structures;
  const int k = std::clamp(n, 1, std::max(cap::MAXSEQ, 1));
  if (S.iglbsim.allocated && S.iglbsim.ubound(1) >= k && S.fractglsim.allocated && S.fractglsim.ubound(1) >= k)
    return;
  r2(S.iglbsim, k, k, "amaxseq", "iglbsim");
  r2(S.fractglsim, k, k, "amaxseq", "fractglsim");
}

void ask_structure_atoms(int atoms) {
  structure_atoms_asked = std::max(atoms, 0);
  follow_structure_atoms();
}

bool ensure_model_atoms(int n) {
  if (!grow_to(cap::MAXATM, n, n)) return false;
  if (model_atoms.x.allocated && model_atoms.x.ubound() == cap::MAXATM) return true;
  amaxatm(0);
  follow_structure_atoms();
  return model_atoms.x.allocated && model_atoms.x.ubound() >= n;
}

bool ensure_model_residues(int n) {
  if (!grow_to(cap::MAXRES, n, n)) return false;
  if (model_residues.iatmr1.allocated && model_residues.iatmr1.ubound() == cap::MAXRES) return true;
  amaxres(0);
  follow_structure_atoms();
  return model_residues.iatmr1.allocated && model_residues.iatmr1.ubound() >= n;
}

namespace {

// Grows one topology list to hold n items; `floor` is its rule.
bool ensure_list(int& capacity, int n, int64_t floor, void (*allocate)(int), const Array2<int>& a) {
  if (a.allocated && a.ubound(2) >= n) return true;
  if (!grow_to(capacity, n, floor)) return false;
  allocate(0);
  return a.allocated && a.ubound(2) >= n;
}

}  // namespace

bool ensure_bond_room(int n) {
  return ensure_list(cap::MAXBND, n, cap::MAXATM, amaxbnd, model_topology.iatb);
}
bool ensure_angle_room(int n) {
  return ensure_list(cap::MAXANG, n, 2 * static_cast<int64_t>(cap::MAXATM), amaxang, model_topology.iata);
}
bool ensure_dihedral_room(int n) {
  return ensure_list(cap::MAXDIH, n, 3 * static_cast<int64_t>(cap::MAXATM), amaxdih, model_topology.iatd);
}
bool ensure_improper_room(int n) {
  return ensure_list(cap::MAXIMP, n, 5 * static_cast<int64_t>(cap::MAXRES), amaximp, model_topology.iati);
}

bool ensure_ic_room(int n) {
  const auto& T = internal_coordinate_table;
  if (T.iar.allocated && T.iar.ubound() >= n) return true;
  if (!grow_to(cap::MAXLIC, n, 4 * static_cast<int64_t>(cap::MAXATM))) return false;
  amaxlic(0);
  return T.iar.allocated && T.iar.ubound() >= n;
}

void size_exclusion_hash() {
  const int nb = clamp_capacity(2 * static_cast<int64_t>(cap::MAXATM) * 4);
  if (nb == cap::NBUCKETS && exclusion_hash.nentries.allocated) return;
  cap::NBUCKETS = nb;
  anbuckets(0);
}

void size_alignment_arrays(int verbosity, int request) {
  int64_t e = std::max({int_value(49, 1, 0), str_count(36), str_count(37), int_value(77, 1, 0), str_count(60),
                        str_count(78)});
  e = std::max<int64_t>(e + 2, 2);
  e = std::max<int64_t>(e, request);
  const int ne = clamp_capacity(e);
  if (ne == cap::MAXSEQ) return;
  // An entry capacity whose arrays the memory cannot hold fails before any of
  // them is filled, not after minutes of filling the first ones.
  if (array_bytes_limit > 0 &&
      static_cast<int64_t>(ne) > static_cast<int64_t>(array_bytes_limit) / std::max<int64_t>(alignment_entry_bytes(), 1))
    report_realloc_failure(2, "amaxseq", "MAXSEQ");
  cap::MAXSEQ = ne;
  vars::strs.mvprm = std::max(cap::MAXSEQ, 120);
  amaxseq(verbosity);
}

void size_pair_list(int verbosity, int request) {
  const float cutoff = contact_cutoff(real_value(62, 1), 2.0f, real_value(48, 2), real_value(49, 2), contact_range,
                                      log_value(35, 1), log_value(36, 1), log_value(37, 1), log_value(65, 1));
  const int h = estimate_pair_count(model_atoms.natm, cutoff);
  const int l = std::max(std::max(request, 1), h);
  if (l != cap::MPAIRS) {
    cap::MPAIRS = l;
    ampairs(verbosity);
  }
}

namespace {

// The restraint arrays hold nothing beyond the set's counts; before they take
// a new size they keep only that, so that resizing costs what the set holds,
// not what the arrays could hold (the parameter pool is twenty values a
// restraint, mostly empty).
template <class T>
void trim_to_used(Array<T, 1>& a, int used, int target, std::string_view routine, std::string_view name) {
  const int n = std::max(used, 1);
  if (a.allocated && a.ubound() > n && a.ubound() != target) realloc1(a, 1, n, KEEP, routine, name);
}

void trim_restraint_arrays(int records) {
  if (cap::MAXCNS == records) return;
  RestraintSet& C = restraint_set;
  const int n = std::max(C.ncsr, 1);
  if (C.itcsr.allocated && C.itcsr.ubound(2) > n && C.itcsr.ubound(2) != records)
    realloc2(C.itcsr, 1, C.itcsr.ubound(1), 1, n, KEEP, "amaxcns", "itcsr");
  trim_to_used(C.iatm, C.ncsr, records, "amaxcns", "iatm");
  trim_to_used(C.ipcsr, C.ncsr, records, "amaxcns", "ipcsr");
  trim_to_used(C.indcsr, C.nselcsr, records, "amaxcns", "indcsr");
  trim_to_used(C.indatm, C.natmcsr, clamp_capacity(3 * static_cast<int64_t>(records)), "amatmcns", "indatm");
  trim_to_used(C.pcsr, C.nprmcsr, clamp_capacity(20 * static_cast<int64_t>(records)), "amprmcns", "pcsr");
}

}  // namespace

void size_restraint_arrays(int verbosity, int request) {
  const int64_t c = std::max({std::max<int64_t>(static_cast<int64_t>(restraint_set.ncsr) + 10, 1),
                              std::max<int64_t>(20 * static_cast<int64_t>(cap::MAXATM), 1),
                              static_cast<int64_t>(request)});
  trim_restraint_arrays(clamp_capacity(c));
  cap::MAXCNS = clamp_capacity(c);
  amaxcns(0);
  cap::MATMCNS = clamp_capacity(3 * static_cast<int64_t>(cap::MAXCNS));
  amatmcns(0);
  cap::MPRMCNS = clamp_capacity(20 * static_cast<int64_t>(cap::MAXCNS));
  amprmcns(verbosity);
}

void size_atom_type_restraint_arrays(int verbosity, int record_request, int parameter_request, int class_request) {
  auto& T = atom_type_restraint_set;
  cap::MAXACNS = clamp_capacity(std::max<int64_t>(std::max(record_request, 1), static_cast<int64_t>(T.nacsr) + 10));
  amaxacns(0);
  cap::MPRMACNS = clamp_capacity(std::max<int64_t>(parameter_request, static_cast<int64_t>(T.npacsr) + 10));
  amprmacns(0);
  cap::MATTACNS = clamp_capacity(std::max<int64_t>(class_request, static_cast<int64_t>(T.nindatt) + 10));
  amattacns(verbosity);
}

void size_atom_class_arrays(int verbosity, int member_request, int class_request) {
  auto& G = atom_class_library;
  cap::MGRPATM = clamp_capacity(std::max<int64_t>(std::max(class_request, 1), static_cast<int64_t>(G.ngrpatm) + 10));
  amgrpatm(0);
  cap::MATTMOD = clamp_capacity(std::max<int64_t>(std::max(member_request, 1), static_cast<int64_t>(G.nattmod) + 10));
  amattmod(verbosity);
}

void ensure_seqdb_sequences(int verbosity, int n) {
  cap::MAXCHN = clamp_capacity(std::max(cap::MAXCHN, n));
  amaxchn(verbosity);
}

void ensure_seqdb_residues(int verbosity, int request, int n) {
  cap::MRESDB = clamp_capacity(std::max({n, request, 1}));
  amresdb(verbosity);
}

}  // namespace trv
