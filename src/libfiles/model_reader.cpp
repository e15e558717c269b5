// Coordinate reader dispatch, CHARMM and UHBD readers, pseudo-atom
// definitions (module read_model_module).
#include "libfiles/model_reader.h"

#include <algorithm>
#include <vector>

#include "data/model_groups.h"
#include "data/residue_types.h"
#include "shell/files.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv {

ModelFileHeader model_file_header;

namespace {

// Caps each count by the shortest of the target spans it writes into.
size_t smallest(std::initializer_list<size_t> l) { return std::min(l); }

// The last column of z in an atom record.
constexpr size_t CHARMM_COORDINATES_END = 50;
// z ends at column 50 of "(5x,i5,1x,a4,1x,a4,3f10.5,...)" (20 leading columns, then three 10-wide
// fields) and at column 45 of "(6x,i4,1x,a3,1x,a4,2x,4f8.3)" (21 leading columns, then three
// 8-wide fields).
constexpr size_t UHBD_COORDINATES_END = 45;

// Hydrogen or deuterium name, left-adjusted (CHARMM files).
bool is_hydrogen_left_name(std::string_view name) {
  // Beyond is_hydrogen_name, a name that starts with D or with a digit and D counts: "D1" and
  // "2DB" do, "ND" only if is_hydrogen_name accepts it.
  if (is_hydrogen_name(name)) return true;
  const std::string_view s = strip(name);
  if (s.empty()) return false;
  if (s[0] == 'D') return true;
  return s.size() >= 2 && s[0] >= '0' && s[0] <= '9' && s[1] == 'D';
}

// The residue identifier of a CHARMM record as a residue number: right-adjusted
// into 5 characters, moved one column left when it ends with a digit.  A
// number past 9,999 fills the four columns in the hybrid-36 form ("A04I" is
// 10,162), as the writer gives it and as the number columns of a PDB record
// hold it: those are its columns, the insertion code blank.
std::string charmm_resnum(std::string_view resid) {
  std::string s(strip(resid));
  const bool letter = s.size() == 4 && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
  // A four-character identifier that starts with a letter and reads as hybrid-36 fills the four
  // number columns as it stands, with a blank insertion code.
  if (int64_t v = 0; letter && read_hybrid36_field(s, v) == 0) return s + " ";
  if (s.size() > 5) s.resize(5);
  std::string r(5 - s.size(), ' ');
  r += s;
  // "12" becomes "   12" and, ending with a digit, "  12 " (number in four columns, blank
  // insertion code); "12A" stays "  12A", the A being the insertion code.
  if (r[4] >= '0' && r[4] <= '9') r = r.substr(1) + " ";
  return r;
}

// Only the counts are reset; the arrays keep whatever was written to them.
int empty_structure(StructureRef& t, ModelSegments& seg) {
  t.natm = 0;
  t.nres = 0;
  seg.nsegm = 0;
  return 0;
}

}  // namespace

