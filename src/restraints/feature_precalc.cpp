/*
 * Turns the templates' dihedral angles, main-chain classes, resolution, sequence identities and
 * named atoms into bin and class indices stored in aligned_structures. iclsbin is the single
 * binning step; classify_values applies it to an array and iacontent to a class fraction. precalc
 * walks each template, masks dihedrals that span a chain break, and then, for every feature of the
 * prepared table, runs the calculation chosen by the feature's precalc kind once per template. The
 * identity matrix covers all entries and is computed only once overall.
 */
#include "data/allocators.h"
#include "restraints/feature_precalc.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "alignment/block_routines.h"
#include "data/alignment_groups.h"
#include "data/atom_lookups.h"
#include "data/scalars.h"
#include "libfiles/mainchain.h"
#include "libfiles/resdih.h"
#include "restraints/feature_tables.h"
#include "shell/messages.h"
#include "shell/strings.h"
#include "structure/dihedral_classes.h"
#include "structure/dihedrals.h"
#include "structure/getdata.h"

namespace trv {

// The first matching bin wins, so overlapping ranges resolve to the lower index; bins are 1-based
// while the bound spans are 0-based.
int iclsbin(float v, std::span<const float> lower, std::span<const float> upper, int n) {
  for (int b = 1; b <= n; ++b)
    if (lower[static_cast<size_t>(b - 1)] <= v && v <= upper[static_cast<size_t>(b - 1)]) return b;
  wrtmsg(412, "iclsbin", Msg().I(1, n + 1).R(1, v).R(2, n >= 1 ? lower[0] : 0.0f)
                             .R(3, n >= 1 ? upper[static_cast<size_t>(n - 1)] : 0.0f));
  // n + 1 is the overflow bin: with three bins, a value that fits none returns 4.
  return n + 1;
}

void classify_values(int count, std::span<const float> values, std::span<int> bins, std::span<const float> lower,
                     std::span<const float> upper, int n) {
  for (int i = 0; i < count; ++i) bins[static_cast<size_t>(i)] = iclsbin(values[static_cast<size_t>(i)], lower, upper, n);
}

int iacontent(std::span<const int> classes, int count, std::span<const float> lower, std::span<const float> upper,
              int n) {
  if (count < 1) {
    wrtmsg(416, "iacontent", Msg().I(1, count));
    // With no classes, the value -999 is binned instead, so the result is the overflow bin unless
    // some bin reaches that low.
    return iclsbin(-999.0f, lower, upper, n);
  }
  int ones = 0;
  for (int i = 0; i < count; ++i) ones += classes[static_cast<size_t>(i)] == 1 ? 1 : 0;
  // For example, classes 1, 2, 1, 1 give 3 / 4 = 0.75, and that fraction is binned.
  return iclsbin(static_cast<float>(ones) / static_cast<float>(count), lower, upper, n);
}

namespace {

// The bounds of feature f (bins 1..nbins - 1).
std::span<const float> lower_of(int f) {
  // Element 0 of each bound array is skipped, so bin 1's bounds sit at span position 0, as iclsbin
  // indexes them.
  return std::span<const float>(feature_table_definitions().lower[static_cast<size_t>(f)].data() + 1, MAXRNG);
}
std::span<const float> upper_of(int f) {
  return std::span<const float>(feature_table_definitions().upper[static_cast<size_t>(f)].data() + 1, MAXRNG);
}
// The last of the nbins bins is kept out of ordinary binning; its index equals iclsbin's n + 1
// overflow, and the count is never negative.
int ordinary_bins(int f) { return std::max(feature_table_definitions().nbins[static_cast<size_t>(f)] - 1, 0); }

size_t sz(int n) { return static_cast<size_t>(std::max(n, 0)); }

}  // namespace

void sequence_identity_classes(int n, int f) {
  AlignmentData& A = alignment_data;
  AlignedStructures& S = aligned_structures;
  if (n < 1) return;
  size_entry_pair_tables(n);
  // The residue counts of entries 1..n are read as one contiguous span starting at nresn(1); the
  // fractions are then binned for every ordered pair.
  identity_fraction_matrix(A.caln, A.naln, n, std::span<const int>(&A.nresn(1), sz(n)), S.fractglsim);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) S.iglbsim(j, i) = iclsbin(S.fractglsim(j, i), lower_of(f), upper_of(f), ordinary_bins(f));
}

