// The sequence database in memory (`sequence_db`, data/sequence_groups.h, with
// its code list `codep`) and its files: PIR or FASTA text, the binary database
// file and the chain list file.
//
// Binary database file: framed binary records (32-bit little-endian byte
// counts), integers 32-bit and reals 32-bit little-endian:
//   1        N and the residue total T                      8 bytes
//   2..4     starts (1-based), lengths, resolutions           4 N each
//   5        entry types, 'X' structure or 'S' sequence       N
//   6..5+N   one code per record, 150 characters blank-padded
//   6+N..    one record per sequence: its residue-type indices, a signed byte each
// Chain list file: one code a line.
//
// A read either replaces the whole database or, after a numbered message,
// leaves it exactly as it was.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trv {

// What `clean_sequence` does with every residue-type index: the kept index,
// or -1 to drop the residue.  Built from the loaded residue-type library by
// meaning: the standard types 1..20 stay, "ASX" becomes "ASN", "GLX" becomes
// "GLN" and, when asked, "UNK" becomes "ALA"; every other index is dropped.
struct CleanMap {
  int8_t to[256];
  int8_t operator()(int8_t c) const { return to[static_cast<uint8_t>(c)]; }
};
CleanMap clean_type_map(bool unknown_to_alanine);
// Compacts the residue-type indices c[0..n) in place through the map and
// returns the new length; the elements beyond it are left as they were.
int clean_sequence(int8_t* c, int n, const CleanMap& map);
// The same with the map of the database reader (no "UNK" rule).
int clean_sequence(int8_t* c, int n);

// The settings of a database read (the command's variables).
struct SequenceDbSource {
  std::string_view chain_list = "all";   // "all", or the chain list file
  std::string_view db_file;              // the database file
  std::string_view format;               // "PIR" or "FASTA" (text), else binary
  bool clean = true;                     // "CLEAN_SEQUENCES"
  int min_length = 0, max_length = 999999;
  int verbosity = 0;                     // allocator verbosity (output control value 5)
};

// Reads the database (command code 110) and writes its report on the log
// unit.  Text form: the chain list (or every entry of the file, with "all")
// is matched against an index of the file's entries built in one pass, so a
// list in any order costs the same; each entry is staged, cleaned and tested
// against the length limits before it enters `seqdb`.  Binary form: the whole
// file; every start and length is checked against the residue total.
// Returns 0, or 1 after a numbered message (the database is unchanged).
int read_sequence_db(int in_unit, int log_unit, const SequenceDbSource& src);

// The codes of a PIR or FASTA file, in file order (the codes that "all" reads).
// Returns 0, or 1 when the file cannot be read (message given).
int read_sequence_list1(int unit, std::string_view db_file, bool fasta, std::vector<std::string>& codes);
// The codes of a chain list file: every line, blank ones included, is one
// code of 150 characters.  Returns 0, or 1 (message given).
int read_sequence_list2(int unit, std::string_view list_file, std::vector<std::string>& codes);

// Writes the database (command code 111): the report, then a PIR or FASTA file
// (and the chain list unless its name is "all") or the binary file.
// Returns 0, or 1 after message 228 (no file is left half written).
int write_sequence_db(int out_unit, int log_unit, std::string_view chain_list, std::string_view db_file,
                      std::string_view format);
int write_sequence_list(int unit, std::string_view list_file);
int write_sequence_db1(int unit, std::string_view db_file, std::string_view format);
int write_sequence_db2(int unit, std::string_view db_file);

// The longest of the first n database sequences (0 when n < 1).
int longest_db_sequence(int n);

}  // namespace trv