int rdatm(int unit, std::string_view file_name, StructureRef& t, ModelSegments& S, const ModelReadOptions& o,
          bool counting, std::string* header_line, PdbHeaderFields* opt) {
  const std::string_view format = o.format;
  const bool water = o.water, hydrogen = o.hydrogen;
  const int maxatm = o.maxatm, maxres = o.maxres, maxseg = o.maxseg;
  // Only the reading pass reserves segment storage; the counting pass uses whatever capacity is
  // already there.
  if (!counting) S.reserve_segments(maxseg);
  const int nseg_cap = S.capacity();
  // The segment arrays are 1-based, so the views start at element 1 and seg.first[0] stands for
  // segment 1; the capacity is further capped by maxseg.
  SegmentOut seg{std::span<int>(S.first_residue.data() + 1, static_cast<size_t>(nseg_cap)),
                 std::span<int>(S.last_residue.data() + 1, static_cast<size_t>(nseg_cap)), std::min(maxseg, nseg_cap),
                 S.nsegm};
  // The keywords are tested in order, so PDB wins over CHARMM and CHARMM over UHBD when several
  // appear.
  const bool pdb = has_keyword(format, "PDB");
  const bool charmm = !pdb && has_keyword(format, "CHARMM");
  const bool uhbd = !pdb && !charmm && has_keyword(format, "UHBD");
  if (!pdb && !charmm && !uhbd) {
    wrtmsg(547, "rdatm", Msg().I(1, 3).S(1, "MODEL_FORMAT").S(2, trim(format)).S(3, file_name));
    return PDB_UNKNOWN_FORMAT;
  }

  // Scratch residue names the PDB and UHBD readers read into (the reading
  // pass only; they become the model's 4-character names below).  Atom names
  // are read straight into the structure: both readers write them as the
  // structure keeps them, 4 characters, left-adjusted.
  static_assert(ATOM_NAME_LEN == 4, "the PDB and UHBD readers write 4-character atom names");
  std::vector<std::string> names3;
  CoordArrays sa{t.x, t.y, t.z, t.biso, t.atmnam, t.iresatm, t.resnam, t.resnum, t.chain, t.iatmr1, t.element};
  // A negative maxres counts as 0, and resnam and irestyp must both be able to hold every residue.
  const int cap_res = static_cast<int>(std::min<size_t>(static_cast<size_t>(std::max(maxres, 0)),
                                                        smallest({t.resnam.size(), t.irestyp.size()})));
  // In the reading pass the PDB and UHBD readers write 3-character names into the scratch list
  // instead of t.resnam; the CHARMM reader writes its 4-character names straight into the
  // structure.
  if (!counting && (pdb || uhbd)) {
    names3.assign(static_cast<size_t>(cap_res), std::string(3, ' '));
    sa.resnam = std::span<std::string>(names3);
  }

  int natm = t.natm, nres = t.nres;
  int status = 0;
  if (pdb) {
    status = rdpdb(unit, file_name, o, sa, natm, nres, header_line, seg, counting, opt);
  } else if (charmm) {
    status = rdchrm(unit, file_name, sa, t.charge, maxatm, maxres, natm, nres, seg, water, hydrogen, counting);
  } else {
    status = rduhbd(unit, file_name, sa, maxatm, maxres, natm, nres, counting);
  }
  // An open failure returns before empty_structure, so the structure keeps its earlier counts.
  if (status == PDB_OPEN_FAILED) return status;  // nothing read, nothing changed
  // This check applies only to CHARMM and UHBD files.
  if (status == PDB_OK && natm == 0 && !pdb) {
    // (The PDB reader reports this itself.)
    wrtmsg(303, "rdatm", Msg().S(1, "FIRST").S(2, "@").S(3, file_name));
    status = PDB_NO_ATOMS;
  }
  if (status != PDB_OK) {
    // Nothing partly read stays behind.
    empty_structure(t, S);
    return status;
  }
  t.natm = natm;
  t.nres = nres;
  // The UHBD reader sets no segments, so every residue goes into one segment, and a file without
  // residues gets none.
  if (uhbd) {
    seg.count = nres > 0 ? 1 : 0;
    if (nres > 0) {
      seg.first[0] = 1;
      seg.last[0] = nres;
    }
  }
  S.nsegm = seg.count;
  // The counting pass ends here, with counts and segments set and no array of the structure
  // written.
  if (counting) return status;

  const size_t na = static_cast<size_t>(natm), nr = static_cast<size_t>(nres);
  if (charmm || uhbd) {
    for (size_t i = 0; i < nr; ++i) t.chain[i] = " ";
    for (size_t i = 0; i < na; ++i) t.biso[i] = 0.0f;
    // Their records have no element: every atom's comes from its name.
    for (size_t i = 0; i < std::min(na, t.element.size()); ++i) t.element[i] = ElementSymbol{};
  }
  // PDB and UHBD files give no charges, so each atom's is cleared to 0.
  if (!charmm)
    for (size_t i = 0; i < std::min(na, t.charge.size()); ++i) t.charge[i] = 0.0f;
  // The 3-character scratch names become the 4-character names in t.resnam.
  if (pdb || uhbd) alt_names_to_names4(names3, t.resnam, nres);

  // A residue whose name has no type keeps type 0; it is reported but not removed.
  for (size_t i = 0; i < nr; ++i) {
    const int ty = restyp_from_name4(t.resnam[i]);
    t.irestyp[i] = ty;
    if (ty == 0) wrtmsg(260, "rdatm", Msg().I(1, static_cast<int>(i + 1)).S(1, t.resnam[i]));
  }
  for (int s = 1; s <= S.nsegm; ++s) {
    const int last = S.last_residue[static_cast<size_t>(s)];
    // iatmr1[r] holds the first atom of residue r + 1, so iatmr1[last] - 1 is the last atom of
    // residue last: if residue 4 starts at atom 31, a segment ending at residue 3 ends at atom 30.
    // The last residue, or a bad index, takes natm.
    S.last_atom[static_cast<size_t>(s)] = (last >= nres || last < 1) ? natm : t.iatmr1[static_cast<size_t>(last)] - 1;
  }
  wrtmsg(297, "rdatm", Msg().I(1, S.nsegm).I(2, nres).I(3, natm));
  for (int s = 1; s <= S.nsegm; ++s) {
    const int r1 = S.first_residue[static_cast<size_t>(s)], r2 = S.last_residue[static_cast<size_t>(s)];
    if (r1 <= 0 || r2 <= 0) continue;
    // Segment sizes are differences of last atoms, so segment 1 counts from atom 1.
    const int n = s == 1 ? S.last_atom[1] : S.last_atom[static_cast<size_t>(s)] - S.last_atom[static_cast<size_t>(s - 1)];
    const std::string id1 = fixed_len(t.resnum[static_cast<size_t>(r1 - 1)], 5) + fixed_len(t.chain[static_cast<size_t>(r1 - 1)], 1);
    const std::string id2 = fixed_len(t.resnum[static_cast<size_t>(r2 - 1)], 5) + fixed_len(t.chain[static_cast<size_t>(r2 - 1)], 1);
    wrtmsg(298, "rdatm", Msg().I(1, s).I(2, n).S(1, id1).S(2, id2));
  }
  return status;
}

