/*
 * Copies sequences between the shared alignment (`alignment_data`), the search profile
 * (`search_profile`) and the current model, working on those global stores in place. `aln_to_prof`
 * sizes the profile to the alignment length and entry count, then fills one row of residue types
 * per entry. `prof_to_aln` goes the other way: it rebuilds each entry's letters, residue types and
 * position-to-residue maps from a profile row, either from entry 1 or after existing entries.
 * `sequence_to_ali` copies the model's residues and atoms into one entry, clipping every count to
 * the capacity of the alignment arrays.
 */
#include "sequences/profile_conversion.h"

#include <algorithm>
#include <string>

#include "alignment/alignment_core.h"
#include "alignment/alignment_state.h"
#include "data/allocators.h"
#include "data/capacities.h"
#include "data/groups.h"
#include "data/residue_types.h"
#include "data/sequence_groups.h"
#include "sequences/profile_files.h"
#include "shell/strings.h"

namespace trv {

void aln_to_prof(int verbosity, const StrVar& codes, int n, bool clean) {
  constexpr std::string_view R = "aln_to_prof";
  const auto& A = alignment_data;
  auto& P = search_profile;
  const int G = residue_type_library.gap_type;
  const int L = A.naln;
  // A negative n counts as 0; both capacities are kept at 1 or more so that an empty alignment or
  // n of 0 still gets profile arrays from `amaxprofile`.
  n = std::max(n, 0);
  cap::MPROFLEN = std::max(L, 1);
  cap::MAXPROFILE = std::max(n, 1);
  amaxprofile(verbosity, cap::MPROFLEN, cap::MAXPROFILE, P);
  P.nprofile = n;
  P.npos_profile = L;
  // The cleaning map by meaning (every other type stays).
  int asx = restyp_from_alt_name("ASX"), glx = restyp_from_alt_name("GLX"), unk = restyp_from_alt_name("UNK");
  const int asn = restyp_from_alt_name("ASN"), gln = restyp_from_alt_name("GLN"), ala = restyp_from_alt_name("ALA");
  for (int i = 1; i <= n; ++i) {
    // Entries whose type text contains "structure" become "X" rows and all others "S";
    // `prof_to_aln` maps "X" back to "structure".
    P.prottyp_profile(i) = A.prottyp(i).find("structure") != std::string::npos ? "X" : "S";
    int* row = P.profile.column(i);
    for (int l = 1; l <= L; ++l) {
      // r is the entry's residue number at alignment position l; a value below 1 means no residue
      // there, so the row gets the gap type. Example: ialn(5, 2) = 0 makes row 2's fifth element
      // G.
      const int r = A.ialn(l, i);
      int t = r < 1 ? G : A.irestypn(r, i);
      if (clean) {
        // Each replacement applies only when its name resolved to a positive type, so a library
        // that lacks one of the names cannot remap a matching non-positive value.
        if (t == asx && asx > 0) t = asn;
        else if (t == glx && glx > 0) t = gln;
        else if (t == unk && unk > 0) t = ala;
      }
      // The profile column is 0-based, so alignment position l lands in element l - 1.
      row[l - 1] = t;
    }
  }
  // Runs after every row is filled; an out-of-range type only produces a message and the profile
  // is kept.
  check_profile_types(P, R);
  for (int i = 1; i <= n; ++i) {
    P.iprofile(i) = 0;
    P.iter_profile(i) = 0;
    P.code_profile(i) = fixed_len(get_strval(codes, i), PROFILE_CODE_LEN);
    // With no hit behind these rows, the residue range covers the whole entry, and the hit range,
    // equivalences, identity and E-value are zeroed.
    P.i1res_profile(i) = 1;
    P.i2res_profile(i) = A.nresn(i);
    P.j1res_profile(i) = 0;
    P.j2res_profile(i) = 0;
    P.neqv_profile(i) = 0;
    P.nres_profile(i) = A.nresn(i);
    P.fid_profile(i) = 0.0f;
    P.evalue_profile(i) = 0.0;
  }
}

int prof_to_aln(int verbosity, StrVar& codes, StrVar& atom_files, bool append) {
  constexpr std::string_view R = "prof_to_aln";
  const auto& P = search_profile;
  auto& A = alignment_data;
  const int G = residue_type_library.gap_type, B = residue_type_library.break_type;
  const char gap = gap_letter();
  const int np = P.nprofile, Q = P.npos_profile;
  const int m = append ? num_strvals(codes) : 0;
  const int lold = append ? A.naln : 0;
  // When appending, the alignment keeps the longer of its old length and the profile length so
  // that neither is cut. Example: lold = 120, Q = 150, m = 3 gives length 150 and new entries 4..3
  // + np.
  const int length = append ? std::max(lold, Q) : Q;
  const int last = m + np;
  size_alignment_arrays(verbosity, last);
  size_model_arrays(verbosity, length, 0, 1.0f);
  // Widening the alignment leaves the m existing entries without residues at the new positions
  // lold + 1..length.
  if (append && length > lold)
    for (int e = 1; e <= m; ++e)
      for (int u = lold + 1; u <= length; ++u) {
        A.ialn(u, e) = 0;
        A.caln(u, e) = gap;
      }
  for (int i = 1; i <= np; ++i) {
    const std::string code(trim(P.code_profile(i)));
    set_strval(codes, m + i, code, R);
    set_strval(atom_files, m + i, code, R);
  }
  alignment_state.deleted = 0;
  A.ncomments = 0;
  for (int i = 1; i <= np; ++i) {
    const int n = m + i;
    A.atmfull(n) = fixed_len(trim(P.code_profile(i)), FILE_PATH_LEN);
    A.source(n) = fixed_len("", ENTRY_TEXT_LEN);
    A.name(n) = fixed_len("", ENTRY_TEXT_LEN);
    A.resol(n) = -1.0f;
    A.rfactr(n) = -1.0f;
    A.alnchn(1, n) = " ";
    A.alnchn(2, n) = " ";
    A.prottyp(n) = fixed_len(P.prottyp_profile(i) == "X" ? "structure" : "sequence", ENTRY_TEXT_LEN);
    std::string r1(RESIDUE_NUMBER_LEN, ' '), r2(RESIDUE_NUMBER_LEN, ' ');
    i_str(P.j1res_profile(i), r1, RESIDUE_NUMBER_LEN);
    i_str(P.j2res_profile(i), r2, RESIDUE_NUMBER_LEN);
    A.range(1, n) = r1;
    A.range(2, n) = r2;
    // Every position starts as a gap, so positions beyond Q stay gaps when the alignment is longer
    // than the profile.
    for (int u = 1; u <= length; ++u) {
      A.ialn(u, n) = 0;
      A.caln(u, n) = gap;
    }
    // v counts residues. Gap and break types keep their own letter in caln but get no residue
    // number, so ialn stays 0. Example: types A, G, C give ialn 1, 0, 2 and invaln 1, 3.
    int v = 0;
    for (int u = 1; u <= Q; ++u) {
      const int t = P.profile(u, i);
      const char c = restyp_code(t);
      A.caln(u, n) = c;
      if (t == G || t == B) continue;
      ++v;
      A.ccaln(v, n) = c;
      A.irestypn(v, n) = t;
      A.ialn(u, n) = v;
      A.invaln(v, n) = u;
    }
    A.nresn(n) = v;
    A.segidn(1, n) = fixed_len("", SEGMENT_ID_LEN);
    // Each new entry is one segment covering residues 1..v.
    A.nsegmn(n) = 1;
    A.iress1n(1, n) = 1;
    A.iress2n(1, n) = v;
  }
  resize_strvals(codes, last, R);
  resize_strvals(atom_files, last, R);
  A.naln = length;
  alignment_state.nseq = last;
  return last;
}

}  // namespace trv

