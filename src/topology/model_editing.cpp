// Residue mutation, atom reordering and segment renaming.
#include "topology/model_editing.h"

#include <algorithm>

#include "data/residue_types.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/numbers.h"
#include "shell/strings.h"

namespace trv {

namespace {

constexpr int LOWEST_FOUR_COLUMN_NUMBER = -999;
constexpr int HIGHEST_FOUR_COLUMN_NUMBER = 9999;

}  // namespace

void mutate_model(int nres, std::span<const bool> picres, std::span<int> irestyp, std::span<const std::string> resnum,
                  std::span<const std::string> resnam, std::string_view name) {
  const std::string_view wanted = lstrip(name);
  const int t = restyp_from_name4(wanted);
  if (t == 0) {
    wrtmsg(260, "mutate_model", Msg().S(1, trim(wanted)));
    return;
  }
  const std::string new_name = restyp_name4(t);
  const int n = std::min({nres, static_cast<int>(picres.size()), static_cast<int>(irestyp.size())});
  for (int i = 1; i <= n; ++i) {
    if (!picres[static_cast<size_t>(i - 1)]) continue;
    irestyp[static_cast<size_t>(i - 1)] = t;
    wrtmsg(491, "mutate_model",
           Msg().I(1, i).S(1, resnum[static_cast<size_t>(i - 1)]).S(2, resnam[static_cast<size_t>(i - 1)]).S(3, new_name));
  }
}

void rename_segments(int nsegm, std::span<const std::string> chains, int nchains, std::span<const int> first_residue,
                     std::span<const int> last_residue, std::span<std::string> resnum, std::span<std::string> chain,
                     int mvsprm, std::span<const int> starts, int nstarts, int nres) {
  int ns = nsegm;
  if (ns > mvsprm) {
    wrtmsg(223, "rename_segments", Msg().I(1, ns).I(2, mvsprm).S(1, "MVSPRM"));
    ns = mvsprm;
  }
  if (nchains < nsegm)
    wrtmsg(615, "rename_segments", Msg().I(1, nchains).I(2, nsegm));
  else if (nchains > nsegm)
    wrtmsg(616, "rename_segments", Msg().I(1, nchains).I(2, nsegm));
  const int nr = std::min({nres, static_cast<int>(resnum.size()), static_cast<int>(chain.size())});
  for (int s = 1; s <= ns; ++s) {
    if (static_cast<size_t>(s) > first_residue.size() || static_cast<size_t>(s) > last_residue.size()) break;
    const int r1 = first_residue[static_cast<size_t>(s - 1)];
    const int r2 = std::min(last_residue[static_cast<size_t>(s - 1)], nr);
    if (r1 < 1 || r2 < r1) continue;
    char id = ' ';
    if (s <= nchains && static_cast<size_t>(s) <= chains.size() && !chains[static_cast<size_t>(s - 1)].empty())
      id = chains[static_cast<size_t>(s - 1)][0];
    int start = r1;
    if (s <= nstarts && static_cast<size_t>(s) <= starts.size() && starts[static_cast<size_t>(s - 1)] != UNDEFINED_INT)
      start = starts[static_cast<size_t>(s - 1)];
    const long long last_number = static_cast<long long>(start) + (r2 - r1);
    const bool fits = start >= LOWEST_FOUR_COLUMN_NUMBER && last_number <= HIGHEST_FOUR_COLUMN_NUMBER;
    if (!fits) {
      if (start < LOWEST_FOUR_COLUMN_NUMBER)
        wrtmsg(223, "rename_segments", Msg().I(1, start).I(2, LOWEST_FOUR_COLUMN_NUMBER).S(1, "residue number"));
      else
        wrtmsg(223, "rename_segments",
               Msg().I(1, static_cast<int>(std::min<long long>(last_number, 2147483647LL)))
                   .I(2, HIGHEST_FOUR_COLUMN_NUMBER)
                   .S(1, "residue number"));
    }
    for (int j = r1; j <= r2; ++j) {
      chain[static_cast<size_t>(j - 1)] = std::string(1, id);
      if (!fits) continue;
      const int number = start + (j - r1);
      resnum[static_cast<size_t>(j - 1)] = fmt_string("(i4,' ')", {It(number)});
    }
  }
}

}  // namespace trv
