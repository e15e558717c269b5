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
// Verbosity everywhere: 0 nothing, 1 the memory total, 2 or more the whole
// memory table; callers pass value 5 of `output_control` (integer variable 6).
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
void size_model_arrays(int verbosity, int residue_request, int atom_request, float factor);
void size_alignment_arrays(int verbosity, int request);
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

// The atom capacity that the atom model (integer variable 40) needs for n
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
