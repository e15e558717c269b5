// Residue-number transfer (code 48).
#include "aligncmds/transfer_res_numb.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/model_groups.h"
#include "data/specs.h"
#include "shell/messages.h"
#include "shell/strings.h"

namespace trv {

// Pads or cuts the number to `RESIDUE_NUMBER_LEN` and advances only its last character. Example: "
// 5 " becomes "   5A", and "   5A" becomes "   5B".
std::string next_insertion_number(std::string_view number) {
  std::string s = fixed_len(number, RESIDUE_NUMBER_LEN);
  char& c = s[RESIDUE_NUMBER_LEN - 1];
  // Printable letters only: past "~" the letter stays "~" (the repeats are
  // reported as shared numbers).
  if (c == ' ') c = 'A';
  else if (c < '~') c = static_cast<char>(c + 1);
  else c = '~';
  return s;
}

// The second model is column 1 and the model column 2, so positions are checked against the second
// model first. With no alignment current, residues pair by index.
void transfer_res_numb(int log_unit, ModelPairAlignment& aln, const StructureRef& model, const StructureView& model2) {
  constexpr std::string_view R = "transfer_res_numb";
  if (!aln.current)
    compatm(model.view().atmnam.first(static_cast<size_t>(model.natm)), model.natm,
            model2.atmnam.first(static_cast<size_t>(model2.natm)), model2.natm);
  const int naln = model_pair_positions(log_unit, aln, model2.irestyp.data(), model2.nres, model.irestyp.data(),
                                        model.nres, R, "((a3,2x,a15)/)");
  const Array2<int>& ialn = *aln.ialn;

  // Pairs are taken in alignment order, so a model residue aligned to a gap builds on the number
  // its predecessor already got in this loop. Example: two gap residues after residue 10 get 10A
  // and 10B.
  for (int k = 1; k <= naln; ++k) {
    const int r = ialn(k, 2), t = ialn(k, 1);
    // An index beyond its structure was reported (340) and is never used.
    if (r < 1 || r > model.nres || t > model2.nres) continue;
    std::string& number = model.resnum[static_cast<size_t>(r - 1)];
    if (t >= 1) {
      number = fixed_len(model2.resnum[static_cast<size_t>(t - 1)], RESIDUE_NUMBER_LEN);
      model.chain[static_cast<size_t>(r - 1)] = model2.chain[static_cast<size_t>(t - 1)];
    } else if (r > 1) {
      number = next_insertion_number(model.resnum[static_cast<size_t>(r - 2)]);
    } else {
      // A first model residue aligned to a gap has no predecessor, so it takes "   1 " and message
      // 341.
      number = "   1 ";
      wrtmsg(341, R);
    }
  }

  // Residue numbers given twice, in the order of the pairs (v, w), v < w.
  std::unordered_map<std::string_view, std::vector<int>> by_number;
  // Keys are views into `model.resnum`, which is no longer changed past this point. Each pair v <
  // w with the same number is reported once, so three residues sharing a number give three
  // messages.
  by_number.reserve(static_cast<size_t>(model.nres));
  for (int v = 1; v <= model.nres; ++v) by_number[model.resnum[static_cast<size_t>(v - 1)]].push_back(v);
  for (int v = 1; v <= model.nres; ++v) {
    const std::string& number = model.resnum[static_cast<size_t>(v - 1)];
    const std::vector<int>& same = by_number[number];
    if (same.size() < 2) continue;
    for (int w : same)
      if (w > v) wrtmsg(342, R, Msg().I(1, v).I(2, w).S(1, strip(number)));
  }
}

}  // namespace trv
