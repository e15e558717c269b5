/*
 * Reads a PDB atom file record by record, keeps the atoms that accept_pdb_atom takes, and waits
 * for the first atom of the requested range before collecting anything. A residue is a run of kept
 * atoms sharing number, name and chain, and each new one adds a code, number and chain. The range
 * ends at the named last residue, at a chain change for LAST, or at ENDMDL or the end of the file.
 * Every exit after opening passes through finish, which closes the unit, removes a decompressed
 * copy and stores the status.
 */
#include "alignment/rdseqpdb.h"

#include "data/residue_types.h"
#include "shell/files.h"
#include "shell/messages.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv {

namespace {

// Explicit ends after the residue named by id2, Last at the end of a chain, and End at the end of
// the first model.
enum class RangeEnd { Explicit, Last, End };

// Short records give an empty or shortened view instead of reading past their end.
inline std::string_view columns(const std::string& rec, size_t from, size_t n) {
  return from < rec.size() ? std::string_view(rec).substr(from, n) : std::string_view();
}

}  // namespace

int rdseqpdb(int unit, std::string_view file_name, const SeqPdbRequest& req, int maxres, int& nres,
             std::span<std::string> codes, std::span<std::string> resnum, std::span<std::string> chains, int& status,
             int* natm) {
  const ResidueRange& range = req.range;
  const bool water = req.water, hetero = req.hetero, hydrogen = req.hydrogen, counting = req.counting;
  nres = 0;
  if (natm) *natm = 0;
  int compressed = 0;
  if (openfz(unit, file_name, "OLD", "SEQUENTIAL", "FORMATTED", 3, 0, compressed) != 0) {
    status = SEQPDB_OPEN_FAILED;
    return status;
  }
  const bool from_first = has_keyword(range.id1, "FIRST");
  const RangeEnd end_mode = has_keyword(range.id2, "END")    ? RangeEnd::End
                            : has_keyword(range.id2, "LAST") ? RangeEnd::Last
                                                             : RangeEnd::Explicit;
  auto finish = [&](int st) {
    unit_close(unit);
    rmfz(file_name, compressed);
    status = st;
    return st;
  };

  std::string rec, record, resname, atom, number;
  std::string prev_number = "%%%%%", prev_name = "%%%";
  char prev_chain = '%';
  bool inside = false;
  for (;;) {
    const int rd = unit_read_record(unit, rec);
    // A negative result is the end of the file and ends normally; a positive one is a read error.
    if (rd < 0) break;
    if (rd > 0) return finish(SEQPDB_READ_ERROR);
    if (rec.starts_with("ENDMDL")) break;
    record.assign(columns(rec, 0, 6));
    resname.assign(columns(rec, 17, 3));
    atom.assign(columns(rec, 12, 4));
    const char altloc = rec.size() > 16 ? rec[16] : ' ';
    const ElementSymbol element = pdb_record_element(atom, resname, columns(rec, 76, 2));
    if (!accept_pdb_atom(record, resname, altloc, atom, water, hydrogen, hetero, symbol_text(element))) continue;
    const char chain = rec.size() > 21 ? rec[21] : ' ';
    number = fixed_len(columns(rec, 22, 5), 5);
    // Once the start is found, inside stays set; FIRST with chain '@' starts at the first kept
    // atom.
    if (!inside) {
      if (from_first)
        inside = range.chain1 == '@' || chain == range.chain1;
      else
        inside = match_name_and_chain(range.id1, range.chain1, number, chain);
      if (!inside) continue;
    }
    // Further atoms of the same residue only add to the atom count.
    if (number == prev_number && resname == prev_name && chain == prev_chain) {
      if (natm) ++*natm;
      continue;
    }
    // A new residue: does the range end with the previous one?
    if (nres > 0) {
      if (end_mode == RangeEnd::Explicit) {
        if (match_name_and_chain(range.id2, range.chain2, prev_number, prev_chain)) break;
      } else if (end_mode == RangeEnd::Last) {
        // END has no test here and runs on to ENDMDL or the end of the file.
        if ((range.chain2 == '@' || range.chain2 == prev_chain) && chain != prev_chain) break;
      }
    }
    ++nres;
    if (natm) ++*natm;
    if (!counting) {
      // Besides maxres, each output span bounds the count; message 223 and recover(1) come before
      // the unit is closed.
      if (nres > maxres || static_cast<size_t>(nres) > codes.size() || static_cast<size_t>(nres) > resnum.size() ||
          static_cast<size_t>(nres) > chains.size()) {
        wrtmsg(223, "rdseqpdb", Msg().I(1, nres).I(2, maxres).S(1, "MAXRES"));
        recover(1);
        return finish(SEQPDB_TOO_MANY_RESIDUES);
      }
      const size_t k = static_cast<size_t>(nres - 1);
      codes[k] = std::string(1, alt_name_to_code(resname));
      resnum[k] = number;
      chains[k] = std::string(1, chain);
    }
    prev_number = number;
    prev_name = resname;
    prev_chain = chain;
  }
  return finish(SEQPDB_OK);
}

}  // namespace trv
