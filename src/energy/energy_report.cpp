/*
 * Writes the ENERGY command's report. energy scales the schedule step's group factors by the
 * command's factors and evaluates the objective once with gradient and group sums. For each
 * restraint group, rms_profile then counts and takes the RMS of violations over the records from
 * for_each_record and optionally fills residue profiles. write_profile normalises and smooths
 * those profiles, writes them and copies the totals into the temperature factors. Optional
 * listings follow: violated restraints (short or long), symmetry-breaking terms, gradient norms,
 * and short-contact statistics with hetero overlap warnings. Because every walk uses
 * for_each_record, counts and listings see the same records, and the factors are restored before
 * returning.
 */
#include "energy/energy_report.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>

#include "alignment/alignment_state.h"
#include "data/alignment_groups.h"
#include "data/atom_lookups.h"
#include "data/capacities.h"
#include "data/checks.h"
#include "data/model_groups.h"
#include "data/model_io_state.h"
#include "data/residue_types.h"
#include "data/restraint_groups.h"
#include "data/scalars.h"
#include "data/specs.h"
#include "energy/exclusions.h"
#include "energy/optimize.h"
#include "energy/pseudo_atoms.h"
#include "energy/violations.h"
#include "libfiles/restraint_libs.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/output_files.h"
#include "shell/strings.h"

