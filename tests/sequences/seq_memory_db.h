// A sequence database built in memory from letters, for the tests of the
// sequence commands.
#pragma once

#include <string>
#include <vector>

#include "data/residue_types.h"
#include "data/sequence_groups.h"
#include "shell/alloc.h"

namespace seq_test {

// Packs every sequence end to end into one 1-based residue array: entry k starts at iseqdb(k) and
// runs nseqdb(k) residues. For {"AC", "D"}, iseqdb is 1 then 3, nseqdb is 2 then 1, and nresdb is
// 3.
inline trv::SequenceDb make_db(const std::vector<std::string>& seqs, const std::vector<float>& resol = {}) {
  trv::SequenceDb db;
  const int n = static_cast<int>(seqs.size());
  int total = 0;
  for (const std::string& s : seqs) total += static_cast<int>(s.size());
  // Each array gets at least one slot, so an empty list or all-empty strings still allocates.
  trv::realloc1(db.iseqdb, 1, std::max(n, 1), 0, "test", "iseqdb");
  trv::realloc1(db.nseqdb, 1, std::max(n, 1), 0, "test", "nseqdb");
  trv::realloc1(db.resoldb, 1, std::max(n, 1), 0, "test", "resoldb");
  trv::realloc1(db.seqdb, 1, std::max(total, 1), 0, "test", "seqdb");
  int pos = 1;
  for (int k = 1; k <= n; ++k) {
    const std::string& s = seqs[static_cast<size_t>(k - 1)];
    db.iseqdb(k) = pos;
    db.nseqdb(k) = static_cast<int>(s.size());
    // Entries past the end of `resol` get resolution -1.
    db.resoldb(k) = static_cast<size_t>(k - 1) < resol.size() ? resol[static_cast<size_t>(k - 1)] : -1.0f;
    for (char c : s) db.seqdb(pos++) = static_cast<int8_t>(trv::restyp_from_code(c));
  }
  db.nresdb = total;
  return db;
}

}  // namespace seq_test
