/*
 * Splits the residue list into runs of consecutive residues sharing one chain id, names each run
 * from the coordinate file's root plus its chain letter, and writes each run that passes the
 * length, standard-residue, entry-type and resolution tests to its own ".chn" file with one log
 * line. The three small predicates carry those tests, and the PIR writer receives the chain's
 * header and one-letter text.
 */
#include "alignment/make_chains.h"

#include <algorithm>
#include <vector>

#include "alignment/pir.h"
#include "data/residue_types.h"
#include "shell/files.h"
#include "shell/formatter.h"
#include "shell/output_files.h"
#include "shell/messages.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv {

// True when `a` is at least `b`.
bool chain_long_enough(int a, int b) { return a >= b; }

bool chain_type_ok(std::string_view wanted, std::string_view type) {
  // Any type passes when `wanted` holds the word "structure"; otherwise the stripped type must be
  // non-blank and be listed in `wanted`.
  return (len_trim(type) > 0 && has_keyword(wanted, strip(type))) || has_keyword(wanted, "structure");
}

bool resolution_ok(std::string_view type, float resolution, float limit) {
  // Only entries whose type holds "structureX" are tested. A limit of 9 or more accepts any
  // resolution; below it the value must be positive and within the limit.
  if (!has_keyword(type, "structureX")) return true;
  return (resolution > 0.0f && resolution <= limit) || limit >= 9.0f;
}

void make_chains(int unit, int log_unit, std::span<const std::string> resnum, std::span<const std::string> chain,
                 std::span<const std::string> resnam, int nres, std::string_view file_name, const ChainHeader& header,
                 const ChainFilter& filter) {
  constexpr std::string_view R = "make_chains";
  // Residues beyond the shortest of the three spans are ignored.
  nres = std::min({nres, static_cast<int>(resnum.size()), static_cast<int>(chain.size()),
                   static_cast<int>(resnam.size())});
  if (nres <= 0) return;
  std::vector<std::string> letters(static_cast<size_t>(nres), std::string(1, ' '));
  names4_to_codes(resnam, letters, nres);
  auto letter = [&](int i) { return letters[static_cast<size_t>(i - 1)].empty() ? ' ' : letters[static_cast<size_t>(i - 1)][0]; };
  auto standard = [&](int i) {
    // A residue counts as standard when its one-letter code maps to a type from 1 to 23.
    const int t = restyp_from_code(letter(i));
    return t >= 1 && t <= 23;
  };
  auto chain_id = [&](int i) { return chain[static_cast<size_t>(i - 1)].empty() ? ' ' : chain[static_cast<size_t>(i - 1)][0]; };

  std::string code = file_root(file_name);
  if (code.starts_with("pdb")) code.erase(0, 3);
  if (code.size() > static_cast<size_t>(ENTRY_CODE_LEN)) code.resize(ENTRY_CODE_LEN);
  const bool fasta = has_keyword(filter.format, "FASTA");

  std::vector<std::string> chain_codes;
  int k = 0;
  for (int f0 = 1; f0 <= nres;) {
    int l0 = f0;
    while (l0 < nres && chain_id(l0 + 1) == chain_id(f0)) ++l0;
    ++k;
    std::string cc(trim(code));
    if (chain_id(f0) != ' ') cc.push_back(chain_id(f0));
    // A repeated code gets the run number appended; for example, a third run reusing "1abcA"
    // becomes "1abcA3", and message 649 names both runs.
    for (size_t j = 0; j < chain_codes.size(); ++j)
      if (chain_codes[j] == cc) {
        const std::string renamed = cc + std::to_string(k);
        wrtmsg(649, R, Msg().I(1, static_cast<int>(j) + 1).I(2, k).S(1, cc).S(2, renamed));
        cc = renamed;
        break;
      }
    chain_codes.push_back(cc);
    int f = f0, l = l0;
    // Drops at most one non-standard residue from each end. A one-residue run of a non-standard
    // residue leaves `len` at 0 and is not written.
    if (filter.trim_ends) {
      if (!standard(f)) ++f;
      if (l >= f && !standard(l)) --l;
    }
    const int len = l - f + 1;
    int nstd = 0;
    for (int i = f; i <= l; ++i) nstd += standard(i) ? 1 : 0;
    if (len >= 1 && chain_long_enough(len, filter.min_length) && chain_long_enough(nstd, filter.min_standard) &&
        len - nstd <= filter.max_nonstandard && chain_type_ok(filter.wanted_types, header.type) &&
        resolution_ok(header.type, header.resol, filter.resolution_limit)) {
      const std::string label = "make_chain> writing chain:";
      // The resolution is clamped to -9..20 for the f7.2 log field only; the entry header keeps
      // the real value.
      const float shown = std::clamp(header.resol, -9.0f, 20.0f);
      const int nonstd = len - nstd;
      const std::string_view type = strip(header.type);
      fmt_write(log_unit, "(a6,1x,a7,2x,a10,2x,3i6,f7.2,i6)",
                {It(label), It(cc), It(type), It(len), It(nstd), It(nonstd), It(shown), It(f)});
      std::string text;
      text.reserve(static_cast<size_t>(len));
      for (int i = f; i <= l; ++i) text.push_back(letter(i));
      const std::string c1(1, chain_id(f)), c2(1, chain_id(l));
      PirEntryHeader h;
      h.type = header.type;
      h.atom_file = code;
      h.id1 = lstrip(resnum[static_cast<size_t>(f - 1)]);
      h.chain1 = c1;
      h.id2 = lstrip(resnum[static_cast<size_t>(l - 1)]);
      h.chain2 = c2;
      h.name = header.name;
      h.source = header.source;
      h.resol = header.resol;
      h.rfactr = header.rfactr;
      const std::string out = cc + ".chn";
      // If the file cannot be opened, the chain is skipped without a message.
      if (open_output(unit, out) == 0) {
        if (!fasta) unit_write_record(unit, "C; Produced by TREVANIX");
        write_pir_entry(unit, cc, h, text, fasta);
        close_output(unit);
      }
    }
    f0 = l0 + 1;
  }
}

}  // namespace trv
