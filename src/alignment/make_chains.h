// Writing the chains of the model as sequence files.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace trv {

// What a chain must satisfy to be written, and how.
struct ChainFilter {
  std::string_view wanted_types = "structure";  // entry-type words
  float resolution_limit = 99.0f;
  int min_length = 30;
  int max_nonstandard = 10;
  bool trim_ends = true;
  int min_standard = 30;
  std::string_view format = "PIR";
};

// The model's header values as read from its coordinate file.
struct ChainHeader {
  std::string_view type, name, source;
  float resol = -1.0f, rfactr = -1.0f;
};

bool chain_long_enough(int a, int b);
bool chain_type_ok(std::string_view wanted, std::string_view type);
bool resolution_ok(std::string_view type, float resolution, float limit);

// Cuts the model's residues (names, numbers, chains; elements 1..nres as
// 0-based spans) into chains and writes each chain that passes the filter to
// "<code><chain>.chn" in PIR or FASTA form, <code> being the root of
// `file_name` without a leading "pdb".  One log line per chain written.
void make_chains(int unit, int log_unit, std::span<const std::string> resnum, std::span<const std::string> chain,
                 std::span<const std::string> resnam, int nres, std::string_view file_name, const ChainHeader& header,
                 const ChainFilter& filter);

}  // namespace trv
