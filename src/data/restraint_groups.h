// Shared data groups of restraints and non-bonded terms: the restraint set,
// the atom-type restraint set, the atom-class library, the dynamic pair list
// and the exclusion hash.
#pragma once

#include <span>
#include <string>

#include "data/store.h"
#include "shell/array.h"

namespace trv {

constexpr int RESTRAINT_RECORD_LEN = 7;  // integers of one restraint record
constexpr int RESTRAINT_NATOMS_ROW = 5;   // record row: atoms of the restraint in indatm
constexpr int RESTRAINT_NPARAMS_ROW = 6;  // record row: parameters of the restraint in pcsr
constexpr int HASH_BUCKET_DEPTH = 4;     // entries per bucket of the exclusion hash
constexpr int ATOM_CLASS_NAME_LEN = 5;
constexpr int ATOM_CLASS_KEY_LEN = 9;    // residue name, ":", atom name

// The model's static restraints (capacities MAXCNS, MATMCNS, MPRMCNS).
struct RestraintSet {
  int ncsr = 0;       // restraints
  int natmcsr = 0;    // entries of indatm in use
  int nprmcsr = 0;    // entries of pcsr in use
  int nselcsr = 0;    // selected restraints
  Array2<int> itcsr;  // (7, MAXCNS) restraint records
  Array<int> iatm;    // (MAXCNS) start of each restraint's atoms in indatm
  Array<int> ipcsr;   // (MAXCNS) start of each restraint's parameters in pcsr
  Array<int> indcsr;  // (MAXCNS) the selected restraints
  Array<int> indatm;  // (MATMCNS) pooled atom indices
  Array<float> pcsr;  // (MPRMCNS) pooled parameters
};

// Restraints on atom classes (capacities MAXACNS, MATTACNS, MPRMACNS).
struct AtomTypeRestraintSet {
  int nacsr = 0;        // restraints
  int nindatt = 0;      // entries of indatt in use
  int npacsr = 0;       // entries of pacsr in use
  Array2<int> itacsr;   // (7, MAXACNS) restraint records
  Array<int> iatt;      // (MAXACNS) start of each restraint's classes in indatt
  Array<int> ipacsr;    // (MAXACNS) start of each restraint's parameters in pacsr
  Array<int> indatt;    // (MATTACNS) pooled atom-class indices
  Array<float> pacsr;   // (MPRMACNS) pooled parameters
};

// Atom classes and their members (capacities MGRPATM, MATTMOD).
struct AtomClassLibrary {
  int ngrpatm = 0;      // classes
  int nattmod = 0;      // members
  Array<std::string> grpatm = text_array(ATOM_CLASS_NAME_LEN);  // class names
  Array<int> iattmod;   // (MGRPATM) first member of each class
  Array<int> iarsr;     // (MGRPATM) one-atom restraint of each class, 0 for none
  Array2<int> iarsr2;   // (MGRPATM, MGRPATM) pair restraint of each pair of classes
  Array<std::string> attmod = text_array(ATOM_CLASS_KEY_LEN);   // member keys, e.g. "ALA:CA"
  Array<int> iatmgrp;   // (MATTMOD) class of each member
};

// Non-bonded atom pairs (capacity MPAIRS).
struct DynamicPairList {
  int npairs = 0;
  Array2<int> iapairs;  // (2, MPAIRS)
};

// Atom pairs excluded from non-bonded terms (capacities NBUCKETS, MAXENTRY).
struct ExclusionHash {
  Array<int> nentries;  // (NBUCKETS) entries of each bucket
  Array<int> ientry;    // (MAXENTRY) smaller atom of each pair
  Array<int> jentry;    // (MAXENTRY) larger atom of each pair
};

// Keeps the restraints `keep` (indices into the set, in the order given):
// records, atom runs and parameter runs packed at the start of the arrays,
// the restraint in keep[d] becoming restraint d + 1.  The selection is left
// to the caller.  Returns the new count.
int pack_restraints(RestraintSet& rs, std::span<const int> keep);

extern RestraintSet restraint_set;
extern AtomTypeRestraintSet atom_type_restraint_set;
extern AtomClassLibrary atom_class_library;
extern DynamicPairList dynamic_pair_list;
extern ExclusionHash exclusion_hash;

}  // namespace trv
