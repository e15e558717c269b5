// The topology-model command: reduces the residue topology library in place
// to the atoms of one topology model (a column of MODELS_LIB).
#pragma once

#include "data/residue_topology.h"

namespace trv {

// For every entry: the atoms whose type under model `m` is "####" are removed
// (the rows of `topology_model_types` move with the kept atoms), the kept
// charges q become q + |q| (Q - S) / A (Q the entry's total charge, S and A the
// sum and the absolute sum of the kept charges; unchanged when A <= 1e-6;
// message 520 when they still miss Q by more than 1e-4), and every item of the
// nine name lists that names a removed atom is dropped (for a patch, a name
// counts as present also when entry 1 keeps an atom of that name), the IC
// values following their items.  A model outside 1..`maxmod` gives message 223
// and changes nothing; an entry whose MODELS_LIB table has neither 0 rows nor
// one per atom (a table of another library) stays whole, with message 503.
// Messages under "make_topology_model": 223, 503, 520, 521.
void make_topology_model(int m, ResidueTopologyLibrary& L, int ntypes, int mapres, int mcnsres, int maxmod,
                         int mrestyp);

}  // namespace trv