void side_chain_average_classes(std::span<const float> values, std::span<const int> first_atom,
                                std::span<const std::string> atom_names, int natm, int nres, std::span<int> bins,
                                std::span<const float> lower, std::span<const float> upper, int n) {
  std::vector<float> mean(sz(nres), 0.0f);
  double sum_means = 0.0;
  int counted = 0;
  for (int r = 1; r <= nres; ++r) {
    const int a1 = first_atom[sz(r - 1)];
    // The last residue's atoms run to natm; every other residue ends just before the next
    // residue's first atom.
    const int a2 = r < nres ? first_atom[sz(r)] - 1 : natm;
    double s = 0.0;
    int k = 0;
    for (int a = a1; a <= a2; ++a) {
      const std::string_view nm = atom_names[sz(a - 1)];
      // N, C and O are matched both with and without a leading blank, so either spelling of these
      // names is excluded.
      if (equal_trimmed(nm, " N") || equal_trimmed(nm, " C") || equal_trimmed(nm, " O") || equal_trimmed(nm, "N") ||
          equal_trimmed(nm, "C") || equal_trimmed(nm, "O"))
        continue;
      s += values[sz(a - 1)];
      ++k;
    }
    if (k > 0) {
      mean[sz(r - 1)] = static_cast<float>(s / k);
      sum_means += mean[sz(r - 1)];
      ++counted;
    }
  }
  // When the average of the residue means is below 2, every mean is multiplied by 39.47842; a mean
  // of 0.5, for example, becomes about 19.74.
  const bool scale = counted > 0 && sum_means / counted < 2.0;
  for (int r = 1; r <= nres; ++r) {
    float m = mean[sz(r - 1)];
    if (scale) m *= 39.47842f;
    // A residue with no counted atoms keeps mean 0 and goes straight to n + 1 without calling
    // iclsbin, so no message 412 is written for it.
    bins[sz(r - 1)] = m > 0.0f ? iclsbin(m, lower, upper, n) : n + 1;
  }
}

