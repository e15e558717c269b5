// Transfer of template coordinates, with the optional clustering of the
// templates residue by residue.
#include "data/allocators.h"
#include "topology/transfer_xyz.h"

#include <algorithm>
#include <vector>

#include "data/alignment_groups.h"
#include "data/atom_lookups.h"
#include "data/clustering.h"
#include "data/model_groups.h"
#include "data/residue_topology.h"
#include "data/stats.h"
#include "shell/files.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/numbers.h"
#include "shell/output_files.h"
#include "shell/strings.h"
#include "structure/getdata.h"

namespace trv {

namespace {

// Unit numbers passed to rdabrk, open_output and fmt_write for the structure input and the two
// clustering side files.
constexpr int STRUCTURE_UNIT = 11;
constexpr int SIZES_UNIT = 14;
constexpr int MEMBERS_UNIT = 16;
// The distance of two templates whose atoms cannot be paired: far above any
// cut-off, but finite, so that the clustering still completes.
constexpr float UNPAIRED_DISTANCE = 1e30f;

// Column j of a two-dimensional array as a span over its whole first extent, i.e. entry j's
// per-atom values.
std::span<const std::string> text_column(const Array2<std::string>& a, int j) {
  return std::span<const std::string>(a.column(j), static_cast<size_t>(a.extent(1)));
}
std::span<const int> int_column(const Array2<int>& a, int j) {
  return std::span<const int>(a.column(j), static_cast<size_t>(a.extent(1)));
}

// First atom and atom count of residue i of entry t; count 0 when the entry
// has no such residue.
void residue_atoms(int t, int i, int& first, int& count) {
  // The atom count comes from residue_atom_count; a residue whose range would run past the entry's
  // natm gets count 0, so callers treat it as absent.
  const AlignedStructures& S = aligned_structures;
  const int nres = alignment_data.nresn(t), natm = S.natmn(t);
  first = 0;
  count = 0;
  if (i < 1 || i > nres || i > S.iatmr1n.extent(1)) return;
  first = S.iatmr1n(i, t);
  count = residue_atom_count(int_column(S.iatmr1n, t), i, nres, natm);
  if (first < 1 || first + count - 1 > natm) count = 0;
}

// The template atom of residue r of entry t named `name`, 0 when none.
int template_atom(int t, int r, std::string_view name) {
  const AlignedStructures& S = aligned_structures;
  return atom_index_in_residue(name, r, text_column(S.atmnamn, t), int_column(S.iatmr1n, t), alignment_data.nresn(t),
                               S.natmn(t));
}

}  // namespace

// Builds a symmetric k-by-k distance matrix with a zero diagonal, clusters it with
// pair_group_cluster, and cuts the merge tree at `cutoff` with cluster_members; returns 0 with
// `largest` empty when templates is empty or no cluster forms.
int cluster_templates(int i, std::span<const int> templates, float cutoff, std::string_view option,
                      std::vector<int>& largest) {
  largest.clear();
  const int k = static_cast<int>(templates.size());
  if (k == 0) return 0;
  use_structure_data(0);
  const AlignedStructures& S = aligned_structures;
  const bool rms = has_keyword("RMSD", strip(option));
  const size_t K = static_cast<size_t>(k);
  std::vector<float> d(K * K, 0.0f);
  for (int a = 1; a <= k; ++a) {
    const int t = templates[static_cast<size_t>(a - 1)];
    int ft = 0, nt = 0;
    residue_atoms(t, i, ft, nt);
    for (int b = a + 1; b <= k; ++b) {
      const int u = templates[static_cast<size_t>(b - 1)];
      int fu = 0, nu = 0;
      residue_atoms(u, i, fu, nu);
      float v = UNPAIRED_DISTANCE;
      // Atoms are paired by position within the residue, so only residues with equal atom counts
      // are compared; residues of 8 and 9 atoms keep UNPAIRED_DISTANCE.
      if (nt > 0 && nt == nu) {
        const float* x1 = &S.xn(ft, t);
        const float* y1 = &S.yn(ft, t);
        const float* z1 = &S.zn(ft, t);
        const float* x2 = &S.xn(fu, u);
        const float* y2 = &S.yn(fu, u);
        const float* z2 = &S.zn(fu, u);
        v = rms ? rms_distance_xyz(x1, y1, z1, x2, y2, z2, nt) : max_point_distance(x1, y1, z1, x2, y2, z2, nt);
      }
      // The matrix is stored with a-1 as the fast index and both triangles filled, so either
      // orientation reads the same value.
      d[static_cast<size_t>(a - 1) + K * (b - 1)] = v;
      d[static_cast<size_t>(b - 1) + K * (a - 1)] = v;
    }
  }
  std::vector<int> ipair2(2 * K), nmemb(K), imemb(K * K);
  std::vector<float> xlev(K), xsim(K);
  // Buffer sizes as used here: ipair2 holds two entries per template, and imemb holds k-by-k
  // members.
  const int nmerge = pair_group_cluster(d.data(), k, k, ipair2.data(), xlev.data(), xsim.data());
  int nclus = 0;
  cluster_members(k, cutoff, nclus, nmemb.data(), imemb.data(), xlev.data(), ipair2.data(), nmerge);
  if (nclus < 1) return 0;
  // The first nmemb[0] entries of imemb are the first cluster's members as 1-based positions in
  // `templates`, mapped back to template indices here.
  for (int m = 1; m <= nmemb[0]; ++m) largest.push_back(templates[static_cast<size_t>(imemb[static_cast<size_t>(m - 1)] - 1)]);
  return nclus;
}

void transfer_xyz(const TransferSettings& s) {
  use_structure_data(0);
  if (s.alignment_empty) {
    wrtmsg(335, "transfer_xyz");
    return;
  }
  if (s.n < 2) {
    wrtmsg(336, "transfer_xyz");
    return;
  }
  AlignmentData& A = alignment_data;
  AlignedStructures& S = aligned_structures;
  ModelAtoms& M = model_atoms;
  const ModelResidues& R = model_residues;
  const int n = s.n, m = n - 1;
  if (n > S.natmn.extent() || n > A.nresn.extent()) {
    wrtmsg(223, "transfer_xyz", Msg().I(1, n).I(2, std::min(S.natmn.extent(), A.nresn.extent())).S(1, "MAXSEQ"));
    return;
  }
  // Loads the template atom files; S.accepts afterwards tells which templates matched their
  // alignment entries.
  rdabrk(STRUCTURE_UNIT, 1, s.alignment_empty, A.naln, m, s.codes, s.dirs, s.water, s.hetero, s.hydrogen,
         MAX_ENTRY_SEGMENTS, {s.atom_files, {}});

  const bool clustering = s.cutoff > 0.0f;
  if (clustering)
    wrtmsg(505, "transfer_xyz", Msg().R(1, s.cutoff));
  else
    wrtmsg(506, "transfer_xyz");
  // Because any template that is not accepted ends the transfer below, `loaded` holds all of 1..m
  // whenever the code past that check runs.
  std::vector<int> loaded;
  for (int t = 1; t <= m; ++t)
    if (S.accepts(t)) loaded.push_back(t);
  // A template whose atom file does not match its alignment entry would
  // leave its share of the model undefined: nothing is transferred.
  for (int t = 1; t <= m; ++t)
    if (!S.accepts(t)) {
      // The code is empty when fewer codes than templates were given.
      const std::string code = t <= static_cast<int>(s.codes.size()) ? std::string(trim(s.codes[static_cast<size_t>(t - 1)])) : "";
      wrtmsg(820, "transfer_xyz", Msg().I(1, t).S(1, code));
      return;
    }

  const int nres = R.nres, natm = M.natm;
  const int nres_entry = A.nresn(n);
  // Messages 507 and 508 only warn; the transfer continues over the residues the model and its
  // entry share.
  if (nres != nres_entry) wrtmsg(507, "transfer_xyz", Msg().I(1, nres_entry).I(2, nres));
  for (int j = 1; j <= std::min(nres, nres_entry); ++j)
    if (A.irestypn(j, n) != R.irestyp(j))
      wrtmsg(508, "transfer_xyz", Msg().I(1, j).I(2, A.irestypn(j, n)).I(3, R.irestyp(j)));

  // occupancy[t] counts the residues at which template t was in the largest cluster; element 0 is
  // unused.
  std::vector<int> occupancy(static_cast<size_t>(m) + 1, 0);
  bool sizes_open = false, members_open = false;
  if (clustering) {
    // These size mismatches are reported with message 336 but do not stop the transfer.
    for (int t = 2; t <= m; ++t)
      if (S.natmn(t) != S.natmn(1) || A.nresn(t) != A.nresn(1))
        wrtmsg(336, "transfer_xyz",
               Msg().I(1, t).I(2, S.natmn(1)).I(3, S.natmn(t)).I(4, A.nresn(1)).I(5, A.nresn(t)));
    // The model's chain ends carry a second terminal oxygen that a template
    // read from a PDB file may lack (or hold as OXT): those atoms are left
    // out of the comparison, the model's atoms otherwise match template 1's.
    auto terminal_oxygen = [](std::string_view name) {
      const std::string_view bare = strip(name);
      return bare == "OT2" || bare == "OXT";
    };
    int model_core = 0, template_core = 0;
    for (int a = 1; a <= natm; ++a)
      if (!terminal_oxygen(M.atmnam(a))) ++model_core;
    for (int b = 1; b <= std::min(S.natmn(1), S.atmnamn.extent(1)); ++b)
      if (!terminal_oxygen(S.atmnamn(b, 1))) ++template_core;
    // For example, a model of 100 atoms with two OT2 and a template of 99 atoms with one OXT both
    // give a core of 98 atoms and match.
    if (template_core != model_core || A.nresn(1) != nres)
      wrtmsg(336, "transfer_xyz", Msg().I(1, S.natmn(1)).I(2, natm).I(3, A.nresn(1)).I(4, nres));
    std::string name(CLUSTER_SIZES_FILE);
    addpath(s.output_directory, name);
    // open_output returns 0 on success; if a side file fails to open, only its lines are skipped
    // and the transfer continues.
    sizes_open = open_output(SIZES_UNIT, name) == 0;
    name = std::string(CLUSTER_MEMBERS_FILE);
    addpath(s.output_directory, name);
    members_open = open_output(MEMBERS_UNIT, name) == 0;
  }

  // Without clustering every residue averages over all loaded templates; with clustering this is
  // replaced per residue by the largest cluster, which is empty when no cluster forms, leaving
  // that residue's atoms undefined.
  std::vector<int> members = loaded;
  int given = 0, undefined = 0;
  const std::span<const std::string> atmnam = cspan(M.atmnam);
  const std::span<const int> iatmr1 = cspan(R.iatmr1);
  for (int i = 1; i <= nres; ++i) {
    if (clustering) {
      const int nclus = cluster_templates(i, loaded, s.cutoff, s.option, members);
      const int nlargest = static_cast<int>(members.size());
      if (sizes_open) fmt_write(SIZES_UNIT, "(3i5)", {It(i), It(nclus), It(nlargest)});
      for (int t : members) {
        ++occupancy[static_cast<size_t>(t)];
        if (members_open) fmt_write(MEMBERS_UNIT, "(2i5)", {It(i), It(t)});
      }
    }
    // A residue beyond the model entry has no alignment position.
    const int p = i <= nres_entry ? A.invaln(i, n) : 0;
    const int a1 = R.iatmr1(i), a2 = residue_last_atom(iatmr1, nres, natm, i);
    // An ion or a water takes the one atom of a template residue of its own
    // type (a water's oxygen) whatever its name.
    const bool one_atom = !one_atom_group(R.irestyp(i), residue_topology_library).empty();
    for (int a = std::max(a1, 1); a <= std::min(a2, natm); ++a) {
      int k = 0;
      double sx = 0.0, sy = 0.0, sz = 0.0, sb = 0.0;
      const std::string_view name = M.atmnam(a);
      if (p >= 1 && p <= A.ialn.extent(1)) {
        for (int t : members) {
          const int r = A.ialn(p, t);
          // A template that has a gap at this alignment position, or a residue index beyond its
          // residue count, adds nothing.
          if (r < 1 || r > A.nresn(t)) continue;
          int b = template_atom(t, r, name);
          // Terminal naming fallback: the model's O is looked up as OT1 in a template's last
          // residue, and the model's OT1 in its last residue is looked up as O.
          if (b == 0) {
            if (strip(name) == "O" && r == A.nresn(t))
              b = template_atom(t, r, "OT1");
            else if (strip(name) == "OT1" && i == nres)
              b = template_atom(t, r, "O");
          }
          if (b == 0 && one_atom && A.irestypn(r, t) == R.irestyp(i)) {
            int first = 0, count = 0;
            residue_atoms(t, r, first, count);
            const int own =
                count > 0 ? one_atom_group_template_atom(
                                name, std::span<const std::string>(&S.atmnamn(first, t), static_cast<size_t>(count)))
                          : 0;
            // own is a 1-based position within the template residue, so the atom index is first +
            // own - 1.
            if (own > 0) b = first + own - 1;
          }
          if (b == 0) continue;
          ++k;
          sx += S.xn(b, t);
          sy += S.yn(b, t);
          sz += S.zn(b, t);
          sb += S.bison(b, t);
        }
      }
      // The position and temperature factor are means over the k templates that supplied the atom;
      // x values 1, 2 and 6 give x = 3.
      if (k >= 1) {
        const float f = 1.0f / static_cast<float>(k);
        M.x(a) = static_cast<float>(sx * f);
        M.y(a) = static_cast<float>(sy * f);
        M.z(a) = static_cast<float>(sz * f);
        M.biso(a) = static_cast<float>(sb * f);
        ++given;
      } else {
        M.x(a) = M.y(a) = M.z(a) = UNDEFINED_REAL;
        M.biso(a) = 0.0f;
        ++undefined;
      }
    }
  }

  if (clustering) {
    if (sizes_open) close_output(SIZES_UNIT);
    if (members_open) close_output(MEMBERS_UNIT);
    if (msglevel_on(1)) {
      fmt_write(6, "(a)", {It(std::string_view("trfxyz___> The largest cluster occupancy:"))});
      // One line per template with the number of residues at which it was in the largest cluster.
      for (int t = 1; t <= m; ++t)
        fmt_write(6, "(a,i4,i6)",
                  {It(std::string_view("           Template -1, occupancy: ")), It(t), It(occupancy[static_cast<size_t>(t)])});
    }
  }
  // Summary counts: templates, atoms given positions, and atoms left undefined.
  wrtmsg(511, "transfer_xyz", Msg().I(1, m).I(2, given).I(3, undefined));
}

}  // namespace trv
