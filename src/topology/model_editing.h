// Editing the model in place: residue types of selected residues, the order
// of the atoms within residues, and the chain ids and residue numbers of the
// segments.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "data/residue_topology.h"
#include "shell/array.h"

namespace trv {

// Every residue i (1..nres) whose flag picres[i-1] is set takes the residue
// type named `name` (leading blanks dropped; an exact 4-character type name);
// names, atoms and coordinates stay.  An unknown name changes nothing
// (message 260).  Message 491 per residue changed.
void mutate_model(int nres, std::span<const bool> picres, std::span<int> irestyp, std::span<const std::string> resnum,
                  std::span<const std::string> resnam, std::string_view name);

// Puts the atoms of every residue of the model into the order of its entry in
// the residue topology library (library atoms first, in library order; any
// other atoms follow), moving every per-atom array and renumbering every list
// of atom indices with one map, then recomputes the dihedral atom table.
// Messages 255 (no type), 490 (atom counts differ; the last residue may have
// one atom more), 488 and 489 (a library atom missing).
void reorder_atoms(const ResidueTopologyLibrary& L);

// Segment s (1..nsegm) takes the chain id of the first character of
// chains[s-1] (a blank when there are fewer values: message 615; more values:
// 616) and the residue numbers start, start + 1, ... written "(i4,' ')", start
// being starts[s-1] when given and defined, else the index of the segment's
// first residue.  Segments beyond `mvsprm` stay as they are (message 223);
// a segment whose numbers would not fit four columns keeps its numbers and
// takes its chain id only (message 223).
void rename_segments(int nsegm, std::span<const std::string> chains, int nchains, std::span<const int> first_residue,
                     std::span<const int> last_residue, std::span<std::string> resnum, std::span<std::string> chain,
                     int mvsprm, std::span<const int> starts, int nstarts, int nres);

}  // namespace trv
