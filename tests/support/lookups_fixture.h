// Shared set-up of the tests of the atom and residue lookups, the
// consistency checks and the command support: the messages they give, the
// bootstrap variables of the error status, a small model builder and a reader
// of the message numbers in a captured log.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "shell/messages.h"
#include "shell/top_vars.h"
#include "test_support.h"

namespace lookups_test {

// Defines message n when the loaded message file does not have it (the
// shipped texts win).
inline void define_message(int n, int lev, std::string_view text) {
  namespace mt = trv::message_table;
  if (mt::level[n] != 0) return;
  mt::level[n] = lev;
  mt::stop_flag[n] = 0;
  mt::start[n] = static_cast<int>(mt::pool.size()) + 1;
  mt::length[n] = static_cast<int>(text.size());
  mt::pool.append(text);
}

inline void define_messages() {
  define_message(216, 1, "Trying @S1");
  define_message(217, 4, "Coordinate file not found for @S1 in directories @S2 with extensions @S3");
  define_message(223, 4, "Limit @S1 exceeded: @I1 needed, @I2 allowed");
  define_message(224, 1, "Opening unit @I1 status @S1 access @S2 file @S3");
  define_message(225, 4, "File does not exist: @S1");
  define_message(228, 4, "Cannot open file @S1");
  define_message(229, 1, "Trying @S1");
  define_message(235, 4, "Unknown or unsupported code: @I1");
  define_message(237, 3, "Atom type lookup for invalid residue type @I1");
  define_message(245, 3, "Atom lists differ in length: @I1 and @I2");
  define_message(246, 3, "Atom names differ at position @I1: @S1 and @S2");
  define_message(247, 3, "Internal consistency check failed @I1 @I2");
  define_message(255, 3, "Residue type not in the residue-type library: @S1");
  define_message(273, 3, "Malformed residue-type record: @S1");
  define_message(277, 4, "Residue not found: @S1");
  define_message(278, 4, "Malformed atom specification: @S1");
  define_message(279, 3, "Atom @S1 not in topology of residue type @I1");
  define_message(280, 3, "Atom @S1 typed by element as @S2");
  define_message(281, 3, "Atom type @S2 of atom @S1 (residue type @I1) not in the atom-type list");
  define_message(283, 3, "Residue number @I2 beyond list of @I1 residues; first residue used");
  define_message(284, 4, "First atom @I1 of a residue outside 1..@I2");
  define_message(285, 3, "Atom @S1 found in only @I2 of @I1 residues");
  define_message(286, 3, "No atom class for @S1 (residue @S2)");
  define_message(290, 3, "Entry @I3: alignment has @I1 residues, @S1 file has @I2");
  define_message(291, 3, "Residue types of the @S1 file differ from the alignment:");
  define_message(299, 4, "Atom index @I1 out of range (atom count @I2)");
  define_message(309, 4, "Restraint @I2 has invalid form @I1");
  define_message(310, 4, "Restraint @I2 has invalid feature type @I1");
  define_message(311, 4, "Restraint @I2 has invalid group @I1");
  define_message(339, 3, "Residue @I1 (@S1) differs from alignment letter @S2 at position @I2");
  define_message(340, 4, "Residue index @I1 beyond @I2 residues");
  define_message(378, 3, "Atom file could not be read (status @I1)");
  define_message(386, 4, "Feature table needs templates but the alignment has one entry");
  define_message(446, 3, "Feature table ignores templates although the alignment has several entries");
  define_message(447, 4, "Table has @I1 classes, main-chain library has @I2");
  define_message(448, 3, "Restraint @I1 has a negative weight: @R1");
  define_message(449, 3, "Restraint @I1 has invalid standard deviation @R1, or no atoms are selected");
  define_message(450, 4, "The model has no atoms");
  define_message(451, 3, "Schedule step @I1 out of range; reset");
  define_message(452, 4, "Optimisation schedule is empty");
  define_message(453, 3, "No restraints selected");
  define_message(454, 3, "No restraints defined");
  define_message(455, 1, "No dynamic non-bonded term switched on");
  define_message(456, 3, "Soft-sphere and Lennard-Jones terms both switched on");
  define_message(457, 3, "Soft-sphere and statistical pair terms both switched on");
  define_message(458, 3, "Lennard-Jones and statistical pair terms both switched on");
  define_message(592, 4, "Alignment entry or chain not found: @S1");
  define_message(644, 3, "Component deviations widened: @S1");
}

// A fresh variable store with output control (6, five values 1),
// STOP_ON_ERROR (7; 99 lets every error pass) and ERROR_STATUS (8, 0).
inline void fresh_status(int stop_on_error = 99) {
  trv_test::init_run_once();
  define_messages();
  trv::init_var_store();
  int n = 6;
  trv::new_intvar(trv::vars::ints, n, 5);
  for (int k = 1; k <= 5; ++k) trv::ivar(6, k) = 1;
  n = 7;
  trv::new_intvar(trv::vars::ints, n, 1);
  trv::ivar(7) = stop_on_error;
  n = 8;
  trv::new_intvar(trv::vars::ints, n, 1);
  trv::ivar(8) = 0;
}

inline int error_status() { return trv::ivar(8); }

// One message line of a log: routine (7 characters, "_"-padded) and number.
struct LoggedMessage {
  std::string routine;
  int number;
};

// The messages written to a log, in order.
inline std::vector<LoggedMessage> logged_messages(const std::string& log) {
  std::vector<LoggedMessage> out;
  size_t p = 0;
  while (p < log.size()) {
    size_t q = log.find('\n', p);
    if (q == std::string::npos) q = log.size();
    const std::string line = log.substr(p, q - p);
    p = q + 1;
    if (line.size() < 12) continue;
    const std::string num = line.substr(7, 4);
    int value = 0;
    bool digits = false, ok = true;
    for (char c : num) {
      if (c == '_' && !digits) continue;
      if (c < '0' || c > '9') { ok = false; break; }
      digits = true;
      value = value * 10 + (c - '0');
    }
    if (!ok || !digits) continue;
    std::string routine = line.substr(0, 7);
    while (!routine.empty() && routine.back() == '_') routine.pop_back();
    out.push_back({routine, value});
  }
  return out;
}

// The message numbers of a log, in order.
inline std::vector<int> message_numbers(const std::string& log) {
  std::vector<int> v;
  for (const LoggedMessage& m : logged_messages(log)) v.push_back(m.number);
  return v;
}

inline int count_message(const std::string& log, int number) {
  int n = 0;
  for (const LoggedMessage& m : logged_messages(log)) n += m.number == number;
  return n;
}

// A model built residue by residue: the shared per-atom and per-residue
// arrays as vectors (element i - 1 is element i).
struct Model {
  std::vector<std::string> atmnam, resnam, resnum, chain;
  std::vector<int> iresatm, iatmr1, iattyp;
  int natm() const { return static_cast<int>(atmnam.size()); }
  int nres() const { return static_cast<int>(resnam.size()); }
  // Appends a residue and its atoms (names blank-padded to 4 characters).
  void add(const std::string& name, const std::string& number, char chain_id,
           const std::vector<std::string>& atoms) {
    resnam.push_back(trv_pad(name, 4));
    resnum.push_back(trv_pad(number, 5));
    chain.push_back(std::string(1, chain_id));
    iatmr1.push_back(natm() + 1);
    for (const std::string& a : atoms) {
      atmnam.push_back(trv_pad(a, 4));
      iresatm.push_back(nres());
      iattyp.push_back(0);
    }
  }
  static std::string trv_pad(const std::string& s, size_t n) {
    std::string t = s.substr(0, std::min(s.size(), n));
    t.resize(n, ' ');
    return t;
  }
};

// One residue of a PDB file written by a test.
struct PdbResidue {
  std::string name;    // 3 characters
  int number = 1;
  char icode = ' ';
  char chain = 'A';
  std::string record = "ATOM  ";
  std::vector<std::string> atoms = {" N  ", " CA ", " C  ", " O  "};
  char altloc = ' ';
};

// An ATOM/HETATM record laid out in the PDB columns.
inline std::string pdb_atom_line(const std::string& record, int serial, const std::string& atom, char altloc,
                                 const std::string& resname, char chain, int number, char icode, float x) {
  char buf[100];
  std::snprintf(buf, sizeof buf, "%-6.6s%5d %-4.4s%c%3.3s %c%4d%c   %8.3f%8.3f%8.3f%6.2f%6.2f          %2.2s",
                record.c_str(), serial % 100000, atom.c_str(), altloc, resname.c_str(), chain, number, icode, x,
                1.0f, 2.0f, 1.0f, 20.0f, atom.substr(1, 1).c_str());
  return buf;
}

// The records of a list of residues (TER where the chain changes).
inline std::string pdb_text(const std::vector<PdbResidue>& residues) {
  std::string t = "HEADER    TEST STRUCTURE\n";
  int serial = 0;
  char chain = 0;
  for (const PdbResidue& r : residues) {
    if (chain != 0 && r.chain != chain) t += "TER\n";
    chain = r.chain;
    for (const std::string& a : r.atoms) {
      ++serial;
      t += pdb_atom_line(r.record, serial, a, r.altloc, r.name, r.chain, r.number, r.icode,
                         static_cast<float>(serial)) + "\n";
    }
  }
  return t;
}

// n residues of chain `chain` numbered from `first`, cycling through a few names.
inline std::vector<PdbResidue> pdb_chain(int n, char chain = 'A', int first = 1) {
  static const char* names[] = {"ALA", "GLY", "SER", "LEU", "LYS", "ASP", "PHE", "TRP"};
  std::vector<PdbResidue> v;
  for (int i = 0; i < n; ++i) {
    PdbResidue r;
    r.name = names[i % 8];
    r.number = first + i;
    r.chain = chain;
    v.push_back(r);
  }
  return v;
}

}  // namespace lookups_test