int rdchrm(int unit, std::string_view file_name, const CoordArrays& a, std::span<float> charge, int maxatm,
           int maxres, int& natm, int& nres, SegmentOut& seg, bool water, bool hydrogen, bool counting) {
  int compressed = 0;
  // openfz sets the compressed flag that is handed to rmfz once the file is closed.
  if (openfz(unit, file_name, "OLD", "SEQUENTIAL", "FORMATTED", 3, 1, compressed) != 0) return PDB_OPEN_FAILED;
  const int cap_atm = static_cast<int>(std::min<long>(maxatm, static_cast<long>(smallest({a.x.size(), a.y.size(), a.z.size(),
                                                                         a.atmnam.size(), a.iresatm.size()}))));
  const int cap_res = static_cast<int>(std::min<long>(maxres, static_cast<long>(smallest({a.resnam.size(), a.resnum.size(),
                                                                         a.iatmr1.size()}))));
  const int cap_seg = std::min<int>(seg.capacity, static_cast<int>(std::min(seg.first.size(), seg.last.size())));
  natm = 0;
  nres = 0;
  // The reader starts with one segment from residue 1; at the end it is closed at nres, or dropped
  // when no residue was read.
  seg.count = 1;
  if (cap_seg >= 1) seg.first[0] = 1;
  // Without a water type in the library the name is empty and no residue is taken for water.
  const std::string water_name = residue_type_library.water_type > 0
                                     ? restyp_name4(residue_type_library.water_type)
                                     : std::string();
  int status = PDB_OK;
  std::string rec;
  bool have_count = false;
  int count = 0;
  int line = 0, first_line = 0;  // the record refused; the count's record
  // Title records starting with "*" are skipped; the first other record must be a non-negative
  // atom count, and line then points at it for the error message.
  while (true) {
    const int rc = unit_read_record(unit, rec);
    ++line;
    if (rc != 0) break;
    if (!rec.empty() && rec[0] == '*') continue;
    have_count = free_read_internal(rec, {It(count)}) == 0 && count >= 0;
    break;
  }
  first_line = line;
  if (!have_count) status = PDB_READ_ERROR;
  // Too large a count is only reported here; the atom cap stops the reading pass later.
  if (have_count && !counting && count > maxatm)
    wrtmsg(223, "rdchrm", Msg().I(1, count).I(2, maxatm).S(1, "MAXATM"));

  int prev_seq = 0;
  bool first = true;
  std::string prev_segid, resname, atname, segid, resid;
  int seq = 0;
  float x = 0, y = 0, z = 0, w = 0;
  bool seg_overflow = false;
  // Exactly count records are read; anything after them is ignored.
  for (int k = 0; status == PDB_OK && k < count; ++k) {
    if (unit_read_record(unit, rec) != 0) {
      status = PDB_READ_ERROR;
      line = first_line + k + 1;
      break;
    }
    // Both passes read the numbers (see rdpdb); a number the writer could not
    // write back is refused, and so is a record that ends before the last
    // column of z (the missing columns would read as blanks: "   3" as
    // 0.00003, nothing as 0).
    const int st = fmt_read_internal(rec, "(5x,i5,1x,a4,1x,a4,3f10.5,1x,a4,1x,a4,f10.5)",
                                     {It(seq), It(resname, 4), It(atname, 4), It(x), It(y), It(z), It(segid, 4),
                                      It(resid, 4), It(w)});
    if (st != 0 || rec.size() < CHARMM_COORDINATES_END || !fits_fixed_field(x, 10, 5) || !fits_fixed_field(y, 10, 5) ||
        !fits_fixed_field(z, 10, 5) || !fits_fixed_field(w, 10, 5)) {
      status = PDB_READ_ERROR;
      line = first_line + k + 1;
      break;
    }
    ++natm;
    // A left-out atom is counted and uncounted again, so it neither starts a residue nor moves a
    // segment.
    if ((!hydrogen && is_hydrogen_left_name(atname)) ||
        (!water && !water_name.empty() && equal_trimmed(resname, water_name))) {
      --natm;
      continue;
    }
    // A residue starts only when the sequence number changes; a new segment identifier is noticed
    // only at such a change.
    const bool new_res = first || seq != prev_seq;
    if (new_res) {
      // The old segment is closed at the current residue and the new one opens at the next, e.g.
      // last 12, first 13.
      if (!first && segid != prev_segid) {
        if (seg.count >= cap_seg) {
          // Past the capacity the overflow is reported once, and the rest of the residues stay in
          // the last segment.
          if (!seg_overflow) wrtmsg(223, "rdchrm", Msg().I(1, seg.count + 1).I(2, seg.capacity).S(1, "MAXSEG"));
          seg_overflow = true;
        } else {
          seg.last[static_cast<size_t>(seg.count - 1)] = nres;
          ++seg.count;
          seg.first[static_cast<size_t>(seg.count - 1)] = nres + 1;
        }
      }
      ++nres;
      if (!counting) {
        // Only the reading pass enforces the residue cap, so the counting pass can count past it
        // for the caller's sizing.
        if (nres > cap_res) {
          wrtmsg(223, "rdchrm", Msg().I(1, nres).I(2, maxres).S(1, "MAXRES"));
          status = PDB_TOO_MANY_RESIDUES;
          break;
        }
        const size_t r = static_cast<size_t>(nres - 1);
        a.resnum[r] = charmm_resnum(resid);
        a.resnam[r] = fixed_len(resname, 4);
        // natm already counts this atom, so the residue's first atom is stored 1-based.
        a.iatmr1[r] = natm;
      }
      prev_seq = seq;
      prev_segid = segid;
      first = false;
    }
    if (!counting) {
      if (natm > cap_atm) {
        wrtmsg(223, "rdchrm", Msg().I(1, natm).I(2, maxatm).S(1, "MAXATM"));
        status = PDB_TOO_MANY_ATOMS;
        break;
      }
      const size_t i = static_cast<size_t>(natm - 1);
      a.atmnam[i] = fixed_len(strip(atname), 4);
      a.x[i] = x;
      a.y[i] = y;
      a.z[i] = z;
      // Charges are stored only where the charge span reaches.
      if (i < charge.size()) charge[i] = w;
      a.iresatm[i] = nres;  // residues as counted, not the file's numbers
    }
  }
  // Every path after a successful open gets here, so the file is always closed.
  unit_close(unit);
  rmfz(file_name, compressed);
  if (status == PDB_READ_ERROR)
    wrtmsg(270, "rdchrm", Msg().S(1, file_name).S(2, "(line " + std::to_string(line) + ")"));
  if (status != PDB_OK) return status;
  // No residue means no segment; otherwise the open last segment ends at the last residue.
  if (nres == 0) seg.count = 0;
  else if (cap_seg >= 1) seg.last[static_cast<size_t>(seg.count - 1)] = nres;
  return status;
}

