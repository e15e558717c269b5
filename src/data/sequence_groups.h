// Shared data groups of files and sequences: the PDB-entry list, the sequence
// database and the search profile.
#pragma once

#include <cstdint>
#include <string>

#include "data/store.h"
#include "shell/array.h"

namespace trv {

constexpr int PDB_PATH_LEN = 128;
constexpr int PDB_CODE_LEN = 5;
constexpr int PROFILE_CODE_LEN = 40;

// The PDB-entry list read at start-up (capacity and count NPDBFIL).
struct PdbEntryList {
  int count = 0;                                           // entries, 0 when there is no list
  Array<std::string> pdbfil = text_array(PDB_PATH_LEN);    // path of each coordinate file
  Array<std::string> pdblst = text_array(PDB_CODE_LEN);    // entry code of each file
};

// The sequence database (capacities MAXCHN, MRESDB).  The sequence codes are
// the values of the TOP record `codep` (top_vars.h); their number is the
// number of sequences.
struct SequenceDb {
  int nresdb = 0;                                        // residues of all sequences
  Array<int> iseqdb;                                     // (MAXCHN) start of each sequence in seqdb
  Array<int> nseqdb;                                     // (MAXCHN) length of each sequence
  Array<float> resoldb;                                  // (MAXCHN) resolution
  Array<std::string> prottypdb = text_array(1);          // (MAXCHN) "X" structure, "S" sequence
  Array<int8_t> seqdb;                                   // (MRESDB) residue-type codes
};

// The profile of the iterative sequence search (capacities MPROFLEN,
// MAXPROFILE).  Allocated only by the profile commands; not part of the first
// allocation nor of the memory report.
struct SearchProfile {
  int nprofile = 0;        // sequences (rows)
  int npos_profile = 0;    // positions (columns)
  Array2<int> profile;     // (MPROFLEN, MAXPROFILE) residue code of each position of each sequence
  Array<int> iprofile;
  Array<std::string> code_profile = text_array(PROFILE_CODE_LEN);
  Array<std::string> prottyp_profile = text_array(1);
  Array<int> iter_profile;                 // iteration in which the sequence was found
  Array<int> i1res_profile, i2res_profile; // first residue range
  Array<int> j1res_profile, j2res_profile; // second residue range
  Array<int> neqv_profile;                 // equivalent positions
  Array<int> nres_profile;                 // residues
  Array<float> fid_profile;                // sequence identity
  Array<double> evalue_profile;            // E-value
};

extern PdbEntryList pdb_entry_list;
extern SequenceDb sequence_db;
extern SearchProfile search_profile;

}  // namespace trv
