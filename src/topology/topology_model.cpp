// The topology-model command.
#include "topology/topology_model.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "data/atom_lookups.h"
#include "shell/messages.h"
#include "shell/strings.h"

namespace trv {

namespace {

constexpr float CHARGED = 1e-6f;
constexpr float CHARGE_TOLERANCE = 1e-4f;
const char* const R = "make_topology_model";

std::string bare_name(std::string_view spec) {
  int n = 0, shift = 0;
  std::string name;
  atmparse2(spec, n, shift, name);
  return fixed_len(name, RTF_NAME_LEN);
}

// True when every name of item i (bare) is a kept name, or, for a patch, a
// reference name.
bool name_tuple_present(std::span<const std::string> kept, const RtfNameList& list, int i, int r,
                        std::span<const std::string> reference, bool patch) {
  for (int k = 1; k <= list.tuple; ++k) {
    const std::string name = bare_name(list.names(k, i, r));
    if (find_string(name, kept) > 0) continue;
    if (patch && find_string(name, reference) > 0) continue;
    return false;
  }
  return true;
}

// Keeps, in order, the items of list kind k of entry r whose names are
// present; `map` receives the former position of each kept item.
void filter_name_tuples(std::span<const std::string> kept, RtfNameList& list, int r,
                        std::span<const std::string> reference, bool patch, std::vector<int>& map) {
  map.clear();
  int out = 0;
  for (int i = 1; i <= list.n(r); ++i) {
    if (!name_tuple_present(kept, list, i, r, reference, patch)) continue;
    ++out;
    map.push_back(i);
    if (out != i)
      for (int k = 1; k <= list.tuple; ++k) list.names(k, out, r) = list.names(k, i, r);
  }
  list.n(r) = out;
}

}  // namespace

void make_topology_model(int m, ResidueTopologyLibrary& L, int ntypes, int mapres, int mcnsres, int maxmod,
                         int mrestyp) {
  (void)mcnsres;
  wrtmsg(521, R, Msg().I(1, m));
  maxmod = std::min(maxmod, MAXMOD);
  if (m < 1 || m > maxmod) {
    wrtmsg(223, R, Msg().I(1, m).I(2, maxmod).S(1, "MAXMOD"));
    return;
  }
  if (!L.rtf_natoms.allocated) return;
  mapres = std::min(mapres, MAPRES);
  (void)ntypes;
  const int nent = std::min({L.rtf_nentries, mrestyp, L.rtf_natoms.extent()});
  std::vector<std::string> reference, kept;
  std::vector<int> map;
  for (int r = 1; r <= nent; ++r) {
    if (!L.rtf_defined(r)) continue;
    const int natoms = std::min(L.rtf_natoms(r), mapres);
    const int rows = L.topology_model_rows(r);
    if (rows != 0 && rows != natoms) {
      wrtmsg(503, R, Msg().I(1, natoms).I(2, rows).S(1, L.rtf_name(r)).S(2, ""));
      if (r == 1) {
        reference.clear();
        for (int a = 1; a <= natoms; ++a) reference.push_back(bare_name(L.rtf_atom_name(a, r)));
      }
      continue;
    }
    // 1. Kept atoms move forward, their model rows with them.
    double sum = 0.0, abs_sum = 0.0;
    int k = 0;
    for (int a = 1; a <= natoms; ++a) {
      if (trim(L.topology_model_types(a, r, m)) == "####") continue;
      ++k;
      if (k != a) {
        L.rtf_atom_name(k, r) = L.rtf_atom_name(a, r);
        L.rtf_atom_type(k, r) = L.rtf_atom_type(a, r);
        L.rtf_atom_charge(k, r) = L.rtf_atom_charge(a, r);
        for (int c = 1; c <= MAXMOD; ++c) L.topology_model_types(k, r, c) = L.topology_model_types(a, r, c);
      }
      sum += L.rtf_atom_charge(k, r);
      abs_sum += std::fabs(L.rtf_atom_charge(k, r));
    }
    L.rtf_natoms(r) = k;
    if (rows != 0) L.topology_model_rows(r) = k;

    // 2. The missing charge spread over the kept atoms by their absolute charges.
    if (abs_sum > CHARGED) {
      const double q = L.rtf_charge(r);
      double total = 0.0;
      for (int a = 1; a <= k; ++a) {
        float& c = L.rtf_atom_charge(a, r);
        c = static_cast<float>(c + std::fabs(c) * (q - sum) / abs_sum);
        total += c;
      }
      if (std::fabs(total - q) > CHARGE_TOLERANCE) wrtmsg(520, R, Msg().I(1, r).R(1, total).R(2, q));
    }

    // 3. Bare names; entry 1's are the reference names of patches.
    kept.clear();
    for (int a = 1; a <= k; ++a) kept.push_back(bare_name(L.rtf_atom_name(a, r)));
    if (r == 1) reference = kept;

    // 4. and 5. The nine lists; the IC values follow their items.
    for (int kind = 1; kind <= RTF_NLISTS; ++kind)
      filter_name_tuples(kept, rtf_list(L, kind), r, reference, L.rtf_is_patch(r), map);
    for (size_t n = 0; n < map.size(); ++n) {
      const int from = map[n], to = static_cast<int>(n) + 1;
      if (from != to)
        for (int j = 1; j <= RTF_IC_VALUES; ++j) L.rtf_ic_values(j, to, r) = L.rtf_ic_values(j, from, r);
    }
  }
}

}  // namespace trv