#include "data/model_segments.h"
#include "shell/messages.h"

namespace trv {

int sequence_to_ali(StrVar& codes, StrVar& atom_files, bool append) {
  use_structure_data(0);
  constexpr std::string_view R = "sequence_to_ali";
  // An empty code list leaves the alignment untouched.
  if (num_strvals(codes) == 0) return 0;
  auto& A = alignment_data;
  auto& S = aligned_structures;
  const auto& M = model_residues;
  const auto& X = model_atoms;
  // With `append` the entry is the count of codes, so the model fills the last code's entry.
  const int e = append ? num_strvals(codes) : 1;
  if (e > cap::MAXSEQ || e > A.nresn.ubound()) {
    wrtmsg(223, R, Msg().I(1, e).I(2, cap::MAXSEQ).S(1, "MAXSEQ"));
    return 0;
  }
  const int maxres = A.ialn.ubound(1);
  // Residues beyond the alignment's residue capacity are dropped, and segments beyond its segment
  // capacity likewise.
  const int nres = std::min(M.nres, maxres);
  ensure_entry_segments(std::max(model_segments.nsegm, 1));
  const int nseg = std::min(model_segments.nsegm, A.iress1n.ubound(1));
  const char gap = gap_letter();
  A.nsegmn(e) = nseg;
  for (int k = 1; k <= nseg; ++k) {
    A.segidn(k, e) = fixed_len("", SEGMENT_ID_LEN);
    A.iress1n(k, e) = model_segments.first_residue[static_cast<size_t>(k)];
    A.iress2n(k, e) = model_segments.last_residue[static_cast<size_t>(k)];
  }
  // p walks alignment positions through each segment's residues in order, stopping at nres or once
  // every position is used; model residues outside every segment get no position.
  int p = 0;
  for (int k = 1; k <= nseg; ++k)
    for (int r = model_segments.first_residue[static_cast<size_t>(k)];
         r <= model_segments.last_residue[static_cast<size_t>(k)] && r <= nres && p < maxres; ++r) {
      ++p;
      A.ialn(p, e) = r;
      A.invaln(r, e) = p;
      const char c = restyp_code(M.irestyp(r));
      A.caln(p, e) = c;
      A.ccaln(r, e) = c;
      A.irestypn(r, e) = M.irestyp(r);
    }
  for (int q = p + 1; q <= maxres; ++q) {
    A.caln(q, e) = gap;
    A.ialn(q, e) = 0;
  }
  for (int r = nres + 1; r <= maxres; ++r) A.ccaln(r, e) = gap;
  // The alignment length only grows here, so longer entries already present are not cut.
  A.naln = std::max(A.naln, p);
  A.prottyp(e) = fixed_len("structureX", ENTRY_TEXT_LEN);
  resize_strvals(codes, e, R);
  resize_strvals(atom_files, e, R);
  const std::string code(trim(get_strval(codes, e))), file(trim(get_strval(atom_files, e)));
  // A missing code or atom file is taken from the other; when both are empty, message 338 is
  // written and the entry is still returned.
  if (code.empty() && !file.empty()) set_strval(codes, e, file, R);
  if (file.empty() && !code.empty()) set_strval(atom_files, e, code, R);
  if (code.empty() && file.empty()) wrtmsg(338, R, Msg().I(1, e));
  A.name(e) = fixed_len("undefined", ENTRY_TEXT_LEN);
  A.source(e) = fixed_len("undefined", ENTRY_TEXT_LEN);
  A.resol(e) = -1.0f;
  A.rfactr(e) = -1.0f;
  A.nresn(e) = nres;
  A.codein(e) = true;
  // Chain and residue-number range are set only when the model has at least one residue.
  if (nres >= 1) {
    A.alnchn(1, e) = M.chain(1);
    A.alnchn(2, e) = M.chain(nres);
    A.range(1, e) = M.resnum(1);
    A.range(2, e) = M.resnum(nres);
  }
  alignment_state.deleted = 0;
  for (int r = 1; r <= nres; ++r) {
    S.resnamn(r, e) = M.resnam(r);
    S.resnumn(r, e) = M.resnum(r);
    S.chainn(r, e) = M.chain(r);
    S.iatmr1n(r, e) = M.iatmr1(r);
  }
  const int natm = std::min(X.natm, S.xn.ubound(1));
  S.natmn(e) = natm;
  for (int a = 1; a <= natm; ++a) {
    S.xn(a, e) = X.x(a);
    S.yn(a, e) = X.y(a);
    S.zn(a, e) = X.z(a);
    S.bison(a, e) = X.biso(a);
    S.atmnamn(a, e) = X.atmnam(a);
    S.elementn(a, e) = X.element(a);
    S.iresatmn(a, e) = X.iresatm(a);
  }
  return e;
}

}  // namespace trv
