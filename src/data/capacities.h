// Capacities of the shared data groups.
//
// Every group of the shared store is a set of parallel 1-based arrays whose
// extents come from one or more of these capacities.  They start at 1
// (`reset_capacities`), are computed only by the sizing rules and the growth
// routines of allocators.h (apart from NPDBFIL, MPROFLEN and MAXPROFILE, which
// their callers set to the exact number needed), and are only read by the
// group allocators.  The topology capacities (MAXBND, MAXANG, MAXDIH, MAXIMP,
// MAXLIC, NBUCKETS) and MAXATMN stay at 1 until the routines that fill their
// arrays first need them.
#pragma once

#include <cstdint>

namespace trv::cap {

inline int MAXATM = 1;      // atoms (model, second model, selections, symmetry)
inline int MAXATMN = 1;     // atoms of each entry's structure in aligned_structures (see allocators.h)
inline int MAXRES = 1;      // residues and alignment positions
inline int MAXSEQ = 1;      // alignment entries
inline int MAXSEGN = 1;     // segments of one alignment entry (grown by the segment finder)
inline int MAXBND = 1;      // bonds (at least MAXATM once used)
inline int MAXANG = 1;      // angles (at least 2 x MAXATM once used)
inline int MAXDIH = 1;      // dihedrals (at least 3 x MAXATM once used)
inline int MAXIMP = 1;      // impropers (at least 5 x MAXRES once used)
inline int MAXLIC = 1;      // internal-coordinate entries (at least 4 x MAXATM once used)
inline int NBUCKETS = 1;    // buckets of the exclusion hash (8 x MAXATM once used)
inline int MAXENTRY = 1;    // entries of the exclusion hash (4 per bucket)
inline int MPAIRS = 1;      // pairs of the dynamic pair list
inline int MAXCNS = 1;      // restraints
inline int MATMCNS = 1;     // restraint atom pool (3 x MAXCNS)
inline int MPRMCNS = 1;     // restraint parameter pool (20 x MAXCNS)
inline int MAXACNS = 1;     // atom-type restraints
inline int MATTACNS = 1;    // their atom-class pool
inline int MPRMACNS = 1;    // their parameter pool
inline int MGRPATM = 1;     // atom classes
inline int MATTMOD = 1;     // atom-class members
inline int NPDBFIL = 1;     // entries of the PDB-entry list
inline int MAXCHN = 1;      // sequences of the sequence database
inline int MRESDB = 1;      // residues of the sequence database
inline int MPROFLEN = 1;    // positions of the search profile
inline int MAXPROFILE = 1;  // sequences of the search profile

// Largest capacity the sizing rules produce.  Sizes are computed in 64 bits and
// clamped here, so that MAXRES + 1 (the upper bound of `gapdst`) and every
// other bound stay within a 32-bit integer.
constexpr int CAPACITY_LIMIT = INT32_MAX - 2;

}  // namespace trv::cap
