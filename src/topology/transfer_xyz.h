// Coordinates of the model from its aligned templates: every model atom takes
// the mean position and temperature factor of the template atoms of the same
// name in the template residues aligned to its residue; optionally, residue
// by residue, only the largest cluster of mutually close templates is
// averaged (templates that are alternative models of one structure).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trv {

// What the transfer needs besides the shared groups it works on (the model's
// atoms and residues, the current alignment and its structure data).
struct TransferSettings {
  float cutoff = -1.0f;            // clustering on when above 0
  std::string_view option;         // "RMSD": root-mean-square distance, else the largest distance
  bool alignment_empty = false;    // no alignment is current (message 335)
  int n = 0;                       // alignment entries; 1..n-1 templates, n the model
  std::span<const std::string> codes;  // entry codes (the structure loader's)
  std::span<const std::string> atom_files;  // the entries' atom-file header fields
  std::string_view dirs;           // atom-file directories
  bool water = false, hetero = false, hydrogen = false;
  std::string_view output_directory;   // where the clustering side files go
};

// The side files of the clustering mode.
inline constexpr std::string_view CLUSTER_SIZES_FILE = "nmemb.dat";
inline constexpr std::string_view CLUSTER_MEMBERS_FILE = "occupancy.dat";

// Fills x, y, z and biso of every model atom from the templates whose
// structure was loaded; an atom no template provides (or of a residue beyond
// the model entry's residue count) becomes undefined with temperature factor
// 0.  Messages 335, 336, 505-508 and 511 under "transfer_xyz".
void transfer_xyz(const TransferSettings& s);

// The clustering of the loaded templates at model residue i: the number of
// clusters and the members (template indices) of the largest, first in size
// order.  `templates` lists the templates taking part; a pair whose residue i
// differs in atom count (or that one of them lacks) is infinitely far apart.
int cluster_templates(int i, std::span<const int> templates, float cutoff, std::string_view option,
                      std::vector<int>& largest);

}  // namespace trv
