// PDB files written by tests: atom records laid out in the PDB columns, and
// whole files of a few residues.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace trv_test {

// An ATOM/HETATM record (occupancy 1): `name4` is the 4-character atom name
// field, `number5` the residue number with its insertion code (5 characters).
inline std::string pdb_atom_line(const std::string& record, int serial, const std::string& name4, char altloc,
                                 const std::string& resname, char chain, const std::string& number5, float x,
                                 float y, float z, float biso, const std::string& element = "") {
  char buf[100];
  std::snprintf(buf, sizeof buf, "%-6.6s%5d %-4.4s%c%3.3s %c%5.5s   %8.3f%8.3f%8.3f%6.2f%6.2f          %2.2s",
                record.c_str(), serial % 100000, name4.c_str(), altloc, resname.c_str(), chain, number5.c_str(), x,
                y, z, 1.0f, biso, element.c_str());
  return buf;
}

// Residue number and insertion code as the 5-character field.
inline std::string pdb_residue_number(int number, char icode = ' ') {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%4d%c", number, icode);
  return buf;
}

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

// The records of a list of residues (TER where the chain changes); atom k of
// the file lies at (k, 1, 2), occupancy 1, B 20, the element from the name.
inline std::string pdb_text(const std::vector<PdbResidue>& residues) {
  std::string t = "HEADER    TEST STRUCTURE\n";
  int serial = 0;
  char chain = 0;
  for (const PdbResidue& r : residues) {
    if (chain != 0 && r.chain != chain) t += "TER\n";
    chain = r.chain;
    for (const std::string& a : r.atoms) {
      ++serial;
      t += pdb_atom_line(r.record, serial, a, r.altloc, r.name, r.chain, pdb_residue_number(r.number, r.icode),
                         static_cast<float>(serial), 1.0f, 2.0f, 20.0f, a.substr(1, 1)) +
           "\n";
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

}  // namespace trv_test