namespace trv {

namespace {

using sv = std::string_view;

// n items "-" (a dash line of n "a1" fields).
const std::vector<std::string>& dashes(int n) {
  // The vector is shared across calls, so each result must be used before the next call.
  static std::vector<std::string> v;
  v.assign(static_cast<size_t>(n), "-");
  return v;
}

// Limited to 0..N_RESTRAINT_GROUPS whatever the library declares.
int groups_in_use() { return std::clamp(feature_library.nphycns, 0, N_RESTRAINT_GROUPS); }

std::string group_name(int j) {
  const FeatureLibrary& F = feature_library;
  // A group outside the name table gets an empty name padded to PHYCNS_NAME_LEN.
  std::string s = F.phycns_names.allocated && j >= 1 && j <= F.phycns_names.ubound() ? F.phycns_names(j) : "";
  return fixed_len(s, PHYCNS_NAME_LEN);
}

// One restraint as the reports see it: a stored restraint or a record of a
// dynamic term.
struct Rec {
  int form = 0, n = 1, ftype = 1, group = 0;
  const int* atoms = nullptr;
  int natoms = 0;
  const float* p = nullptr;
  int np = 0;
  int pos = 0;     // position in the selection, the pair list or set 1
  int index = 0;   // restraint index; 0 for a dynamic record
  int part = 0;    // 0 static; 1 one-atom, 2 soft sphere, 3 Coulomb, 4 Lennard-Jones, 5 statistical pair
  // The view carries the same atom and parameter pointers, so it is valid only as long as the
  // record's storage.
  RestraintView view() const {
    RestraintView v;
    v.form = form, v.n = n, v.ftype = ftype, v.atoms = atoms, v.natoms = natoms, v.p = p, v.np = np;
    return v;
  }
};

// Every record of group j in report order: the selected static restraints,
// then the dynamic records of the group's term when its switch is on.
// `no_class(a)` is called for an atom of set 1 without atom class (group 32).
void for_each_record(int j, const EnergySettings& st, const EnergySetup& es,
                     const std::function<void(const Rec&)>& f, const std::function<void(int)>& no_class) {
  const RestraintSet& rs = restraint_set;
  for (int q = 1; q <= rs.nselcsr; ++q) {
    const int k = rs.indcsr(q);
    // Static restraints outside the stored range or in another group are skipped.
    if (k < 1 || k > rs.ncsr || rs.itcsr(REC_GROUP, k) != j) continue;
    Rec r;
    r.form = rs.itcsr(REC_FORM, k), r.n = rs.itcsr(REC_MODALITY, k), r.ftype = rs.itcsr(REC_FEATURE, k);
    r.group = j;
    // Atoms and parameters point into the pooled arrays at each restraint's offsets.
    r.atoms = &rs.indatm(rs.iatm(k)), r.natoms = rs.itcsr(REC_NATOMS, k);
    r.p = &rs.pcsr(rs.ipcsr(k)), r.np = rs.itcsr(REC_NPARAMS, k);
    r.pos = q, r.index = k;
    f(r);
  }
  const AtomTypeRestraintSet& T = atom_type_restraint_set;
  auto class_record = [&](int k, Rec& r) {
    // false for an unallocated table or an index outside it, and the record is then dropped.
    if (!T.itacsr.allocated || k < 1 || k > T.itacsr.ubound(2)) return false;
    r.form = T.itacsr(REC_FORM, k), r.n = T.itacsr(REC_MODALITY, k), r.ftype = T.itacsr(REC_FEATURE, k);
    r.p = &T.pacsr(T.ipacsr(k)), r.np = T.itacsr(REC_NPARAMS, k);
    return true;
  };
  const AtomClassLibrary& C = atom_class_library;
  // One record per atom of set 1 whose class has a positive restraint index. Atoms with no class
  // go to no_class.
  if (j == GRP_ONE_ATOM && st.one_atom) {
    const int nsel = atom_selection_sets.nselatm[1];
    for (int q = 1; q <= nsel; ++q) {
      const int a = atom_selection_sets.indats(q, 1);
      const int c = model_atoms.iatta(a);
      if (c < 1) {
        no_class(a);
        continue;
      }
      if (!C.iarsr.allocated || c > C.iarsr.ubound() || C.iarsr(c) < 1) continue;
      Rec r;
      if (!class_record(C.iarsr(c), r)) continue;
      r.group = j, r.atoms = &atom_selection_sets.indats(q, 1), r.natoms = 1, r.pos = q, r.part = 1;
      f(r);
    }
  }
  const DynamicPairList& L = dynamic_pair_list;
  auto pairs = [&](int part, const std::function<bool(int, int, Rec&, float*)>& make) {
    for (int q = 1; q <= L.npairs; ++q) {
      Rec r;
      // p is local to one pass, so a record using it is valid only during the call to f.
      float p[2];
      if (!make(L.iapairs(1, q), L.iapairs(2, q), r, p)) continue;
      r.group = j, r.atoms = &L.iapairs(1, q), r.natoms = 2, r.pos = q, r.part = part;
      // Class records set r.p themselves; the other pair terms leave it null and use the local
      // buffer.
      if (r.p == nullptr) r.p = p, r.np = 2;
      f(r);
    }
  };
  auto simple = [](Rec& r, int form) {
    // Dynamic pairs are distance features with modality 1.
    r.form = form, r.n = 1, r.ftype = FEAT_DISTANCE;
    r.p = nullptr;
  };
  if (j == GRP_SOFT_SPHERE && st.dynamic_sphere)
    pairs(2, [&](int a, int b, Rec& r, float* p) {
      // A hetero atom and an amino acid's atom: their contact term.
      if (hetero_protein_pair(a, b, es)) {
        HeteroContact c;
        if (!hetero_contact_bound(a, b, es, c)) return false;
        simple(r, FORM_LOWER_BOUND);
        p[0] = c.bound;
        p[1] = c.stdv;
        return true;
      }
      const int ta = model_atoms.iattyp(a), tb = model_atoms.iattyp(b);
      if (ta < 1 || ta > es.ntypes || tb < 1 || tb > es.ntypes) return false;
      const float ra = es.radius[static_cast<size_t>(ta - 1)], rb = es.radius[static_cast<size_t>(tb - 1)];
      // Types out of range or radii below 1e-4 give no record. For example, radii 1.6 and 1.7 give
      // a lower bound of 3.3.
      if (ra < 1e-4f || rb < 1e-4f) return false;
      simple(r, FORM_LOWER_BOUND);
      p[0] = ra + rb, p[1] = es.sphere_stdv;
      return true;
    });
  if (j == GRP_COULOMB && st.dynamic_coulomb)
    pairs(3, [&](int a, int b, Rec& r, float* p) {
      simple(r, FORM_COULOMB);
      p[0] = model_atoms.charge(a), p[1] = model_atoms.charge(b);
      return true;
    });
  if (j == GRP_LENNARD_JONES && st.dynamic_lennard)
    pairs(4, [&](int a, int b, Rec& r, float* p) {
      // The type count is the rounded square root of the table size, so 400 entries give 20 types.
      // Entry (ta, tb) sits at (ta-1) + nt*(tb-1); for example, (2, 3) gives 41.
      const int nt = static_cast<int>(std::lround(std::sqrt(static_cast<double>(es.lj_a.size()))));
      const int ta = model_atoms.iattyp(a), tb = model_atoms.iattyp(b);
      simple(r, FORM_LENNARD_JONES);
      p[0] = p[1] = 0.0f;
      if (ta >= 1 && ta <= nt && tb >= 1 && tb <= nt) {
        const size_t e = static_cast<size_t>(ta - 1) + static_cast<size_t>(nt) * static_cast<size_t>(tb - 1);
        p[0] = es.lj_a[e], p[1] = es.lj_b[e];
      }
      // Pairs with types outside the table still give a record, with zero parameters.
      return true;
    });
  if (j == GRP_STAT_PAIR && st.dynamic_trevanix)
    pairs(5, [&](int a, int b, Rec& r, float*) {
      const int ca = model_atoms.iatta(a), cb = model_atoms.iatta(b);
      const Array2<int>& t2 = C.iarsr2;
      // A record exists only when both classes are known and the class-pair table names a
      // restraint.
      if (ca < 1 || cb < 1 || !t2.allocated || ca > t2.ubound(1) || cb > t2.ubound(2) || t2(ca, cb) < 1) return false;
      return class_record(t2(ca, cb), r);
    });
}

// The energy of a record in the model, without gradient.
double record_energy(const Rec& r, float factor, const EnergySetup& es, const AtomView& m) {
  // factor reaches only static records; hetero contacts use the soft-sphere group scale of the
  // current step. Each routine is called without gradient arrays.
  switch (r.part) {
    case 0:
      return featpdf2(0, factor, r.view(), es.sw, m, nullptr, nullptr, nullptr);
    case 1: return one_atom_energy(0, r.atoms[0], 0, nullptr, es, m, nullptr, nullptr, nullptr);
    case 2:
      if (hetero_protein_pair(r.atoms[0], r.atoms[1], es))
        return hetero_contact_pair(0, r.atoms[0], r.atoms[1], group_scale(GRP_SOFT_SPHERE, es.step), es, m, nullptr,
                                   nullptr, nullptr);
      return soft_sphere_pair(0, r.atoms[0], r.atoms[1], es, m, nullptr, nullptr, nullptr);
    case 3: return coulomb_pair(0, r.atoms[0], r.atoms[1], es, m, nullptr, nullptr, nullptr);
    case 4: return lennard_jones_pair(0, r.atoms[0], r.atoms[1], es, m, nullptr, nullptr, nullptr);
    default: return statistical_pair(0, r.atoms[0], r.atoms[1], es, m, nullptr, nullptr, nullptr);
  }
}

void add_to_profile(bool energy_profile, float rviol, double e, float* prof, int* count, const Rec& r) {
  // An energy profile gives each atom's residue e/natoms. A violation profile gives each atom
  // |rviol|. The count grows once per atom, so for example a 3-atom term with e = 0.9 adds 0.3
  // three times.
  const float share = energy_profile ? static_cast<float>((1.0 / r.natoms) * e) : std::fabs(rviol);
  for (int k = 0; k < r.natoms; ++k) {
    const int res = model_atoms.iresatm(r.atoms[k]);
    if (res < 1 || res > model_residues.nres) continue;
    prof[res - 1] += share;
    count[res - 1] += 1;
  }
}

float deg_if(bool angular, float v) { return angular ? rad_to_deg_wrapped(v) : v; }

// Residue index and one-letter code of an atom.
int residue_of(int a) { return a >= 1 && a <= model_atoms.iresatm.ubound() ? model_atoms.iresatm(a) : 0; }
std::string code_of(int a) {
  const int res = residue_of(a);
  return std::string(1, res >= 1 && res <= model_residues.nres ? restyp_code(model_residues.irestyp(res)) : 'X');
}
std::string atom_name(int a) {
  return fixed_len(a >= 1 && a <= model_atoms.atmnam.ubound() ? model_atoms.atmnam(a) : "", ATOM_NAME_LEN);
}

void wrt_viol_short(int unit, const Rec& r, int& counter, const EnergySetup& es, const AtomView& m) {
  const RestraintView v = r.view();
  const bool ang = is_angular_feature(r.ftype);
  float viol = vmin(v, m, es.sw), big = vheavy(v, m, es.sw), restr = rsrmin(v, m, es.sw);
  const float rviol = rvmin(v, m, es.sw), rbig = rvheavy(v, m, es.sw);
  float best = rsrheavy(v, m, es.sw);
  const int nf = feature_value_count(r.ftype);
  float f[2] = {0.0f, 0.0f};
  feature(m, r.atoms, r.natoms, r.ftype, f);
  // Angular values are shown in degrees; the relative violations stay as they are.
  viol = deg_if(ang, viol), big = deg_if(ang, big), restr = deg_if(ang, restr), best = deg_if(ang, best);
  for (int k = 0; k < nf; ++k) f[k] = deg_if(ang, f[k]);
  ++counter;
  // A one-atom record repeats its atom in the second column.
  const int a1 = r.atoms[0], a2 = r.natoms >= 2 ? r.atoms[1] : r.atoms[0];
  const int r1 = residue_of(a1), r2 = residue_of(a2);
  fmt_write(unit, "(i5,i7,2(i4,a1),1x,2a4,2i5,7f8.2)",
            {It(counter), It(r.index), It(r1), It(code_of(a1)), It(r2), It(code_of(a2)), It(atom_name(a1)),
             It(atom_name(a2)), It(a1), It(a2), It(f[0]), It(restr), It(viol), It(rviol), It(best), It(big),
             It(rbig)});
  // A second line shows atoms 5 and 6 and the second feature value of a two-valued feature.
  if (nf >= 2 && r.natoms >= 6) {
    float restr2 = binormal_local_minimum_second(v, m), best2 = binormal_best_value_second(r.n, r.p, r.np);
    restr2 = deg_if(ang, restr2), best2 = deg_if(ang, best2);
    const int a5 = r.atoms[4], a6 = r.atoms[5];
    const int r5 = residue_of(a5), r6 = residue_of(a6);
    fmt_write(unit, "(i5,7x,2(i4,a1),1x,2a4,2i5,2f8.2,16x,f8.2)",
              {It(counter), It(r5), It(code_of(a5)), It(r6), It(code_of(a6)), It(atom_name(a5)), It(atom_name(a6)),
               It(a5), It(a6), It(f[1]), It(restr2), It(best2)});
  }
}

void values_line(int unit, sv lab, const std::vector<float>& v) {
  fmt_write(unit, "(3x,a,99(f9.4,1x))", {It(lab), It(std::span<const float>(v))});
}

void wrt_viol_long(int unit, const Rec& r, const std::string& gname, float dielectric, const EnergySetup& es,
                   const AtomView& m) {
  fmt_write(unit, "(/)", {});
  float f[2] = {0.0f, 0.0f};
  feature(m, r.atoms, r.natoms, r.ftype, f);
  fmt_write(unit, "(a,i9,1x,i9,1x,a)",
            {It(sv("Csr, sel indices: ")), It(r.index), It(r.pos), It(gname)});
  std::vector<int> atoms(r.atoms, r.atoms + r.natoms);
  fmt_write(unit, "(3x,a,99(i9,1x))", {It(sv("Atom indices : ")), It(std::span<const int>(atoms))});
  std::vector<std::string> names, types, rnames, rnums;
  // The type lookup covers the pseudo atoms as well.
  const int nall = std::max(model_atoms.natm, pseudo_atom_list.natm_with_pseudo);
  for (int a : atoms) {
    names.push_back(atom_name(a));
    types.push_back(atom_type_name(a, nall, cspan(model_atoms.iattyp)));
    const int res = residue_of(a);
    const bool ok = res >= 1 && res <= model_residues.nres;
    rnames.push_back(ok ? model_residues.resnam(res) : "");
    rnums.push_back(ok ? model_residues.resnum(res) : "");
  }
  fmt_write(unit, "(3x,a,99(a9,1x))", {It(sv("IUPAC atoms  : ")), It(std::span<const std::string>(names))});
  fmt_write(unit, "(3x,a,99(a9,1x))", {It(sv("CHARMM atoms : ")), It(std::span<const std::string>(types))});
  fmt_write(unit, "(3x,a,99(a9,1x))", {It(sv("Residue names: ")), It(std::span<const std::string>(rnames))});
  fmt_write(unit, "(3x,a,99(a9,1x))", {It(sv("Residue numbs: ")), It(std::span<const std::string>(rnums))});
  // The atom lines are written before an unknown form is reported.
  if (r.form < 1 || r.form > 10) {
    wrtmsg(309, "dispcsr", Msg().I(1, r.form).I(2, r.index));
    return;
  }
  const RestraintView v = r.view();
  const bool ang = is_angular_feature(r.ftype);
  // With weight 1 the energy shown is unscaled.
  const float w = 1.0f;
  const float e = static_cast<float>(featpdf(w, f, r.form, r.n, r.ftype, r.p, es.sw));
  auto deg = [](float x) { return rad_to_deg_wrapped(x); };
  auto degs = [](float x) { return rad_to_deg(x); };
  const int n = r.n;
  const float* p = r.p;
  // 1-based parameter access; indices outside 1..np read as 0.
  auto P = [&](int i) { return i >= 1 && i <= r.np ? p[i - 1] : 0.0f; };
  auto feat_line = [&](sv lab) {
    if (r.form == FORM_BINORMAL)
      values_line(unit, lab, {deg_if(ang, f[0]), deg_if(ang, f[1]), e, w});
    else
      values_line(unit, lab, {deg_if(ang, f[0]), e, w});
  };
  switch (r.form) {
    case FORM_LOWER_BOUND:
    case FORM_UPPER_BOUND:
    case FORM_GAUSSIAN: {
      const char* first = r.form == FORM_LOWER_BOUND ? (ang ? "Lower bound o: " : "Lower bound  : ")
                          : r.form == FORM_UPPER_BOUND ? (ang ? "Upper bound o: " : "Upper bound  : ")
                                                        : (ang ? "Mean [o]     : " : "Mean         : ");
      values_line(unit, first, {ang ? deg(P(1)) : P(1)});
      values_line(unit, ang ? "Stand dev [o]: " : "Stand dev    : ", {ang ? degs(P(2)) : P(2)});
      values_line(unit, ang ? "Force cns [r]: " : "Force cns    : ", {st2for(P(2))});
      values_line(unit, "Rel.violation: ", {rvmin(v, m, es.sw)});
      feat_line("Feature, Ener: ");
      break;
    }
    case FORM_MULTI_GAUSSIAN: {
      std::vector<float> wt, mean, sd, k, rel;
      // The layout is weights at 1..n, means at n+1..2n and deviations at 2n+1..3n. For n = 2,
      // P(3) and P(4) are the means.
      for (int i = 1; i <= n; ++i) {
        wt.push_back(P(i));
        mean.push_back(ang ? deg(P(n + i)) : P(n + i));
        sd.push_back(ang ? degs(P(2 * n + i)) : P(2 * n + i));
        k.push_back(st2for(P(2 * n + i)));
        rel.push_back(mode_relative_deviation(i, v, m));
      }
      values_line(unit, "Weights      : ", wt);
      values_line(unit, ang ? "Means [o]    : " : "Means        : ", mean);
      values_line(unit, ang ? "Stand devs o : " : "Stand devs   : ", sd);
      values_line(unit, "Force cns [r]: ", k);
      values_line(unit, "Rel.violation: ", rel);
      feat_line("Feature, Ener: ");
      break;
    }
    case FORM_LENNARD_JONES: {
      // From A = P(1) and B = P(2), eps = (B/A)^12 / 4 and rho = A / (4 eps)^(1/12). For example,
      // A = B = 2 gives eps 0.25 and rho 2.
      const float t = (1.0f / P(1)) * P(2);
      const float t2 = t * t, t4 = t2 * t2;
      const float eps = t4 * t4 * t4 * 0.25f;
      const float rho = (1.0f / std::pow(4.0f * eps, 1.0f / 12.0f)) * P(1);
      values_line(unit, "A, B                     : ", {P(1), P(2)});
      values_line(unit, "Eps, rho(E=0)            : ", {eps, rho});
      values_line(unit, "Best distance, difference: ", {rsrmin(v, m, es.sw), vmin(v, m, es.sw)});
      values_line(unit, "Distance, Energy         : ", {f[0], e, w});
      break;
    }
    case FORM_COULOMB:
      values_line(unit, "Charges 1 and 2             : ", {P(1), P(2)});
      values_line(unit, "Relative dielectric const   : ", {dielectric});
      values_line(unit, "Distance, Energy            : ", {f[0], e, w});
      break;
    case FORM_COSINE: {
      // The periodicity shown is the modality n.
      const std::vector<int> per{n};
      fmt_write(unit, "(3x,a,99(i4,1x))", {It(sv("Periodicity  : ")), It(std::span<const int>(per))});
      values_line(unit, ang ? "Phase [o]    : " : "Phase        : ", {ang ? deg(P(1)) : P(1)});
      values_line(unit, "Force cns [r]: ", {P(2)});
      values_line(unit, "Ngh. minimum : ", {deg_if(ang, rsrmin(v, m, es.sw))});
      values_line(unit, "Violation    : ", {deg_if(ang, vmin(v, m, es.sw))});
      feat_line("Feature, Ener: ");
      break;
    }
    case FORM_NONE: break;
    case FORM_BINORMAL: {
      std::vector<float> wt, m1, m2, s1, s2, k1, k2, rho;
      // For mode i the means are at n+2i-1 and n+2i, the deviations at 3n+2i-1 and 3n+2i, and the
      // correlation at 5n+i. For n = 1 these are P(2), P(3), P(4), P(5) and P(6).
      for (int i = 1; i <= n; ++i) {
        wt.push_back(P(i));
        m1.push_back(ang ? deg(P(n + 2 * i - 1)) : P(n + 2 * i - 1));
        m2.push_back(ang ? deg(P(n + 2 * i)) : P(n + 2 * i));
        s1.push_back(ang ? degs(P(3 * n + 2 * i - 1)) : P(3 * n + 2 * i - 1));
        s2.push_back(ang ? degs(P(3 * n + 2 * i)) : P(3 * n + 2 * i));
        k1.push_back(st2for(P(3 * n + 2 * i - 1)));
        k2.push_back(st2for(P(3 * n + 2 * i)));
        rho.push_back(P(5 * n + i));
      }
      values_line(unit, "Weights      : ", wt);
      values_line(unit, ang ? "Means [o]    : " : "Means        : ", m1);
      values_line(unit, ang ? "Means [o]    : " : "Means        : ", m2);
      values_line(unit, ang ? "Stand devs o : " : "Stand devs   : ", s1);
      values_line(unit, ang ? "Stand devs o : " : "Stand devs   : ", s2);
      values_line(unit, "Force cns [r]: ", k1);
      values_line(unit, "Force cns [r]: ", k2);
      values_line(unit, "Correlations : ", rho);
      values_line(unit, "Rel.violation: ", {rvmin(v, m, es.sw)});
      feat_line("Features, Ener: ");
      break;
    }
    case FORM_SPLINE:
      values_line(unit, "Minimum [o]  : ", {deg_if(ang, rsrheavy(v, m, es.sw))});
      values_line(unit, "Rel.violation: ", {rvheavy(v, m, es.sw)});
      feat_line("Feature, Ener: ");
      break;
    default: break;
  }
}

void short_heading(int unit, const Rec& r, float cut) {
  fmt_write(unit, "(/999a1)", {It(std::span<const std::string>(dashes(97)))});
  const std::string name = group_name(r.group);
  fmt_write(unit,
            "(/,'Feature ',i2,'                           : ',a,/,'List of the RVIOL violations larger than   : ',"
            "f12.4,/,/,'    #   ICSR  RESNO1/2 ATM1/2   INDATM1/2    FEAT','   restr    viol   rviol   RESTR    "
            "VIOL   RVIOL')",
            {It(r.group), It(name), It(cut)});
}

void wrt_restraints_phytyp(int unit, int mode, int j, float cut, float dielectric, const EnergySettings& st,
                           const EnergySetup& es, const AtomView& m) {
  int counter = 0, part = -1;
  const std::string gname = group_name(j);
  for_each_record(
      j, st, es,
      [&](const Rec& r) {
        // The counter restarts whenever the record kind changes, so each kind (static, one-atom,
        // each pair term) is numbered from 1 under its own heading.
        if (r.part != part) counter = 0, part = r.part;
        if (!heavy_violation_exceeds(cut, r.view(), m, es.sw)) return;
        if (mode == 1) {
          wrt_viol_long(unit, r, gname, dielectric, es, m);
          return;
        }
        // A heading is written only when a kind has its first violation above the cut.
        if (counter == 0) short_heading(unit, r, cut);
        wrt_viol_short(unit, r, counter, es, m);
      },
      [&](int a) {
        fmt_write(unit, "(a,2i5)", {It(sv("wrviol___W> unknown atom type for atom: ")), It(a)});
      });
}

float value_or(const std::vector<float>& v, int j, float fallback) {
  return j >= 1 && static_cast<size_t>(j) <= v.size() ? v[static_cast<size_t>(j - 1)] : fallback;
}

void symmetry_report(int unit, float cut, const AtomView& m) {
  fmt_write(unit, "(/a/a,f10.5//4a6,6a8/999a1)",
            {It(sv("report__> Symmetry breaking contribution to -Ln[Molec.pdf]:")),
             It(sv("          All Diff larger than cutoff are reported: ")), It(cut), It(sv("Atm1A")),
             It(sv("Atm2A")), It(sv("Atm1B")), It(sv("Atm2B")), It(sv("WghA")), It(sv("WghB")), It(sv("DistA")),
             It(sv("DistB")), It(sv("Diff")), It(sv("Term")), It(std::span<const std::string>(dashes(72)))});
  const SymmetryDefinitions& S = symmetry_definitions;
  auto dist = [&](int a, int b) { return atom_distance(m, a, b); };
  // At most 100 segments are used. Segment k runs from its start to one before the next start, and
  // the last one runs to nsym.
  for (int k = 1; k <= std::min(S.nsegsym, 100); ++k) {
    const int first = S.isegsym[static_cast<size_t>(k)];
    const int last = k < S.nsegsym ? S.isegsym[static_cast<size_t>(k + 1)] - 1 : S.nsym;
    for (int a = first; a <= last; ++a)
      for (int b = a + 1; b <= last; ++b) {
        const float da = dist(S.iatsym1(a), S.iatsym1(b)), db = dist(S.iatsym2(a), S.iatsym2(b));
        const float diff = da - db;
        // Only pairs whose distance difference exceeds the cut in absolute value are listed.
        if (std::fabs(diff) <= cut) continue;
        // For example, diff 0.5 with weights 1 and 2 gives 0.5.
        const float term = diff * (diff * (S.wghsym(a) * S.wghsym(b)));
        fmt_write(unit, "(4i6,6f8.3)",
                  {It(S.iatsym1(a)), It(S.iatsym1(b)), It(S.iatsym2(a)), It(S.iatsym2(b)), It(S.wghsym(a)),
                   It(S.wghsym(b)), It(da), It(db), It(diff), It(term)});
      }
  }
}

namespace {

constexpr float HETERO_OVERLAP = 2.2f;    // A, a hetero atom and an amino acid's atom closer: an overlap
constexpr float TEMPLATE_MARGIN = 0.3f;   // A, unless the template holds the pair within this of it
constexpr float HELD_CONTACT_PRESSED = 0.2f;  // A, a template contact shorter by more: pressed

}  // namespace
}  // namespace

void hetero_overlaps(const EnergySetup& es) {
  if (es.hetero_side.empty()) return;
  const ModelAtoms& M = model_atoms;
  const ModelResidues& R = model_residues;
  const int natm = std::min(M.natm, static_cast<int>(es.hetero_side.size()));
  const AtomView m = model_view();
  auto label = [&](int r) { return residue_name_label(R.resnam(r), R.resnum(r), R.chain(r)); };
  for (int h = 1; h <= natm; ++h) {
    // hetero_side marks hetero atoms with 2 and amino-acid atoms with 1.
    if (es.hetero_side[static_cast<size_t>(h - 1)] != 2) continue;
    for (int p = 1; p <= natm; ++p) {
      if (es.hetero_side[static_cast<size_t>(p - 1)] != 1) continue;
      const float d = atom_distance(m, h, p);
      if (!(d < HETERO_OVERLAP)) continue;
      const float held = template_contact(h, p, es);
      // An overlap is excused when the template holds the pair at a similar distance. For example,
      // with held 2.0, d 1.8 is excused and d 1.6 is warned.
      if (held >= 0.0f && d >= held - TEMPLATE_MARGIN) continue;
      const std::string group = label(M.iresatm(h)), residue = label(M.iresatm(p));
      const std::string a1(trim(M.atmnam(h))), a2(trim(M.atmnam(p)));
      wrtmsg(846, "energy", Msg().S(1, group).S(2, a1).S(3, residue).S(4, a2).R(1, d));
    }
  }
  // Warning 847 for each template contact (a metal's coordination, a
  // glycan's link) pressed shorter than its template distance less
  // HELD_CONTACT_PRESSED.
  for (const auto& [key, t] : es.template_contacts) {
    // The key packs i*(natm+1) + j. For example, with natm 100 the key 507 gives i 5 and j 2.
    const int i = static_cast<int>(key / (M.natm + 1)), j = static_cast<int>(key % (M.natm + 1));
    if (i < 1 || j < 1 || i > natm || j > natm || !hetero_protein_pair(i, j, es)) continue;
    HeteroContact c;
    if (!hetero_contact_bound(i, j, es, c) || c.held < 0.0f) continue;
    const float d = atom_distance(m, i, j);
    if (!(d < c.held - HELD_CONTACT_PRESSED)) continue;
    const bool i_hetero = es.hetero_side[static_cast<size_t>(i - 1)] == 2;
    // The hetero atom is named first whatever order the key holds.
    const int h = i_hetero ? i : j, p = i_hetero ? j : i;
    const std::string group = label(M.iresatm(h)), residue = label(M.iresatm(p));
    const std::string a1(trim(M.atmnam(h))), a2(trim(M.atmnam(p)));
    wrtmsg(847, "energy", Msg().S(1, group).S(2, a1).S(3, residue).S(4, a2).R(1, d).R(2, c.held));
  }
}

namespace {

void contact_reports(int unit, int file_unit, bool dmin, const EnergySetup& es) {
  fmt_write(unit, "(//a/)", {It(sv("report______> Distribution of short non-bonded contacts:"))});
  const int natm = model_atoms.natm;
  const float* x = model_atoms.x.begin_ptr();
  const float* y = model_atoms.y.begin_ptr();
  const float* z = model_atoms.z.begin_ptr();
  const bool hash = es.exclusions;
  // Excluded pairs are skipped only when exclusions are on.
  auto allowed = [&](int i, int j) { return !hash || model_pair_not_excluded(i, j, es.exclusion_k); };
  int bins[16] = {};
  std::vector<int> hist(150, 0);
  for (int i = 1; i < natm; ++i) {
    float best = 8.5e37f;
    // Each atom's nearest distance is taken over higher-numbered atoms only, and the last atom
    // gets no entry of its own.
    for (int j = i + 1; j <= natm; ++j) {
      if (!allowed(i, j)) continue;
      const float dx = x[i - 1] - x[j - 1], dy = y[i - 1] - y[j - 1], dz = z[i - 1] - z[j - 1];
      const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
      best = std::min(best, d);
      if (d < 2.3f)
        fmt_write(unit, "(a,2i5,f8.3)", {It(sv("  serious non-bonded atom clash: ")), It(i), It(j), It(d)});
      if (d < 3.5f) {
        // Bins are 0.1 wide from 2.0, and anything below 2.0 goes in the first bin. For example,
        // 2.37 goes in the fourth bin. The sixteenth bin holds 3.5 and above and is not written.
        const int k = static_cast<int>(10.0f * std::max(0.0f, d - 2.0f));
        bins[std::min(k + 1, 16) - 1] += 1;
      } else {
        bins[15] += 1;
      }
    }
    if (dmin && best != 8.5e37f) {
      // The nearest-distance histogram has 150 bins 0.02 wide from 2.0, with the last bin taking
      // the rest. For example, 2.37 goes in the nineteenth bin.
      const float t = 50.0f * std::max(0.0f, best - 2.0f);
      const int k = t < 1e6f ? static_cast<int>(t) : 1000000;
      hist[static_cast<size_t>(std::min(k + 1, 150) - 1)] += 1;
    }
  }
  hetero_overlaps(es);
  std::vector<float> lo{0.0f}, hi;
  // Lower edges are 0 followed by 2.1..3.4, and upper edges are 2.1..3.5.
  for (int n = 1; n <= 14; ++n) lo.push_back(2.0f + 0.1f * static_cast<float>(n));
  for (int n = 1; n <= 15; ++n) hi.push_back(2.0f + 0.1f * static_cast<float>(n));
  fmt_write(unit, "(/a,999f5.2)", {It(sv("DISTANCE1: ")), It(std::span<const float>(lo))});
  fmt_write(unit, "( a,999f5.2)", {It(sv("DISTANCE2: ")), It(std::span<const float>(hi))});
  fmt_write(unit, "( a,999i5)", {It(sv("FREQUENCY: ")), It(std::span<const int>(bins, 15))});
  fmt_write(unit, "(/)", {});
  if (!dmin) return;
  double sum = 0.0;
  long long total = 0;
  for (int m = 1; m <= 150; ++m) {
    // The average uses bin centres (bin 1 is at 2.01); an empty histogram divides by 1.
    sum += hist[static_cast<size_t>(m - 1)] * (2.0 + 0.02 * (m - 0.5));
    total += hist[static_cast<size_t>(m - 1)];
  }
  const float average = static_cast<float>(sum / static_cast<double>(std::max<long long>(1, total)));
  // If the file cannot be opened, the histogram is not written.
  if (open_output(file_unit, "dmin.qplt") != 0) return;
  fmt_write(file_unit, "(a, f8.3)", {It(sv("# AVERAGE: ")), It(average)});
  for (int m = 1; m <= 150; ++m) {
    const float d = 2.0f + 0.02f * static_cast<float>(m);
    fmt_write(file_unit, "(f8.3, i6)", {It(d), It(hist[static_cast<size_t>(m - 1)])});
  }
  close_output(file_unit);
}

// Normalises, sums, smooths and writes the residue profile; copies the
// totals into the temperature factors.
void write_profile(EnergyCommand& c, int g, bool energy_profile, double e, double esym, std::vector<float>& prof,
                   std::vector<int>& count) {
  const int n = model_residues.nres;
  // The arrays are column-major n × (g+1): column j holds group j and column g+1 the totals.
  auto P = [&](int k, int j) -> float& { return prof[static_cast<size_t>(j - 1) * n + (k - 1)]; };
  auto C = [&](int k, int j) -> int& { return count[static_cast<size_t>(j - 1) * n + (k - 1)]; };
  if (c.normalize && energy_profile) wrtmsg(492, "energy");
  for (int k = 1; k <= n; ++k) {
    int ct = 0;
    float s = 0.0f;
    for (int j = 1; j <= g; ++j) ct += C(k, j), s += P(k, j);
    C(k, g + 1) = ct;
    // Normalising divides each group by its own count and the total by the total count, with at
    // least 1 so empty residues stay 0.
    if (c.normalize) {
      P(k, g + 1) = s * (1.0f / static_cast<float>(std::max(ct, 1)));
      for (int j = 1; j <= g; ++j) P(k, j) = (1.0f / static_cast<float>(std::max(C(k, j), 1))) * P(k, j);
    } else {
      P(k, g + 1) = s;
    }
  }
  const int log = c.log_unit, fu = c.profile_unit;
  fmt_write(log, "(//)", {});
  // If the file cannot be opened, nothing more is written and the temperature factors are
  // untouched.
  if (open_output(fu, c.profile_file) != 0) return;
  auto both = [&](const std::string& line) {
    fmt_write(log, "(a)", {It(line)});
    fmt_write(fu, "(a)", {It(line)});
  };
  const std::string file(strip(c.profile_file));
  both((energy_profile ? "# Energy of each residue is written to: "
                       : "# Heavy relative violation of each residue is written to: ") + file);
  both(c.normalize ? "# The profile IS normalized by the number of restraints."
                   : "# The profile is NOT normalized by the number of restraints.");
  if (energy_profile && !c.normalize) {
    double s = 0.0;
    for (int k = 1; k <= n; ++k) s += P(k, g + 1);
    // The symmetry energy is spread over no residue.
    if (std::fabs((e - esym) - s) > 0.01 * std::fabs(e - esym))
      wrtmsg(573, "energy", Msg().R(1, e).R(2, s));
  }
  const int h = std::max(c.window / 2 - 1, 0);
  // The window becomes odd. For example, 7 gives h 2 and a window of 5, while 1 to 3 give h 0 and
  // no smoothing.
  c.window = 2 * h + 1;
  both("# The profiles are smoothed over a window of residues: " + fmt_string("(i4)", {It(c.window)}));
  if (h > 0)
    for (int j = 1; j <= g + 1; ++j) smooth_profile_column(&P(1, j), n, h);
  // The sum is taken after smoothing and over the group columns only.
  double t = 0.0;
  for (int k = 1; k <= n; ++k)
    for (int j = 1; j <= g; ++j) t += P(k, j);
  both("# The sum of all numbers in the file: " + fmt_string("(f12.4)", {It(t)}));
  std::string cols = "#COLUMNS S S ";
  for (int j = 1; j <= g + 1; ++j) cols += "N ";
  fmt_write(fu, "(a)", {It(std::string(trim(cols)))});
  std::vector<int> groups;
  for (int j = 1; j <= g; ++j) groups.push_back(j);
  std::string head = "(a1,1x,a5,1x,a4,1x,";
  // The header repeats an i12 field once per group.
  if (g > 0) head += fmt_string("(i5)", {It(g)}) + "i12,1x,";
  head += "a9/)";
  fmt_write(fu, head,
            {It(sv("#")), It(sv("RESID")), It(sv("RES")), It(std::span<const int>(groups)), It(sv("TOTAL"))});
  std::vector<float> row(static_cast<size_t>(g + 1));
  const int natm = model_atoms.natm;
  for (int k = 1; k <= n; ++k) {
    for (int j = 1; j <= g + 1; ++j) row[static_cast<size_t>(j - 1)] = P(k, j);
    fmt_write(fu, "(2x,a5,1x,a4,1x,999g12.2)",
              {It(model_residues.resnum(k), 5), It(model_residues.resnam(k), 4), It(std::span<const float>(row))});
    const int last = residue_last_atom(cspan(model_residues.iatmr1), n, natm, k);
    // Every atom of the residue gets the residue's total.
    for (int a = model_residues.iatmr1(k); a <= last; ++a) model_atoms.biso(a) = P(k, g + 1);
  }
  close_output(fu);
}

}  // namespace

GroupStats rms_profile(float factor, int j, float cut1, float cut2, const EnergySettings& st, const EnergySetup& es,
                       bool profile, bool energy_profile, float* prof, int* count) {
  GroupStats g;
  const int n = model_residues.nres;
  // The group's profile columns start from zero.
  if (prof)
    for (int k = 0; k < n; ++k) prof[k] = 0.0f, count[k] = 0;
  const AtomView m = model_view();
  double s1 = 0.0, s2 = 0.0;
  int last_ftype = 0;
  for_each_record(
      j, st, es,
      [&](const Rec& r) {
        const RestraintView v = r.view();
        const float viol = vmin(v, m, es.sw), big = vheavy(v, m, es.sw), rbig = rvheavy(v, m, es.sw);
        const double e = record_energy(r, factor, es, m);
        // The last record's feature decides whether the RMS values are shown in degrees.
        last_ftype = r.part == 0 ? r.ftype : (r.part == 1 ? FEAT_ATOM_REAL : FEAT_DISTANCE);
        if (profile && prof) add_to_profile(energy_profile, rbig, e, prof, count, r);
        s1 += static_cast<double>(viol) * viol;
        s2 += static_cast<double>(big) * big;
        ++g.num;
        // Both counts use strict comparisons: |rbig| > cut1 and e > cut2.
        if (std::fabs(rbig) > cut1) ++g.numvi;
        if (e > cut2) ++g.numvp;
      },
      [&](int a) { wrtmsg(570, "rms_profile", Msg().I(1, a)); });
  if (g.num > 0) {
    // For example, violations 0.1 and 0.3 give sqrt(0.05) = 0.224.
    g.rms1 = static_cast<float>(std::sqrt(s1 / g.num));
    g.rms2 = static_cast<float>(std::sqrt(s2 / g.num));
    if (is_angular_feature(last_ftype)) g.rms1 = rad_to_deg_wrapped(g.rms1), g.rms2 = rad_to_deg_wrapped(g.rms2);
  }
  return g;
}

void wrt_restraints(int unit, int mode, std::span<const float> cuts, float dielectric, int ngroups,
                    const EnergySettings& st, const EnergySetup& es) {
  if (mode == 0) {
    fmt_write(unit, "(///3(a/),/,11(a/))",
              {It(sv("List of the violated restraints:")),
               It(sv("   A restraint is violated when the relative difference")),
               It(sv("   from the best value (RVIOL) is larger than CUTOFF.")),
               It(sv("   ICSR   ... index of a restraint in the current set.")),
               It(sv("   RESNO  ... residue numbers of the first two atoms.")),
               It(sv("   ATM    ... IUPAC atom names of the first two atoms.")),
               It(sv("   FEAT   ... the value of the feature in the model.")),
               It(sv("   restr  ... the mean of the basis restraint with the smallest")),
               It(sv("              difference from the model (local minimum).")),
               It(sv("   viol   ... difference from the local minimum.")),
               It(sv("   rviol  ... relative difference from the local minimum.")),
               It(sv("   RESTR  ... the best value (global minimum).")),
               It(sv("   VIOL   ... difference from the best value.")),
               It(sv("   RVIOL  ... relative difference from the best value."))});
  } else {
    fmt_write(unit, "(//a//)", {It(sv("Detailed listing of all violated selected restraints:"))});
  }
  const AtomView m = model_view();
  for (int j = 1; j <= ngroups; ++j) {
    // A group without a cut in the list uses 0.
    const float cut = static_cast<size_t>(j) <= cuts.size() ? cuts[static_cast<size_t>(j - 1)] : 0.0f;
    wrt_restraints_phytyp(unit, mode, j, cut, dielectric, st, es, m);
  }
  if (mode == 1) fmt_write(unit, "(/87a1)", {It(std::span<const std::string>(dashes(87)))});
}

void smooth_profile_column(float* v, int n, int h) {
  std::vector<float> out(static_cast<size_t>(std::max(n, 0)));
  for (int i = 1; i <= n; ++i) {
    float s = 0.0f, ws = 0.0f;
    for (int k = std::max(1, i - h); k <= std::min(n, i + h); ++k) {
      // Triangular weights: for h = 2 they are 0.1, 0.2, 0.3, 0.2, 0.1. Near the ends the window
      // is cut and the weights renormalised.
      const float g = 0.1f * static_cast<float>(h - std::abs(k - i) + 1);
      s += v[k - 1] * g;
      ws += g;
    }
    out[static_cast<size_t>(i - 1)] = s / std::max(0.1f, ws);
  }
  // The output is computed into a copy so that every average reads unsmoothed values.
  std::copy(out.begin(), out.end(), v);
}

int distinct_residues(const int* iresatm, const int* atoms, int natoms, std::vector<int>& out) {
  out.clear();
  for (int k = 0; k < natoms; ++k) {
    // Atom numbers are 1-based; residues are kept in first-seen order.
    const int r = iresatm[atoms[k] - 1];
    if (std::find(out.begin(), out.end(), r) == out.end()) out.push_back(r);
  }
  return static_cast<int>(out.size());
}

void repmod(int unit) {
  const RestraintSet& R = restraint_set;
  auto cap = [](const auto& a) { return a.allocated ? a.ubound() : 0; };
  const int rescap = cap(model_residues.iatmr1);
  // Each row pairs a capacity with the amount in use; the alignment length is measured against the
  // residue capacity.
  const int items[8][2] = {{rescap, model_residues.nres},
                           {cap(model_atoms.x), model_atoms.natm},
                           {rescap, alignment_data.naln},
                           {cap::MAXSEQ, alignment_state.nseq},
                           {R.itcsr.allocated ? R.itcsr.ubound(2) : 0, R.ncsr},
                           {cap(R.pcsr), R.nprmcsr},
                           {cap(R.indatm), R.natmcsr},
                           {MAXEXCL, excluded_pairs.nexcl}};
  static const char* labels[8] = {"  Number of residues                       : ",
                                  "  Number of atoms                          : ",
                                  "  Length of alignment                      : ",
                                  "  Number of sequences in alignment         : ",
                                  "  Number of restraints                     : ",
                                  "  Number of restraint parameters           : ",
                                  "  Number of restraint atoms                : ",
                                  "  Number of explicitly excluded pairs      : "};
  fmt_write(unit, "(/a)", {It(sv("Memory usage (maximal/actual): "))});
  for (int k = 0; k < 8; ++k) fmt_write(unit, "(a,2i10)", {It(sv(labels[k])), It(items[k][0]), It(items[k][1])});
  fmt_write(unit, "(2(a,2i10/))",
            {It(sv("  Number of pseudo atoms                   : ")), It(MAXPSD),
             It(pseudo_atom_list.npsd), It(sv("  Optimization schedule length             : ")), It(MAXSCH),
             It(optimization_schedule.nsteps)});
}

double energy(EnergyCommand& c) {
  const int log = c.log_unit;
  fmt_write(log, "(//2a)", {It(sv(">> ENERGY; ")), It(sv("Differences between the model's features and restraints:"))});
  const int g = groups_in_use();
  // 2. The command's factors on the current step.
  const int step = std::clamp(c.energy.schedule_step, 1, MAXSCH);
  auto& column = optimization_schedule.factor[static_cast<size_t>(step)];
  std::vector<float> saved(static_cast<size_t>(g));
  for (int i = 1; i <= g; ++i) {
    saved[static_cast<size_t>(i - 1)] = column[static_cast<size_t>(i)];
    // A missing command factor counts as 1. For example, schedule 0.5 and command 2 give 1.0 until
    // the factors are restored.
    column[static_cast<size_t>(i)] = value_or(c.command_factors, i, 1.0f) * column[static_cast<size_t>(i)];
  }
  // 3. One evaluation with the gradient and the group sums.
  EnergySetup& es = energy_setup;
  preppdf(c.energy, c.lj_eps, c.lj_radius, es);
  double gs[N_RESTRAINT_GROUPS] = {};
  double esym = 0.0;
  // Gradient and group sums in one evaluation; gs feeds the MOL.PDF column.
  const double e = objfunc(1, 1, gs, esym, es);
  model_remark_line = objective_remark(e);
  const bool eprof = has_keyword(c.options, "ENERGY_PROFILE"), vprof = has_keyword(c.options, "VIOLATIONS_PROFILE");
  report(log, model_report_data(c.energy, es, c.id1, c.id2, e, esym));
  fmt_write(log, "(//a//8(a/)/a/a/))",
            {It(sv("Summary of the restraint violations: ")), It(sv("   NUM     ... number of restraints.")),
             It(sv("   NUMVI   ... number of restraints with RVIOL > VIOL_REPORT_CUT[i].")),
             It(sv("   RVIOL   ... relative difference from the best value.")),
             It(sv("   NUMVP   ... number of restraints with -Ln(pdf) > VIOL_REPORT_CUT2[i].")),
             It(sv("   RMS_1   ... RMS(feature, minimally_violated_basis_restraint, NUMB).")),
             It(sv("   RMS_2   ... RMS(feature, best_value, NUMB).")),
             It(sv("   MOL.PDF ... scaled contribution to -Ln(Molecular pdf)."))});
  fmt_write(log, "(a2,1x,a35,2x,a7,1x,2a7,2a8,1x,a15,1x,a7/999a1)",
            {It(sv("#")), It(sv("RESTRAINT_GROUP")), It(sv("NUM")), It(sv("NUMVI")), It(sv("NUMVP")),
             It(sv("RMS_1")), It(sv("RMS_2")), It(sv("MOL.PDF")), It(sv("S_i")), It(std::span<const std::string>(dashes(102)))});
  const int n = model_residues.nres;
  std::vector<float> prof(static_cast<size_t>(n) * (g + 1), 0.0f);
  std::vector<int> count(prof.size(), 0);
  for (int j = 1; j <= g; ++j) {
    const float f = column[static_cast<size_t>(j)];
    // Missing cuts default to 4 and 5. Each group writes into its own profile column.
    const GroupStats s = rms_profile(f, j, value_or(c.viol_cut, j, 4.0f), value_or(c.energy_cut, j, 5.0f), c.energy,
                                     es, eprof || vprof, eprof, prof.data() + static_cast<size_t>(j - 1) * n,
                                     count.data() + static_cast<size_t>(j - 1) * n);
    const std::string name = group_name(j).substr(0, 35);
    const double ge = gs[j - 1];
    fmt_write(log, "(i2,1x,a35,': ',i7,1x,i7,i7,2(1x,f7.3),1x,g15.5,1x,f7.3)",
              {It(j), It(name), It(s.num), It(s.numvi), It(s.numvp), It(s.rms1), It(s.rms2), It(ge), It(f)});
  }
  if (eprof || vprof) write_profile(c, g, eprof, e, esym, prof, count);
  // The two listings are independent, and both can be written.
  if (has_keyword(c.options, "LONG")) wrt_restraints(log, 0, c.viol_cut, c.energy.dielectric, g, c.energy, es);
  if (has_keyword(c.options, "VERY_LONG")) wrt_restraints(log, 1, c.viol_cut, c.energy.dielectric, g, c.energy, es);
  if (has_keyword(c.options, "SYMMETRY")) symmetry_report(log, c.symmetry_cut, model_view());
  // These norms run after write_profile, so they replace the profile totals in the temperature
  // factors. Squared norms of 1e-37 and below give 0.
  if (has_keyword(c.options, "GRADIENT"))
    for (int i = 1; i <= model_atoms.natm; ++i) {
      const float gg = model_atoms.dvx(i) * model_atoms.dvx(i) + model_atoms.dvy(i) * model_atoms.dvy(i) +
                       model_atoms.dvz(i) * model_atoms.dvz(i);
      model_atoms.biso(i) = gg > 1.0e-37f ? std::sqrt(gg) : 0.0f;
    }
  // The contact report runs only when dynamic pairs are on.
  if (c.energy.dynamic_pairs) contact_reports(log, c.profile_unit, c.dmin, es);
  for (int i = 1; i <= g; ++i) column[static_cast<size_t>(i)] = saved[static_cast<size_t>(i - 1)];
  fmt_write(log, "(/a)", {It(sv("<< end of ENERGY."))});
  return e;
}

}  // namespace trv
