// PDB coordinate reader (module read_model_module).
#include "libfiles/pdb_reader.h"

#include <algorithm>
#include <array>
#include <vector>

#include <sys/stat.h>

#include "data/residue_types.h"
#include "data/scalars.h"
#include "shell/files.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv {

namespace {

constexpr int RECORD_LEN = 80;
constexpr size_t COORDINATES_END = 54;  // the last column of z
constexpr size_t ENTRY_TEXT_LEN = 80;

// The record as its first 80 characters, blank-padded ("(a80)").
void as_record80(std::string& rec) { rec.resize(RECORD_LEN, ' '); }

bool starts(std::string_view rec, std::string_view head) { return rec.substr(0, head.size()) == head; }

// Appends columns 10..70 of a COMPND or SOURCE record to `field` (80
// characters) right behind its last non-blank character: column 10 blanked,
// colons blanked, trailing blanks of the part dropped, no more than the room
// left in the field.
void append_header_text(std::string& field, std::string rec) {
  field.resize(ENTRY_TEXT_LEN, ' ');
  rec[9] = ' ';
  std::replace(rec.begin(), rec.end(), ':', ' ');
  std::string_view part = trim(std::string_view(rec).substr(9, 61));
  const size_t at = static_cast<size_t>(len_trim(field));
  const size_t room = ENTRY_TEXT_LEN - at;
  part = part.substr(0, std::min(room, part.size()));
  field.replace(at, part.size(), part);
}

void set_entry_type_from_expdta(std::string_view rec, PdbHeaderFields& h) {
  auto has = [&](std::string_view w) { return rec.find(w) != std::string_view::npos; };
  if (has("NMR")) {
    h.entry_type = "structureN";
    h.resolution = -1.0f;
    h.rfactor = -1.0f;
  } else if (has("X-RAY")) {
    h.entry_type = "structureX";
  } else if (has("ELECTRON")) {
    h.entry_type = "structureE";
  } else if (has("FIBER")) {
    h.entry_type = "structureF";
  } else if (has("NEUTRON")) {
    h.entry_type = "structureU";
  } else {
    h.entry_type = "structureM";
    h.resolution = -1.0f;
    h.rfactor = -1.0f;
  }
}

// The numbers of the accepted atom records of the last counting pass, kept
// for the reading pass of the same file that follows it (a model is counted,
// its arrays sized, and read): every record's numbers are then converted
// once.  The memo holds only for the file as it was counted (device, inode,
// size, modification time) under the same acceptance settings; any reading
// pass ends it.
struct NumberMemo {
  bool valid = false;
  std::string name;
  struct stat id {};
  bool water = false, hetero = false, hydrogen = false;
  std::vector<std::array<float, 5>> v;  // x, y, z, occupancy, B
};
NumberMemo& number_memo() {
  static NumberMemo m;
  return m;
}
bool same_file_state(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The atom name left-adjusted in 4 characters.
std::string left_adjusted4(std::string_view name) { return fixed_len(strip(name), 4); }

// A residue that is neither an amino acid (the twenty, ASX, GLX and the
// unknown amino acid UNK) nor water: a hetero group of the residue-type
// library other than water, a block residue, or a name the library does not
// know (a ligand's).
bool hetero_group_name(std::string_view residue_name) {
  const int t = restyp_from_alt_name(strip(residue_name));
  return t == 0 || t == residue_type_library.block_type ||
         (is_nonstandard_type(t) && t != residue_type_library.water_type);
}

}  // namespace

ElementSymbol pdb_record_element(std::string_view atom_field, std::string_view residue_name,
                                 std::string_view element_field) {
  const ElementSymbol given = element_symbol(element_field);
  if (!symbol_text(given).empty()) return given;
  // Most names stand in column 14, or are no element's: the residue is
  // looked up only for a name that could be one.
  if (atom_field.size() < 2 || atom_field[0] == ' ' || !is_two_letter_element(atom_field.substr(0, 2)))
    return ElementSymbol{};
  if (upper_char(atom_field[0]) == 'H' && strip(atom_field).size() >= 4) return ElementSymbol{};
  if (!hetero_group_name(residue_name)) return ElementSymbol{};
  return element_symbol(atom_field.substr(0, 2));
}

bool is_hydrogen_atom_field(std::string_view f) {
  if (is_hydrogen_name(f)) return true;
  // Deuterium: a one-letter element D laid out in column 14.
  if (f.size() < 2) return false;
  const unsigned char c0 = static_cast<unsigned char>(f[0]);
  return (c0 == ' ' || (c0 >= '0' && c0 <= '9')) && f[1] == 'D';
}

bool accept_pdb_atom(std::string& record, std::string& resname, char altloc, std::string& atom, bool water,
                     bool hydrogen, bool hetero, std::string_view element, WaterMemo* memo) {
  using namespace std::string_view_literals;
  record.resize(6, ' ');
  resname.resize(3, ' ');
  atom.resize(4, ' ');
  // The fields as views: comparisons of known lengths, done in place.
  auto is = [](const std::string& field, std::string_view text) { return std::string_view(field) == text; };
  const bool atom_rec = is(record, "ATOM  "sv);
  const bool het_rec = is(record, "HETATM"sv);
  if ((atom_rec || het_rec) && (is(resname, "MSE"sv) || is(resname, "MET"sv))) {
    record = "ATOM  ";
    resname = "MET";
    if (is(atom, "SE  "sv) || is(atom, " SE "sv)) atom = " SD ";
  }
  if ((atom_rec || het_rec) && (is(resname, "MEX"sv) || is(resname, "ABU"sv))) {
    record = "ATOM  ";
    resname = "CYS";
  }
  if (is(resname, "GLU"sv) && is(atom, " OE "sv)) atom = " OE1";

  const int wt = residue_type_library.water_type;
  // Most atoms are no water: one look at the water type's names first.
  bool is_water;
  if (memo && memo->valid && memo->name == resname) {
    is_water = memo->water;
  } else {
    is_water = wt > 0 && len_trim(resname) > 0 && restyp_has_alt_name(wt, resname) &&
               restyp_from_alt_name(resname) == wt;
    if (memo) {
      memo->valid = true;
      memo->water = is_water;
      memo->name = resname;
    }
  }
  bool keep;
  if (is(record, "ATOM  "sv)) keep = is_water ? water : true;
  else if (is(record, "HETATM"sv)) keep = is_water ? water : hetero;
  else keep = false;
  if (!keep) return false;

  if (!hydrogen) {
    const std::string_view el = strip(element);
    bool is_h;
    if (!el.empty() && std::all_of(el.begin(), el.end(), [](char c) {
          return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        })) {
      is_h = (el.size() == 1 && (upper_char(el[0]) == 'H' || upper_char(el[0]) == 'D'));
    } else {
      is_h = is_hydrogen_atom_field(atom);
    }
    if (is_h) return false;
  }
  if (atom[1] == 'Q' || is(atom, " UNK"sv)) return false;
  if (altloc != ' ' && altloc != 'A' && altloc != '1') return false;
  return true;
}

int rdpdb(int unit, std::string_view file_name, const ModelReadOptions& o, const CoordArrays& a, int& natm, int& nres,
          std::string* header_line, SegmentOut& seg, bool counting, PdbHeaderFields* opt, bool report_capacity) {
  const bool water = o.water, hetero = o.hetero, hydrogen = o.hydrogen;
  const int maxatm = o.maxatm, maxres = o.maxres;
  const ResidueRange& range = o.range;
  int compressed = 0;
  if (openfz(unit, file_name, "OLD", "SEQUENTIAL", "FORMATTED", 3, 1, compressed) != 0) return PDB_OPEN_FAILED;

  // Capacities never exceed what the caller's spans hold.
  const int cap_atm = static_cast<int>(std::min<long>(maxatm, static_cast<long>(std::min({a.x.size(), a.y.size(), a.z.size(),
                                                                          a.biso.size(), a.atmnam.size(),
                                                                          a.iresatm.size()}))));
  const int cap_res = static_cast<int>(std::min<long>(maxres, static_cast<long>(std::min({a.resnam.size(), a.resnum.size(),
                                                                          a.chain.size(), a.iatmr1.size()}))));
  const int cap_seg = std::min<int>(seg.capacity, static_cast<int>(std::min(seg.first.size(), seg.last.size())));

  const bool from_first = has_keyword(range.id1, "FIRST");
  const bool to_last = has_keyword(range.id2, "LAST");
  const bool to_end = has_keyword(range.id2, "END");
  if (opt) {
    opt->entry_type = "structureX";
    opt->name.assign(ENTRY_TEXT_LEN, ' ');
    opt->source.assign(ENTRY_TEXT_LEN, ' ');
    opt->resolution = -1.0f;
    opt->rfactor = -1.0f;
  }
  natm = 0;
  nres = 0;
  seg.count = 1;
  if (cap_seg >= 1) seg.first[0] = 1;
  std::string prev_num = "%%%%%", prev_name = "%%%";
  char prev_chain = '%';
  bool started = false;
  bool ter_pending = false;
  bool seg_overflow = false;
  int status = PDB_OK;
  bool failed = false;

  // The counting pass starts a memo of the numbers; a reading pass takes
  // the one its counting pass left for this file, and ends it.
  NumberMemo& memo = number_memo();
  struct stat file_state {};
  const bool stated = ::stat(std::string(file_name).c_str(), &file_state) == 0;
  bool use_memo = false;
  if (counting) {
    memo.valid = false;
    memo.v.clear();
    memo.name = file_name;
    memo.id = file_state;
    memo.water = water;
    memo.hetero = hetero;
    memo.hydrogen = hydrogen;
  } else {
    use_memo = memo.valid && stated && memo.name == file_name && same_file_state(memo.id, file_state) &&
               memo.water == water && memo.hetero == hetero && memo.hydrogen == hydrogen;
    memo.valid = false;
  }
  std::vector<std::array<float, 5>> memo_v;
  if (use_memo) memo_v.swap(memo.v);
  memo.v.clear();
  size_t accepted = 0;  // atom records accepted so far
  WaterMemo water_memo;

  std::string rec, recname, resname, atomf;
  float x = 0, y = 0, z = 0, occ = 0, b = 0;
  std::string ca1;  // name of the first atom (CA-trace test)
  int line = 0;     // of the record read last
  while (true) {
    const int rc = unit_read_record(unit, rec);
    ++line;
    if (rc < 0) break;
    if (rc > 0) {
      status = PDB_READ_ERROR;
      failed = true;
      break;
    }
    const size_t given = rec.size();  // the record's own length, before the padding
    as_record80(rec);
    const std::string_view r6 = std::string_view(rec).substr(0, 6);
    if (r6 == "TER   ") {
      ter_pending = true;
      continue;
    }
    if (r6 == "HEADER") {
      if (header_line) *header_line = rec;
      continue;
    }
    if (r6 == "ENDMDL") break;
    if (opt) {
      if (r6 == "COMPND") {
        append_header_text(opt->name, rec);
        continue;
      }
      if (r6 == "SOURCE") {
        append_header_text(opt->source, rec);
        continue;
      }
      if (starts(rec, "REMARK   2 RESOLUTION.")) {
        // The number may stand anywhere after the label (current files put
        // it in columns 24-30): the first word after column 22 is read.
        float v = 0.0f;
        const std::string word = first_word(std::string_view(rec).substr(22));
        if (!word.empty() && str_r(word, v) == 0) opt->resolution = v;
        else opt->resolution = -1.0f;
        continue;
      }
      if (r6 == "EXPDTA") {
        set_entry_type_from_expdta(rec, *opt);
        continue;
      }
    }
    if (r6 != "ATOM  " && r6 != "HETATM") continue;

    recname.assign(rec, 0, 6);
    resname.assign(rec, 17, 3);
    atomf.assign(rec, 12, 4);
    const char altloc = rec[16];
    const ElementSymbol element = pdb_record_element(atomf, resname, std::string_view(rec).substr(76, 2));
    if (!accept_pdb_atom(recname, resname, altloc, atomf, water, hydrogen, hetero, symbol_text(element), &water_memo))
      continue;
    // An atom renamed on the way in (the SE of a selenomethionine read as
    // the SD of a methionine) keeps no element: its new name tells it.
    const bool renamed = std::string_view(rec).substr(12, 4) != std::string_view(atomf);
    // The fields as accepted (6, 3 and 4 characters) back into the record.
    std::copy_n(recname.data(), 6, rec.data());
    std::copy_n(resname.data(), 3, rec.data() + 17);
    std::copy_n(atomf.data(), 4, rec.data() + 12);

    ++natm;
    if (!counting && natm > cap_atm) {
      if (report_capacity) wrtmsg(223, "rdpdb", Msg().sev(0).I(1, natm).I(2, maxatm).S(1, "MAXATM"));
      status = PDB_TOO_MANY_ATOMS;
      failed = true;
      break;
    }
    // Both passes read the numbers, so that a file the reading pass would
    // refuse is refused before anything in memory changes.  A number the
    // writers could not write back (not finite, or too wide for its field)
    // is refused like an unreadable one.
    // The fields of "(6x,5x,1x,a4,1x,a3,1x,a1,a5,3x,3f8.3,2f6.2)", taken column
    // by column (the record has its 80 columns).
    const std::string_view fields(rec);
    // The atom name and residue name are the accepted fields (atomf, resname).
    const std::string_view rnum = fields.substr(22, 5);
    if (use_memo && accepted < memo_v.size()) {
      // Read and checked by the counting pass.
      const std::array<float, 5>& nv = memo_v[accepted];
      x = nv[0];
      y = nv[1];
      z = nv[2];
      occ = nv[3];
      b = nv[4];
    } else {
      // Blanks stand around a number, never inside it: digits on both sides
      // of a blank are two numbers run together, as in a record shifted by a
      // serial number too long for its columns, which a read that skipped
      // the blanks would join into one wild value.
      bool bx = false, by = false, bz = false, blank = false;
      const int st = read_unbroken_real_field(fields.substr(30, 8), 3, x, bx) |
                     read_unbroken_real_field(fields.substr(38, 8), 3, y, by) |
                     read_unbroken_real_field(fields.substr(46, 8), 3, z, bz) |
                     read_unbroken_real_field(fields.substr(54, 6), 2, occ, blank) |
                     read_unbroken_real_field(fields.substr(60, 6), 2, b, blank);
      // A record that ends before the last column of z, or holds a blank
      // coordinate field, is cut: the missing columns would read as blanks,
      // a z of "   3" as 0.003 and a blank field as 0.  Occupancy and B may
      // be missing.
      const bool cut = given < COORDINATES_END || bx || by || bz;
      if (st != 0 || cut || !fits_fixed_field(x, 8, 3) || !fits_fixed_field(y, 8, 3) ||
          !fits_fixed_field(z, 8, 3) || !fits_fixed_field(occ, 6, 2) || !fits_fixed_field(b, 6, 2)) {
        status = PDB_READ_ERROR;
        failed = true;
        break;
      }
      if (counting && stated) memo.v.push_back({x, y, z, occ, b});
    }
    ++accepted;
    if (!counting) {
      const size_t k = static_cast<size_t>(natm - 1);
      a.x[k] = x;
      a.y[k] = y;
      a.z[k] = z;
      a.biso[k] = b;
      if (is_undefined_real(x) || is_undefined_real(y) || is_undefined_real(z))
        wrtmsg(301, "rdpdb", Msg().S(1, rec));
      a.atmnam[k] = left_adjusted4(atomf);
      if (k < a.element.size()) a.element[k] = renamed ? ElementSymbol{} : element;
      if (natm == 1) ca1 = a.atmnam[k];
      if (natm == 2 && is_ca_name(ca1) && is_ca_name(a.atmnam[k])) wrtmsg(302, "rdpdb", Msg().S(1, file_name));
    }
    const char c = rec[21];

    // Start of the range.
    if (!started) {
      if (from_first) started = range.chain1 == '@' || range.chain1 == c;
      else started = match_name_and_chain(rnum, c, range.id1, range.chain1);
      if (!started) {
        --natm;
        ter_pending = false;
        continue;
      }
    }

    // A new residue; the end of the range.
    if (rnum != prev_num || resname != prev_name || c != prev_chain) {
      if (!to_end) {
        bool ends;
        if (to_last) ends = c != prev_chain && (prev_chain == range.chain2 || range.chain2 == '@') && natm > 1;
        else ends = match_name_and_chain(prev_num, prev_chain, range.id2, range.chain2);
        if (ends) {
          --natm;
          break;
        }
      }
      ++nres;
      if (!counting) {
        if (nres > cap_res) {
          if (report_capacity) wrtmsg(223, "rdpdb", Msg().sev(0).I(1, nres).I(2, maxres).S(1, "MAXRES"));
          status = PDB_TOO_MANY_RESIDUES;
          failed = true;
          break;
        }
        const size_t k = static_cast<size_t>(nres - 1);
        a.chain[k] = std::string(1, c);
        a.resnam[k] = resname;
        a.resnum[k] = rnum;
        a.iatmr1[k] = natm;
      }
      prev_num = rnum;
      prev_name = resname;
      prev_chain = c;
      if (ter_pending && nres > 1) {
        if (counting && seg.count >= cap_seg) {
          // The counting pass counts the segments beyond the capacity.
          ++seg.count;
        } else if (seg.count >= cap_seg) {
          // No segment beyond the capacity: the remaining residues join the last one.
          if (!seg_overflow) wrtmsg(223, "rdpdb", Msg().I(1, seg.count + 1).I(2, seg.capacity).S(1, "MAXSEG"));
          seg_overflow = true;
        } else {
          seg.last[static_cast<size_t>(seg.count - 1)] = nres - 1;
          ++seg.count;
          seg.first[static_cast<size_t>(seg.count - 1)] = nres;
        }
      }
    }
    if (!counting) a.iresatm[static_cast<size_t>(natm - 1)] = nres;
    ter_pending = false;
  }

  unit_close(unit);
  rmfz(file_name, compressed);
  if (counting && stated && !failed) memo.valid = true;
  if (!memo.valid) memo.v = std::vector<std::array<float, 5>>();
  if (failed) {
    if (status == PDB_READ_ERROR)
      wrtmsg(270, "rdpdb", Msg().S(1, file_name).S(2, "(line " + std::to_string(line) + ")"));
    return status;
  }
  if (seg.count <= cap_seg) seg.last[static_cast<size_t>(seg.count - 1)] = nres;
  if (natm == 0) {
    wrtmsg(303, "rdpdb", Msg().S(1, range.id1).S(2, std::string_view(&range.chain1, 1)).S(3, file_name));
    return PDB_NO_ATOMS;
  }
  return PDB_OK;
}

}  // namespace trv
