#include "aligncmds/delete_alignment.h"

#include <algorithm>
#include <string>

#include "shell/strings.h"

namespace trv {

void delete_alignment(StrVar& codes, int& naln, Array2<int>& ialn, int& deleted, Array3<std::string>& memrange,
                      Array3<std::string>& memalnchn, Array2<std::string>& mematmfull, int maxres, int maxseq,
                      bool clear_codes) {
  // The cache keys of a fresh entry slot (those the group allocator gives new
  // entries): no residue number, chain id or file name matches them, so the
  // structure data of every entry are loaded afresh when next needed.
  const std::string range_key = fixed_len("12@", RESIDUE_NUMBER_LEN);
  const std::string chain_key = fixed_len("#", CHAIN_ID_LEN);
  const std::string file_key = fixed_len("56@", FILE_PATH_LEN);
  int slots = 0;
  if (memrange.allocated && memalnchn.allocated && mematmfull.allocated)
    slots = std::min({maxseq, memrange.ubound(3), memalnchn.ubound(3), mematmfull.ubound(2)});
  for (int s = 1; s <= slots; ++s) {
    for (int kind = 1; kind <= N_DATA_KINDS; ++kind) {
      memrange(1, kind, s) = range_key;
      memrange(2, kind, s) = range_key;
      memalnchn(1, kind, s) = chain_key;
      memalnchn(2, kind, s) = chain_key;
      mematmfull(kind, s) = file_key;
    }
  }
  if (clear_codes) codes.nvals = 0;
  naln = 0;
  if (ialn.allocated) {
    const int nr = std::min(maxres, ialn.ubound(1)), ns = std::min(maxseq, ialn.ubound(2));
    for (int j = 1; j <= ns; ++j)
      for (int i = 1; i <= nr; ++i) ialn(i, j) = 0;
  }
  deleted = 1;
}

}  // namespace trv
