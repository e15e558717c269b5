// Shared set-up of the sequence tests: the residue types, the status
// variables, a fresh database and profile, and files in a scratch directory.
#pragma once

#include <string>
#include <vector>

#include "data/capacities.h"
#include "data/residue_types.h"
#include "data/sequence_groups.h"
#include "shell/strings.h"
#include "shell/variables.h"
#include "test_support.h"

namespace seq_test {

inline void fresh(int stop_on_error = 99) {
  trv_test::fresh_status(stop_on_error);
  trv_test::read_residue_types();
  trv::sequence_db = trv::SequenceDb{};
  trv::search_profile = trv::SearchProfile{};
  trv::codep = trv::StrVar{};
  trv::cap::MAXCHN = trv::cap::MRESDB = trv::cap::MPROFLEN = trv::cap::MAXPROFILE = 1;
}

struct Dir {
  std::string dir;
  explicit Dir(const std::string& name) : dir(trv_test::temp_dir(name)) {}
  std::string file(const std::string& name, const std::string& text) const {
    const std::string p = dir + "/" + name;
    trv_test::write_file(p, text);
    return p;
  }
  std::string path(const std::string& name) const { return dir + "/" + name; }
};

// The database as letters, one string per sequence, and the codes.
inline std::vector<std::string> db_letters() {
  std::vector<std::string> out;
  const auto& D = trv::sequence_db;
  for (int i = 1; i <= trv::num_strvals(trv::codep); ++i) {
    std::string s;
    for (int j = 0; j < D.nseqdb(i); ++j) s.push_back(trv::restyp_code(D.seqdb(D.iseqdb(i) + j)));
    out.push_back(s);
  }
  return out;
}
inline std::vector<std::string> db_codes() {
  std::vector<std::string> out;
  for (int i = 1; i <= trv::num_strvals(trv::codep); ++i) out.emplace_back(trv::trim(trv::get_strval(trv::codep, i)));
  return out;
}

// A one-letter alphabet walk of n letters.
inline std::string letters(int n, int offset = 0) {
  const std::string a = "ACDEFGHIKLMNPQRSTVWY";
  std::string s;
  for (int k = 0; k < n; ++k) s.push_back(a[static_cast<size_t>((k + offset) % 20)]);
  return s;
}

}  // namespace seq_test
