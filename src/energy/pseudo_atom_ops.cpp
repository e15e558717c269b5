#include "energy/pseudo_atom_ops.h"

namespace trv {

void add_pseudo_atoms(int& natm_with_pseudo, int natm, int npseudo, std::span<const int> defining,
                      std::span<const int> start, std::span<const int> ndef, std::span<int> iresatm,
                      std::span<std::string> atmnam, std::span<int> iattyp) {
  natm_with_pseudo = natm + npseudo;
  for (int i = 1; i <= npseudo; ++i) {
    const size_t slot = static_cast<size_t>(natm + i - 1);
    const size_t p = static_cast<size_t>(i - 1);
    int res = 0;
    if (p < start.size() && p < ndef.size() && ndef[p] > 0) {
      const int first = start[p];
      if (first >= 1 && static_cast<size_t>(first) <= defining.size()) {
        const int a = defining[static_cast<size_t>(first - 1)];
        if (a >= 1 && a <= natm && static_cast<size_t>(a) <= iresatm.size()) res = iresatm[static_cast<size_t>(a - 1)];
      }
    }
    if (slot < iresatm.size()) iresatm[slot] = res;
    if (slot < atmnam.size()) atmnam[slot] = "PSD ";
    if (slot < iattyp.size()) iattyp[slot] = 0;
  }
}

}  // namespace trv
