// Disulfide bridges: the cysteine pairs of a structure whose SG atoms are
// close (`fndss`), and the "DISU" patches of the model from its own
// coordinates (`patch_ss_model`, code 84) or from the bridges of the templates
// aligned with it (`patch_ss_templates`, code 94).
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "alignment/alignment_slot.h"
#include "data/residue_topology.h"
#include "structure/dihedrals.h"

namespace trv {

// The SG-SG cut-off of a bridge is DISULFIDE_CUTOFF (structure/dihedrals.h).
// Pairs one structure may list.
constexpr int MSS = 50;

// Residue pairs (i, j), i < j, ordered by i then j, whose SG atoms (sg[r - 1]
// the SG atom of residue r, 0 for none) lie closer than `cutoff`.  An SG index
// above `natm` gives message 299 and the pair is skipped; beyond `mss` pairs,
// message 223 once and the pairs listed are kept.
std::vector<std::array<int, 2>> fndss(int mss, int nres, int natm, std::span<const int> sg,
                                      std::span<const float> x, std::span<const float> y, std::span<const float> z,
                                      float cutoff);

// "DISU" on the model's own close cysteine pairs (message 523 for every two
// listed pairs that share a residue).  Pairs are patched by rising SG-SG
// distance; a pair whose cysteine is bridged already (earlier in this run, or
// to another partner in the disulfide list) is passed over.  Then 522 and the
// dihedral atom table.
void patch_ss_model(float cutoff, int mss, const ResidueTopologyLibrary& L, int atom_model);

// Loading the templates' structures.
struct TemplateLoad {
  int unit = 11;
  bool alignment_empty = false;  // no alignment in memory (message 335)
  bool header_reset = false;     // entries still need default headers
  std::string dirs;
  bool water = false, hetero = false, hydrogen = false;
};

// "DISU" on the model cysteine pairs aligned with template bridges: entries
// 1..m-1 of `codes` are the templates, entry m the model's sequence.  A
// template whose structure is not loaded is passed over.  The first template,
// in code order, that bridges a model cysteine decides its partner.  Messages
// 335, 336, 223 ("MAXSS"), 522.
void patch_ss_templates(const TemplateLoad& load, AlignmentSlot& slot, std::span<const std::string> codes,
                        const ResidueTopologyLibrary& L, int atom_model);

}  // namespace trv
