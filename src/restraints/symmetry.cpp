/*
 * Appends pairs of equivalent atoms to a `SymmetryDefinitions` record and can open a new segment
 * for them. `nsym` counts the stored pairs, and `isegsym[s]` holds the 1-based index of the first
 * pair of segment s.
 */
#include "restraints/symmetry.h"

#include <algorithm>

#include "shell/messages.h"

namespace trv {

void define_symmetry(std::span<const int> list1, std::span<const int> list2, bool append, bool same_segment,
                     float weight, SymmetryDefinitions& sym, int maxatm) {
  const int n1 = static_cast<int>(list1.size()), n2 = static_cast<int>(list2.size());
  if (n1 != n2) wrtmsg(595, "define_symmetry", Msg().I(1, n1).I(2, n2));
  const int n = std::min(n1, n2);
  if (!append) sym.nsegsym = sym.nsym = 0;
  if (!same_segment) {
    if (sym.nsegsym + 1 > MSEGSYM) {
      wrtmsg(223, "define_symmetry", Msg().I(1, sym.nsegsym + 1).I(2, MSEGSYM).S(1, "MSEGSYM"));
      return;
    }
    ++sym.nsegsym;
    sym.isegsym[static_cast<size_t>(sym.nsegsym)] = sym.nsym + 1;
  }
  // A definition that stays in the current segment, made while no segment exists yet, makes
  // segment 1 start at pair 1.
  if (sym.nsegsym < 1) {
    sym.nsegsym = 1;
    sym.isegsym[1] = 1;
  }
  // The room is the smallest of 2 maxatm and the upper bounds of the three pair arrays. An
  // unallocated array counts as 0, so in that case no pair is stored.
  const int room = std::min({2 * maxatm, sym.iatsym1.allocated ? sym.iatsym1.ubound() : 0,
                             sym.iatsym2.allocated ? sym.iatsym2.ubound() : 0,
                             sym.wghsym.allocated ? sym.wghsym.ubound() : 0});
  for (int j = 0; j < n; ++j) {
    if (sym.nsym + 1 > room) {
      wrtmsg(223, "define_symmetry", Msg().I(1, sym.nsym + 1).I(2, 2 * maxatm).S(1, "MAXATM"));
      break;
    }
    ++sym.nsym;
    sym.iatsym1(sym.nsym) = list1[static_cast<size_t>(j)];
    sym.iatsym2(sym.nsym) = list2[static_cast<size_t>(j)];
    sym.wghsym(sym.nsym) = weight;
  }
  wrtmsg(645, "define_symmetry", Msg().I(1, sym.nsegsym).I(2, sym.nsym));
}

}  // namespace trv