int rduhbd(int unit, std::string_view file_name, const CoordArrays& a, int maxatm, int maxres, int& natm,
           int& nres, bool counting) {
  int compressed = 0;
  if (openfz(unit, file_name, "OLD", "SEQUENTIAL", "FORMATTED", 3, 1, compressed) != 0) return PDB_OPEN_FAILED;
  const int cap_atm = static_cast<int>(std::min<long>(maxatm, static_cast<long>(smallest({a.x.size(), a.y.size(), a.z.size(),
                                                                         a.atmnam.size(), a.iresatm.size()}))));
  const int cap_res = static_cast<int>(std::min<long>(maxres, static_cast<long>(smallest({a.resnam.size(), a.resnum.size(),
                                                                         a.iatmr1.size()}))));
  natm = 0;
  nres = 0;
  int status = PDB_OK;
  std::string rec, resname, atname;
  int seq = 0, prev_seq = 0;
  bool first = true;
  float x = 0, y = 0, z = 0, q = 0;
  int line = 0;
  while (true) {
    const int rc = unit_read_record(unit, rec);
    ++line;
    // A negative code is the file's end and ends the reading; a positive one is a read error.
    if (rc < 0) break;
    if (rc > 0) {
      status = PDB_READ_ERROR;
      break;
    }
    // Cutting to 60 columns drops anything past the four number fields, which end at column 53.
    if (rec.size() > 60) rec.resize(60);
    // Only ATOM records are read; a record shorter than 6 characters never matches.
    if (rec.substr(0, std::min<size_t>(6, rec.size())) != "ATOM  ") continue;
    // The atom is counted before its record is read, so the cap is checked first.
    ++natm;
    if (!counting && natm > cap_atm) {
      wrtmsg(223, "rduhbd", Msg().I(1, natm).I(2, maxatm).S(1, "MAXATM"));
      status = PDB_TOO_MANY_ATOMS;
      break;
    }
    // Both passes read the numbers (see rdpdb); a record that ends before the
    // last column of z is cut (see rdchrm).
    const int st = fmt_read_internal(rec, "(6x,i4,1x,a3,1x,a4,2x,4f8.3)",
                                     {It(seq), It(resname, 3), It(atname, 4), It(x), It(y), It(z), It(q)});
    if (st != 0 || rec.size() < UHBD_COORDINATES_END || !fits_fixed_field(x, 8, 3) || !fits_fixed_field(y, 8, 3) ||
        !fits_fixed_field(z, 8, 3) || !fits_fixed_field(q, 8, 3)) {
      status = PDB_READ_ERROR;
      break;
    }
    if (first || seq != prev_seq) {
      ++nres;
      if (!counting) {
        if (nres > cap_res) {
          wrtmsg(223, "rduhbd", Msg().I(1, nres).I(2, maxres).S(1, "MAXRES"));
          status = PDB_TOO_MANY_RESIDUES;
          break;
        }
        const size_t r = static_cast<size_t>(nres - 1);
        // The residue number is the residue's place in the file, written as 4 hybrid-36 characters
        // with a blank insertion code; the file's own number only decides where residues change.
        a.resnum[r] = hybrid36_text(nres, 4) + " ";
        // The 3-character name goes into the scratch list that rdatm converts later.
        a.resnam[r] = resname;
        a.iatmr1[r] = natm;
      }
      prev_seq = seq;
      first = false;
    }
    if (!counting) {
      const size_t i = static_cast<size_t>(natm - 1);
      a.atmnam[i] = fixed_len(strip(atname), 4);
      a.x[i] = x;
      a.y[i] = y;
      a.z[i] = z;
      a.iresatm[i] = nres;  // residues as counted, not the file's numbers
    }
  }
  unit_close(unit);
  rmfz(file_name, compressed);
  if (status == PDB_READ_ERROR)
    wrtmsg(270, "rduhbd", Msg().S(1, file_name).S(2, "(line " + std::to_string(line) + ")"));
  return status;
}

