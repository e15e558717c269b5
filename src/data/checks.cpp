#include "data/checks.h"

#include "shell/messages.h"

namespace trv {

void clamp_index_in_range(int& index, int n, std::string_view routine) {
  if (index >= 1 && index <= n) return;
  wrtmsg(451, routine, Msg().I(1, index));
  index = n;
  if (n < 1) wrtmsg(452, routine);
}

}  // namespace trv