void precalc(int ntempl, int n, std::string_view atom1, std::string_view atom2) {
  use_structure_data(0);
  const FeatureDefinitions& d = feature_table_definitions();
  const PreparedTable& p = prepared_table;
  AlignmentData& A = alignment_data;
  AlignedStructures& S = aligned_structures;
  bool identity_done = false;
  // The class bins are read once and shared by every template and feature.
  const DihedralClassBins bins = library_class_bins();
  for (int j = 1; j <= ntempl; ++j) {
    // done is reset for each template, so each kind runs at most once per template even when
    // several features share it.
    std::array<bool, MAXPRECALC + 1> done{};
    const int nres = A.nresn(j);
    const std::span<const int> restyp(&A.irestypn(1, j), sz(nres));
    // A dihedral that joins residues across a chain break of the template
    // measures nothing: its classes and bins are those of an undefined angle.
    std::vector<float> masked;
    {
      const std::vector<char> breaks = entry_chain_breaks(j);
      const DihedralLibraryAtoms lib = library_dihedral_atoms();
      const int ntypes = S.dih.extent(2);
      for (int t = 1; t <= ntypes; ++t)
        for (int r = 1; r <= nres; ++r) {
          if (!dihedral_crosses_break(lib, restyp[sz(r - 1)], t, r, breaks)) continue;
          // The copy of all dihedral types is made only at the first angle that crosses a break; a
          // template without such angles reads S.dih directly.
          if (masked.empty()) {
            masked.resize(sz(nres) * sz(ntypes));
            for (int u = 1; u <= ntypes; ++u)
              std::copy_n(&S.dih(1, u, j), sz(nres), masked.begin() + sz(nres) * sz(u - 1));
          }
          // Only the copy is changed, so the template's S.dih values stay as they were.
          masked[sz(nres) * sz(t - 1) + sz(r - 1)] = UNDEFINED_REAL;
        }
    }
    // angles(t) returns the masked copy when one exists, so binning and classing both see crossing
    // angles as undefined.
    auto angles = [&](int t) {
      return masked.empty() ? std::span<const float>(&S.dih(1, t, j), sz(nres))
                            : std::span<const float>(masked.data() + sz(nres) * sz(t - 1), sz(nres));
    };
    auto dbins = [&](int t) { return std::span<int>(&S.idih(1, t, j), sz(nres)); };
    auto dclass = [&](int t) { return std::span<int>(&S.idihc(1, t, j), sz(nres)); };
    auto mnch = [&]() {
      // Main-chain classes are computed from dihedral types 2 and 3 of the possibly masked angles.
      mainchain_classes(nres, angles(2), angles(3), std::span<int>(&S.imnchw(1, j), sz(nres)), restyp,
                        mainchain_class_maps.maps, mainchain_class_maps.nclass);
    };
    for (int e = 1; e <= p.nfeat; ++e) {
      const int f = p.features[sz(e)];
      if (f < 1 || f > MAXFEAT) {
        wrtmsg(247, "precalc", Msg().I(1, f).I(2, e));
        continue;
      }
      const int k = d.precalc_kind[sz(f)];
      if (k < 1 || k > MAXPRECALC) {
        wrtmsg(414, "precalc", Msg().I(1, k));
        wrtmsg(235, "precalc", Msg().I(1, k));
        continue;
      }
      // Kind 7 fills the identity matrix for all n entries, so it uses one flag across templates
      // instead of the per-template done array.
      if (k == 7 ? identity_done : done[sz(k)]) continue;
      const int nb = ordinary_bins(f);
      auto bin_angles = [&](int t) { classify_values(nres, angles(t), dbins(t), lower_of(f), upper_of(f), nb); };
      auto class_angles = [&](int t) {
        dihedral_classes(nres, angles(t), restyp, t, dclass(t), true, false, bins, nb);
      };
      switch (k) {
        case 1: bin_angles(5); break;
        case 2: bin_angles(6); break;
        case 3: bin_angles(2); break;
        case 4: bin_angles(3); break;
        // Kinds 5, 9 and 11 need no work here but are still marked done.
        case 5: case 9: case 11: break;
        case 7:
          sequence_identity_classes(n, f);
          identity_done = true;
          break;
        case 8:
          // A resolution of -1 is overwritten in the alignment data with 0.45 before binning, and
          // this change remains after precalc returns.
          if (A.resol(j) == -1.0f) A.resol(j) = 0.45f;
          S.iresol(j) = iclsbin(A.resol(j), lower_of(f), upper_of(f), nb);
          break;
        case 12: mnch(); break;
        case 14:
          // Kind 14 computes the main-chain classes itself and then bins the fraction of residues
          // in class 1.
          mnch();
          S.iacont(j) = iacontent(std::span<const int>(&S.imnchw(1, j), sz(nres)), nres, lower_of(f), upper_of(f), nb);
          break;
        case 15: bin_angles(7); break;
        case 16: bin_angles(8); break;
        case 17: {
          const int natm = S.natmn(j);
          const std::span<const std::string> names(&S.atmnamn(1, j), sz(natm));
          const std::span<const int> first(&S.iatmr1n(1, j), sz(nres));
          // fndatmi fills idsta1 and idsta2 per residue for the two atom names passed to precalc.
          fndatmi(nres, natm, names, first, atom1, std::span<int>(&S.idsta1(1, j), sz(nres)));
          fndatmi(nres, natm, names, first, atom2, std::span<int>(&S.idsta2(1, j), sz(nres)));
          break;
        }
        case 18: class_angles(5); break;
        case 19: class_angles(6); break;
        case 20: class_angles(7); break;
        case 21: class_angles(8); break;
        case 22: bin_angles(4); break;
        case 23: class_angles(2); break;
        case 24: class_angles(3); break;
        case 25: class_angles(4); break;
        case 26: bin_angles(9); break;
        case 27: class_angles(9); break;
        default:  // 6, 10, 13, 28: unsupported (refused when the table is prepared)
          wrtmsg(202, "precalc");
          // continue skips marking the kind as done, so an unsupported kind is reported again for
          // each feature that uses it.
          continue;
      }
      done[sz(k)] = true;
    }
  }
}

}  // namespace trv
