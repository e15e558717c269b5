// Group allocators and sizing rules of the shared data.
//
// Three layers:
//  1. `reset_capacities` (start-up: every capacity 1, nothing allocated) and
//     `allocate_all_data` (the first allocation of every group);
//  2. one allocator per group (`amaxatm`, `amaxres`, ...), which resizes every
//     array of its group to the current capacities, keeping contents, and with
//     a verbosity of 1 or more writes the memory report under its own name;
//  3. the sizing rules (`size_model_arrays`, `size_alignment_arrays`, ...),
//     which compute new capacities from the counts in use, the caller's
//     requests and a few TOP variables, and call the allocators.
//
// Memory follows what is held.  A model read sizes atoms and residues by what
// the file holds; the topology lists, the internal coordinates and the
// exclusion hash keep capacity 1 until the routines that fill them need room
// (`ensure_bond_room`, ..., `size_exclusion_hash`); the structure data of the
// alignment entries (the per-residue and per-atom arrays of
// `aligned_structures`) keep extent 1 until a routine that reads or fills them
// calls `use_structure_data`.  Every routine that appends atoms or residues to
// the model grows the capacity first (`ensure_model_atoms`,
// `ensure_model_residues`) instead of relying on spare room.  Growth is by
// half again at least, so appending one item at a time costs linear time.
//
// Verbosity everywhere: 0 nothing, 1 the memory total, 2 or more the whole
// memory table; callers pass value 5 of `output_control` (OUTPUT_CONTROL).
//
// Capacities are computed in 64 bits and clamped to 1..cap::CAPACITY_LIMIT,
// so no request, count or factor can wrap them around.
#pragma once

#include <cstdint>

#include "data/groups.h"

namespace trv {

// The pair-list distance of the energy set-up, one candidate of the pair-list
// cut-off of `size_pair_list`; 25.0 at start-up.
inline float contact_range = 25.0f;

// Start-up.
void reset_capacities();
void allocate_all_data(int verbosity);
// Releases every array that `allocate_all_data` creates (no routine calls it).
void free_all_data();

// Group allocators (the arrays of each group are listed in allocators.cpp).
void amaxatm(int verbosity);
void amaxres(int verbosity);     // new alignment positions of `caln` become "-"
void amaxseq(int verbosity);     // new entries get the cache keys "12@", "#", "56@"
void amaxbnd(int verbosity);
void amaxang(int verbosity);
void amaxdih(int verbosity);
void amaximp(int verbosity);
void amaxlic(int verbosity);
void amaxcns(int verbosity);
void amatmcns(int verbosity);
void amprmcns(int verbosity);
void amaxacns(int verbosity);
void amattacns(int verbosity);
void amprmacns(int verbosity);
void amgrpatm(int verbosity);
void amattmod(int verbosity);
void ampairs(int verbosity);
void anbuckets(int verbosity);   // sets MAXENTRY = 4 x NBUCKETS first
void anpdbfil(int verbosity);
void amaxchn(int verbosity);
void amresdb(int verbosity);
// Resizes a profile (the module's `search_profile` or a caller's own set) to
// `npos` positions and `nrows` sequences.  The codes keep the element length
// the set was built with (`search_profile`: 40 characters).
void amaxprofile(int verbosity, int npos, int nrows, SearchProfile& p);

// Sizing rules.
// MAXRES from the requests and the counts in use (it may shrink); MAXATM the
// largest of the atom request, max(natm, natm2) + 200 and its value before
// (it never shrinks); with the structure data in use, MAXATMN follows.
// One memory report (under "amaxbnd", as the log always had it) follows a
// change of MAXATM.
void size_model_arrays(int verbosity, int residue_request, int atom_request, float factor);
void size_alignment_arrays(int verbosity, int request);

// The structure data of the alignment entries: from the first call on they
// are sized MAXRES (and MAXATMN atoms) by MAXSEQ entries, MAXATMN being the
// largest of its value before, MAXATM and the atom-model rule for the residue
// capacity (`maxres2maxatm`).  Cheap when nothing changes.
void use_structure_data(int verbosity);
bool structure_data_in_use();
// The entry-by-entry tables of the structure data (`iglbsim`, `fractglsim`)
// have room for n entries (at most MAXSEQ) from here on; they are not sized
// with the other entry arrays, so that memory grows with the entries, not
// with their square.
void size_entry_pair_tables(int n);
// Room for n segments in every entry of both alignments (MAXSEGN, grown by
// half again at least); false when n cannot be held.
bool ensure_entry_segments(int n);
// The memory one more alignment entry takes in the alignment arrays (both
// slots, and the entries' structure data when in use) at the present
// capacities, and the most entries that fit in a quarter of the machine's memory
// (CAPACITY_LIMIT when the system does not tell its memory).
int64_t alignment_entry_bytes();
int alignment_entry_limit();
// A caller that knows how many atoms the largest entry's structure holds asks
// for that room: from then on MAXATMN is the largest of its value before,
// MAXATM and `atoms`, whatever the residue capacity (0 goes back to the rule).
// It never shrinks the arrays already sized.
void ask_structure_atoms(int atoms);

// Room for n model atoms (MAXATM) or n model residues (MAXRES), grown by half
// again at least; false when n cannot be held (the caller reports 223).
bool ensure_model_atoms(int n);
bool ensure_model_residues(int n);
// Room for n bonds, angles, dihedrals, impropers or internal coordinates; the
// first growth takes the capacity's rule (MAXATM, 2, 3 x MAXATM, 5 x MAXRES,
// 4 x MAXATM) when that is larger.
bool ensure_bond_room(int n);
bool ensure_angle_room(int n);
bool ensure_dihedral_room(int n);
bool ensure_improper_room(int n);
bool ensure_ic_room(int n);
// NBUCKETS = 8 x MAXATM (and MAXENTRY), resized when that changed; called
// before the hash is built.
void size_exclusion_hash();
void size_pair_list(int verbosity, int request);
void size_restraint_arrays(int verbosity, int request);
void size_atom_type_restraint_arrays(int verbosity, int record_request, int parameter_request,
                                     int class_request);
void size_atom_class_arrays(int verbosity, int member_request, int class_request);
// MAXCHN = max(MAXCHN, n) (never shrinks), then `amaxchn`.
void ensure_seqdb_sequences(int verbosity, int n);
// MRESDB = max(n, request, 1) (follows the residue total up and down; an empty
// database keeps one element), then `amresdb`.
void ensure_seqdb_residues(int verbosity, int request, int n);

// The atom capacity that the atom model (ATOM_MODEL) needs for n
// residues; an unknown atom model gives message 235 and the largest rule (20n).
int maxres2maxatm(int n);
// The expected number of atom pairs within `cutoff` among n atoms; at least 1.
int estimate_pair_count(int n, float cutoff);
// max(n, 1) and max(n (n + 1) / 2, 1), clamped (no routine calls them).
int capacity_for_count(int n);
int capacity_for_pairs(int n);

// A 64-bit size clamped to a capacity: 1 when 0 or below, CAPACITY_LIMIT at most.
int clamp_capacity(int64_t n);

}  // namespace trv
