/*
 * Appends restraints to the pooled layout of RestraintSet and reads them back. store_restraint
 * writes the record and extends the atom and parameter pools. addone puts a capacity check in
 * front of it and selects the new restraint. The accessors turn the pool starts iatm and ipcsr,
 * together with the counts in the record, into spans or single values. The file also converts
 * between standard deviation and force constant, and finds the multi-Gaussian components with the
 * lowest and highest means, either in stored restraints or in bare parameter lists.
 */
#include "restraints/restraint_set.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "data/checks.h"
#include "shell/messages.h"

namespace trv {

namespace {

// An unallocated array has room 0, so addone refuses any restraint that needs it.
int room(const Array<int>& a) { return a.allocated ? a.ubound() : 0; }
int room(const Array<float>& a) { return a.allocated ? a.ubound() : 0; }
int record_room(const Array2<int>& a) { return a.allocated ? a.ubound(2) : 0; }

}  // namespace

int store_restraint(RestraintSet& rs, std::span<const int> atoms, std::span<const float> params, int form,
                    int modality, int feature, int group, int spare) {
  // Each start offset is taken before its pool grows, so every run begins at the old count + 1.
  const int k = ++rs.ncsr;
  rs.iatm(k) = rs.natmcsr + 1;
  // No bounds are checked here. A caller that skips addone must make sure the pools have room.
  for (int a : atoms) rs.indatm(++rs.natmcsr) = a;
  rs.ipcsr(k) = rs.nprmcsr + 1;
  for (float p : params) rs.pcsr(++rs.nprmcsr) = p;
  rs.itcsr(REC_FORM, k) = form;
  rs.itcsr(REC_MODALITY, k) = modality;
  rs.itcsr(REC_FEATURE, k) = feature;
  rs.itcsr(REC_GROUP, k) = group;
  rs.itcsr(REC_NATOMS, k) = static_cast<int>(atoms.size());
  rs.itcsr(REC_NPARAMS, k) = static_cast<int>(params.size());
  rs.itcsr(REC_SPARE, k) = spare;
  return k;
}

int addone(RestraintSet& rs, std::span<const int> atoms, std::span<const float> params, int form, int modality,
           int feature_type, int group) {
  const int na = static_cast<int>(atoms.size());
  const int np = static_cast<int>(params.size());
  // Every per-restraint array must have a slot k, so the record limit is the smallest of the four.
  const int maxcns = std::min(record_room(rs.itcsr), std::min(room(rs.iatm), std::min(room(rs.ipcsr), room(rs.indcsr))));
  const int mprm = room(rs.pcsr);
  const int matm = room(rs.indatm);
  // This call only reports. The 64-bit test that follows decides, including whether indcsr has a
  // free slot for the new selection entry.
  check_restraint_capacity(rs.ncsr, 1, maxcns, rs.nprmcsr, np, mprm, rs.natmcsr, na, matm, "addone");
  if (static_cast<int64_t>(rs.ncsr) + 1 > maxcns || static_cast<int64_t>(rs.nselcsr) + 1 > room(rs.indcsr) ||
      static_cast<int64_t>(rs.nprmcsr) + np > mprm || static_cast<int64_t>(rs.natmcsr) + na > matm)
    return 0;
  const int k = store_restraint(rs, atoms, params, form, modality, feature_type, group, 0);
  // k is larger than every earlier index, so appending it keeps indcsr increasing.
  rs.indcsr(++rs.nselcsr) = k;
  return k;
}

namespace {
constexpr float SD_TO_FORCE = 0.54318464f;
}

// st2for and for2st invert each other. sd 0.5 gives (1.08637)^2 ≈ 1.1802, and for2st(1.1802) gives
// 0.5 back. A negative sd also falls below the threshold.
float st2for(float sd) {
  if (sd < 1e-6f) {
    wrtmsg(437, "st2for", Msg().R(1, sd));
    return 1e-10f;
  }
  const float r = SD_TO_FORCE / sd;
  return r * r;
}

float for2st(float k) {
  if (k < 1e-6f) {
    wrtmsg(438, "for2st", Msg().R(1, k));
    return 1e10f;
  }
  return SD_TO_FORCE / std::sqrt(k);
}

int nselat(std::span<const int> atoms, std::span<const bool> flags, int natm) {
  int n = 0;
  for (int a : atoms) {
    // Checked against the flag span as well, so a short span never gets read past its end.
    if (a < 1 || a > natm || static_cast<size_t>(a) > flags.size()) {
      wrtmsg(596, "nselat", Msg().I(1, a).I(2, natm));
      continue;
    }
    if (flags[static_cast<size_t>(a - 1)]) ++n;
  }
  return n;
}

void compact_list(Array<int>& list, int& n) {
  int m = 0;
  // Capping at ubound keeps an oversized n inside the list. For the list 3, 0, -1, 7 with n = 4,
  // the result is 3, 7 with n = 2, and the entries beyond the new n keep their old values.
  const int top = list.allocated ? std::min(n, list.ubound()) : 0;
  for (int i = 1; i <= top; ++i)
    if (list(i) > 0) list(++m) = list(i);
  n = m;
}

// i is 1-based and is not checked against the restraint's parameter count.
float rsr_parameter(const RestraintSet& rs, int k, int i) { return rs.pcsr(rs.ipcsr(k) + i - 1); }

float component_mean(const RestraintSet& rs, int k, int i) {
  const int n = rs.itcsr(REC_MODALITY, k);
  // For n = 3 and i = 2, the mean is read at p(5).
  return rs.pcsr(rs.ipcsr(k) + mg_mean(n, i) - 1);
}

float component_sd(const RestraintSet& rs, int k, int i) {
  const int n = rs.itcsr(REC_MODALITY, k);
  return rs.pcsr(rs.ipcsr(k) + mg_sd(n, i) - 1);
}

int lowest_mean_component(const RestraintSet& rs, int k) {
  const int n = rs.itcsr(REC_MODALITY, k);
  // The comparison is strict, so the first of equal means wins. A modality of 1 or less returns 1.
  int best = 1;
  for (int i = 2; i <= n; ++i)
    if (component_mean(rs, k, i) < component_mean(rs, k, best)) best = i;
  return best;
}

int highest_mean_component(const RestraintSet& rs, int k) {
  const int n = rs.itcsr(REC_MODALITY, k);
  int best = 1;
  for (int i = 2; i <= n; ++i)
    if (component_mean(rs, k, i) > component_mean(rs, k, best)) best = i;
  return best;
}

namespace {
// A mean offset past the list reads as 0, so a short list compares its missing means as 0.
float bare_mean(std::span<const float> p, int n, int i) {
  const size_t at = static_cast<size_t>(mg_mean(n, i) - 1);
  return at < p.size() ? p[at] : 0.0f;
}
}  // namespace

int lowest_mean_index(std::span<const float> p, int n) {
  int best = 1;
  for (int i = 2; i <= n; ++i)
    if (bare_mean(p, n, i) < bare_mean(p, n, best)) best = i;
  return best;
}

int highest_mean_index(std::span<const float> p, int n) {
  int best = 1;
  for (int i = 2; i <= n; ++i)
    if (bare_mean(p, n, i) > bare_mean(p, n, best)) best = i;
  return best;
}

float lowest_mean_value(std::span<const float> p, int n) { return bare_mean(p, n, lowest_mean_index(p, n)); }
float highest_mean_value(std::span<const float> p, int n) { return bare_mean(p, n, highest_mean_index(p, n)); }

std::span<const int> restraint_atoms(const RestraintSet& rs, int k) {
  const int start = rs.iatm(k), n = rs.itcsr(REC_NATOMS, k);
  // The end is computed in 64 bits to avoid overflow. Start 10 with 3 atoms needs ubound ≥ 12.
  if (n <= 0 || !rs.indatm.allocated || start < 1 || static_cast<int64_t>(start) + n - 1 > rs.indatm.ubound())
    return {};
  // The span points straight into the pool and copies nothing.
  return std::span<const int>(&rs.indatm(start), static_cast<size_t>(n));
}

std::span<const float> restraint_params(const RestraintSet& rs, int k) {
  const int start = rs.ipcsr(k), n = rs.itcsr(REC_NPARAMS, k);
  if (n <= 0 || !rs.pcsr.allocated || start < 1 || static_cast<int64_t>(start) + n - 1 > rs.pcsr.ubound())
    return {};
  return std::span<const float>(&rs.pcsr(start), static_cast<size_t>(n));
}

}  // namespace trv