void rdpseudo(int unit, std::string_view file_name, int natm, int& ntotal, PseudoAtomDefinitions& d,
              std::span<int> atom_int, std::span<const std::string> kind_names, std::span<std::string> atom_names) {
  int& npseudo = d.npseudo;
  int& ndefining = d.ndefining;
  const int maxpsd = d.maxpsd, mpsdatm = d.mpsdatm;
  const std::span<int> kind = d.kind, ndef = d.ndef, defining = d.defining, start = d.start;
  // Counts are reset and ntotal set before the open, so a file that cannot be opened adds no
  // pseudo atoms.
  npseudo = 0;
  ndefining = 0;
  ntotal = natm;
  int compressed = 0;
  if (openfz(unit, file_name, "OLD", "SEQUENTIAL", "FORMATTED", 3, 1, compressed) != 0) return;
  const int cap_psd = std::min<int>(maxpsd, static_cast<int>(smallest({kind.size(), ndef.size(), start.size()})));
  const int cap_def = std::min<int>(mpsdatm, static_cast<int>(defining.size()));
  std::string rec;
  std::vector<int> idx;
  while (unit_read_record(unit, rec) == 0) {
    if (rec.size() > 16384) rec.resize(16384);
    ++npseudo;
    // npseudo rises before the check; on overflow it drops back to the cap and reading stops.
    if (npseudo > cap_psd) {
      wrtmsg(223, "rdpseudo", Msg().I(1, npseudo).I(2, maxpsd).S(1, "MAXPSD"));
      npseudo = cap_psd;
      break;
    }
    int k = 0, n = 0;
    // The kind is in columns 6-8 and the count in columns 10-12; a bad record ends reading and is
    // not kept.
    if (fmt_read_internal(rec, "(5x,i3,1x,i3)", {It(k), It(n)}) != 0 || n < 0) {
      wrtmsg(270, "rdpseudo", Msg().S(1, file_name));
      --npseudo;
      break;
    }
    // The definitions must all fit in `defining`; a record that does not fit is dropped and ends
    // reading.
    if (ndefining + n > cap_def) {
      wrtmsg(223, "rdpseudo", Msg().I(1, ndefining + n).I(2, mpsdatm).S(1, "MPSDATM"));
      --npseudo;
      break;
    }
    idx.assign(static_cast<size_t>(n), 0);
    // Atom j sits in columns 14 + 5(j - 1) to 17 + 5(j - 1); only a positive status refuses the
    // record.
    if (n > 0 && fmt_read_internal(rec, "(13x,9999(i4,1x))", {It(std::span<int>(idx))}) > 0) {
      wrtmsg(270, "rdpseudo", Msg().S(1, file_name));
      --npseudo;
      break;
    }
    const size_t p = static_cast<size_t>(npseudo - 1);
    kind[p] = k;
    ndef[p] = n;
    // start is 1-based: the first definition starts at 1, the next at 1 + n.
    start[p] = ndefining + 1;
    for (int j = 0; j < n; ++j) {
      const int ia = idx[static_cast<size_t>(j)];
      // An atom number out of range is reported but still stored.
      if (ia < 1 || ia > natm) wrtmsg(299, "rdpseudo", Msg().I(1, ia).I(2, natm));
      defining[static_cast<size_t>(ndefining + j)] = ia;
    }
    ndefining += n;
  }
  unit_close(unit);
  rmfz(file_name, compressed);
  ntotal = natm + npseudo;
  for (int i = 1; i <= npseudo; ++i) {
    const size_t slot = static_cast<size_t>(natm + i - 1);
    const size_t p = static_cast<size_t>(i - 1);
    // Pseudo atom i goes to 0-based slot natm + i - 1; with no defining atoms it gets 0.
    if (slot < atom_int.size()) atom_int[slot] = ndef[p] > 0 ? defining[static_cast<size_t>(start[p] - 1)] : 0;
    const int k = kind[p];
    // Kinds are 1-based into kind_names; a kind outside it gets a blank name.
    if (slot < atom_names.size())
      atom_names[slot] = (k >= 1 && static_cast<size_t>(k) <= kind_names.size())
                             ? fixed_len(kind_names[static_cast<size_t>(k - 1)], 4)
                             : std::string(4, ' ');
  }
  wrtmsg(300, "rdpseudo", Msg().I(1, npseudo));
}

}  // namespace trv
