// Model writer dispatch; mmCIF, GRASP, CHARMM and UHBD writers
// (module write_model_module).
#include "libfiles/model_writers.h"

#include <algorithm>
#include <vector>

#include "data/residue_types.h"
#include "shell/files.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/run.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv {

namespace {

// Converts a 1-based atom or residue number to a 0-based index, so idx(1) is 0; an argument below
// 1 wraps to a huge size_t, so callers check the range first.
size_t idx(int i) { return static_cast<size_t>(i - 1); }

// Pairs a format keyword with the extension that second_format_name gives that format's file when
// it is not the first one written.
struct FormatWord {
  std::string_view word;
  std::string_view extension;
};
// The order here is the write order, and it decides which format keeps file_name unchanged: for
// the word "GRASP PDB", PDB goes to file_name and GRASP to a derived name.
constexpr FormatWord FORMATS[] = {
    {"PDB", ".pdb"}, {"MMCIF", ".cif"}, {"GRASP", ".grasp"}, {"CHARMM", ".crd"}, {"UHBD", ".uhbd"}};
// These are the endings that second_format_name replaces; ".ent" and ".mmcif" are recognised here
// although no format in FORMATS produces them.
constexpr std::string_view KNOWN_EXTENSIONS[] = {".pdb", ".ent", ".cif", ".mmcif", ".grasp", ".crd", ".uhbd"};

// Compares the suffix case-insensitively through upper_char, so "X.PDB" ends with ".pdb"; an empty
// e always matches.
bool ends_with_nocase(std::string_view s, std::string_view e) {
  if (s.size() < e.size()) return false;
  for (size_t i = 0; i < e.size(); ++i)
    if (upper_char(s[s.size() - e.size() + i]) != upper_char(e[i])) return false;
  return true;
}

// A real with d decimals through the record formatter, without blanks and
// with a zero before a leading point.
std::string cif_real(float v, int d) {
  // Any d other than 3 gives two decimals. strip removes the blanks that pad the 20-column field;
  // a result such as ".500" becomes "0.500", and "-.500" becomes "-0.500".
  std::string s(strip(fmt_string(d == 3 ? "(f20.3)" : "(f20.2)", {It(v)})));
  if (!s.empty() && s[0] == '.') s.insert(0, "0");
  else if (s.size() > 1 && s[0] == '-' && s[1] == '.') s.insert(1, "0");
  return s;
}

// Segment number of every atom as the PDB writer counts them (a segment ends
// after its last atom when that atom is an ATOM record and not the last atom).
std::vector<int> entity_numbers(const StructureView& s, const std::vector<bool>& het) {
  // A negative natm gives an empty vector; every atom starts in entity 1.
  std::vector<int> e(static_cast<size_t>(std::max(s.natm, 0)), 1);
  int segno = 1;
  for (int ia = 1; ia <= s.natm; ++ia) {
    e[idx(ia)] = segno;
    // The number is raised after the atom is stored, so a segment's last atom keeps the old
    // number. With seg_last_atoms {10} and 20 atoms, atoms 1-10 get 1 and 11-20 get 2; if atom 10
    // is a hetero atom, all 20 stay 1.
    if (int_in_list(ia, s.seg_last_atoms, s.nseg) && ia < s.natm && !het[idx(ia)]) ++segno;
  }
  return e;
}

}  // namespace

// The sum is kept in a double, and n is clamped to the span's size so a short charge array is
// never read past its end; n of 0 or less returns 0.
float total_charge(std::span<const float> charge, int n) {
  double sum = 0.0;
  const int m = std::min<int>(n, static_cast<int>(charge.size()));
  for (int i = 0; i < m; ++i) sum += charge[static_cast<size_t>(i)];
  return static_cast<float>(sum);
}

std::string cif_value(std::string_view v) {
  const std::string_view t = strip(v);
  // A blank or empty value becomes ".", the CIF null.
  if (t.empty()) return ".";
  bool blank = false, sq = false, dq = false;
  for (char c : t) {
    if (is_blank_char(c)) blank = true;
    if (c == '\'') sq = true;
    if (c == '"') dq = true;
  }
  // Lower-cases only the value's characters, so each prefix passed in must be written in lower
  // case.
  auto starts_nocase = [&](std::string_view p) {
    if (t.size() < p.size()) return false;
    for (size_t i = 0; i < p.size(); ++i)
      if (lower_char(t[i]) != p[i]) return false;
    return true;
  };
  const char c0 = t[0];
  // A value that starts with one of these characters or reserved words, or that is "." or "?" on
  // its own, would be read as a token or a null, so it must be quoted.
  const bool special = c0 == '_' || c0 == '#' || c0 == '$' || c0 == '\'' || c0 == '"' || c0 == ';' ||
                       c0 == '[' || c0 == ']' || t == "." || t == "?" || starts_nocase("data_") ||
                       starts_nocase("loop_") || starts_nocase("save_") || starts_nocase("global_") ||
                       starts_nocase("stop_");
  // Anything else is written bare: "O5'" has no blank and a plain first character, so it stays
  // unquoted.
  if (!blank && !special) return std::string(t);
  // Single quotes are preferred: "A B" becomes 'A B', while "it's x" falls through to double
  // quotes.
  if (!sq) return "'" + std::string(t) + "'";
  if (!dq) return "\"" + std::string(t) + "\"";
  // Both quote characters: a quote followed by a non-blank does not close a
  // value, so quotes that are not followed by a blank are safe.
  return "'" + std::string(t) + "'";
}

std::string second_format_name(std::string_view file_name, std::string_view extension,
                               std::span<const std::string> taken) {
  std::string base(strip(file_name));
  std::string name = base;
  bool replaced = false;
  for (std::string_view e : KNOWN_EXTENSIONS) {
    // The length check and the '/' test stop a name that is only an extension, such as "dir/.pdb",
    // from being cut to the directory; "model.PDB" with ".cif" becomes "model.cif".
    if (ends_with_nocase(base, e) && base.size() > e.size() && base[base.size() - e.size() - 1] != '/') {
      name = base.substr(0, base.size() - e.size()) + std::string(extension);
      replaced = true;
      // Only the first matching extension, in list order, is replaced.
      break;
    }
  }
  if (!replaced) name = base + std::string(extension);
  // If the derived name is already taken, the extension is appended instead. For "x.cif" with "PDB
  // MMCIF", PDB takes "x.cif", MMCIF would derive "x.cif" again, and so gets "x.cif.cif".
  if (std::find(taken.begin(), taken.end(), name) != taken.end()) name = base + std::string(extension);
  return name;
}

int write_model(int unit, std::string_view file_name, const StructureView& s, std::string_view format,
                std::string_view header_text, std::span<const int> list, bool noter) {
  // The PDB-style names every format but CHARMM's writes, made once: the
  // 3-character residue names, and the atom names as 4-character fields
  // where the structure does not hold them so already (a model read or built
  // by the program does: then they are written as they stand).
  const int na = std::max(s.natm, 0), nr = std::max(s.nres, 0);
  // True only when atmnam holds at least natm entries and each is exactly four characters.
  const bool names4 = s.atmnam.size() >= static_cast<size_t>(na) &&
                      std::all_of(s.atmnam.begin(), s.atmnam.begin() + na, [](const std::string& a) { return a.size() == 4; });
  std::vector<std::string> atn;
  std::vector<std::string> res3(static_cast<size_t>(nr), std::string(3, ' '));
  // s3 is what every writer except CHARMM receives; wrchrm gets the original s with its
  // 4-character residue names.
  StructureView s3 = s;
  if (names4) {
    // With 4-character atom names, only the residue names are converted.
    names4_to_names3(s.resnam, res3, nr);
  } else {
    atn.assign(static_cast<size_t>(na), std::string(4, ' '));
    // Otherwise the conversion fills both the 3-character residue names and the 4-character atom
    // names.
    residue_names_to_pdb(s.resnam, s.atmnam, na, nr, res3, atn);
    s3.atmnam = atn;
  }
  s3.resnam = res3;
  std::vector<std::string> written;
  for (const FormatWord& f : FORMATS) {
    if (!has_keyword(format, f.word)) continue;
    const std::string name =
        written.empty() ? std::string(trim(file_name)) : second_format_name(file_name, f.extension, written);
    if (f.word == "PDB") wrpdb2(unit, name, s3, header_text, list, noter);
    else if (f.word == "MMCIF") wrmmcif(unit, name, s3, list);
    else if (f.word == "GRASP") wrgrasp(unit, name, s3);
    else if (f.word == "CHARMM") wrchrm(unit, name, s);
    else wruhbd(unit, name, s3);
    // The returned count is the size of this list, so a word that names no format returns 0.
    written.push_back(name);
  }
  return static_cast<int>(written.size());
}

void wrmmcif(int unit, std::string_view file_name, const StructureView& s, std::span<const int> list) {
  NumberFields f;
  f.xyz_width = 0;  // free form: finite numbers
  f.b_width = 0;
  f.serial_width = 0;
  // Numbers are checked before the file is opened. If either step fails, nothing more is written
  // and message 568 is not issued.
  if (!numbers_fit(file_name, s, list, f) || !open_model_file(unit, file_name)) return;
  // Block name: the file's base name without its extension, blanks made "_".
  std::string block = file_basename(trim(file_name));
  // The name is cut at its first dot, so "a.b.cif" gives block "a"; a name starting with a dot
  // (dot == 0) is kept whole.
  const size_t dot = block.find('.');
  if (dot != std::string::npos && dot > 0) block.resize(dot);
  for (char& c : block)
    if (is_blank_char(c) || c == '#' || c == '\'' || c == '"') c = '_';
  // The fallback keeps the "data_" line from having an empty block name.
  if (block.empty()) block = "model";
  unit_write_record(unit, "data_" + block);
  unit_write_record(unit, "#");
  const std::string stamp = dattim();
  unit_write_record(unit, "_exptl.method 'model, TREVANIX Version  " + std::string(RELEASE_TAG) + " " +
                              std::string(trim(stamp)) + "'");
  unit_write_record(unit, "#");
  unit_write_record(unit, "loop_");
  static constexpr std::string_view items[] = {
      "group_PDB", "id",          "type_symbol", "label_atom_id",       "label_alt_id", "label_comp_id",
      "label_asym_id", "label_entity_id", "label_seq_id", "pdbx_PDB_ins_code", "Cartn_x", "Cartn_y",
      "Cartn_z",   "occupancy",   "B_iso_or_equiv", "auth_seq_id", "auth_comp_id", "auth_asym_id",
      "auth_atom_id", "pdbx_PDB_model_num"};
  // These 20 item names must stay in the same order as the fields built into each line below.
  for (std::string_view it : items) unit_write_record(unit, "_atom_site." + std::string(it));

  const int na = std::max(s.natm, 0);
  std::vector<bool> het(static_cast<size_t>(na), false);
  for (int ia = 1; ia <= na; ++ia) {
    const int ir = s.iresatm[idx(ia)];
    // An atom whose residue index is out of range counts as non-hetero.
    het[idx(ia)] = ir >= 1 && ir <= s.nres && is_nonstandard_residue_name(fixed_len(s.resnam[idx(ir)], 3));
  }
  const std::vector<int> entity = entity_numbers(s, het);
  // Sequence number of each residue within its entity (polymer residues only).
  std::vector<int> seq_id(static_cast<size_t>(std::max(s.nres, 0)), 0);
  {
    int last_res = 0, last_entity = 0, n = 0;
    for (int ia = 1; ia <= na; ++ia) {
      const int ir = s.iresatm[idx(ia)];
      // Only atoms of the same residue as the atom before are skipped; a residue that reappears
      // later is kept from being renumbered by the seq_id == 0 test.
      if (ir < 1 || ir > s.nres || ir == last_res) continue;
      if (entity[idx(ia)] != last_entity) n = 0;
      last_entity = entity[idx(ia)];
      last_res = ir;
      // Numbering restarts in each entity, and hetero residues stay 0: residues A and B in entity
      // 1 and C in entity 2 get 1, 2 and 1.
      if (!het[idx(ia)] && seq_id[idx(ir)] == 0) seq_id[idx(ir)] = ++n;
    }
  }
  std::string line;
  // Only atoms in list are written, and any number out of range is skipped; the id written is the
  // atom number ia, not its position in list.
  for (const int ia : list) {
    if (ia < 1 || ia > na) continue;
    const AtomResidueFields r = atom_residue_fields(s, ia);
    const std::string atom = cif_value(s.atmnam[idx(ia)]);
    const std::string comp = cif_value(r.name);
    const std::string chain = cif_value(r.chain);
    // The author's residue number is an integer: a hybrid-36 number of the
    // PDB columns (past 9,999) is written as its value.
    std::string num(strip(std::string_view(r.number).substr(0, 4)));
    // When the hybrid-36 read succeeds, its value replaces the text; otherwise the stripped
    // columns are written as they stand.
    if (int64_t v = 0; read_hybrid36_field(std::string_view(r.number).substr(0, 4), v) == 0) num = std::to_string(v);
    // Column 5 of the residue number is the insertion code.
    const char icode = r.number[4];
    const std::string elem = structure_atom_element(s, ia, r.name);
    // B is capped at 999.99.
    const float b = std::min(s.biso[idx(ia)], 999.99f);
    line.clear();
    line += het[idx(ia)] ? "HETATM" : "ATOM  ";
    line += ' ';
    line += std::to_string(ia);
    line += ' ';
    line += cif_value(elem);
    line += ' ';
    line += atom;
    line += " . ";
    line += comp;
    line += ' ';
    line += chain;
    line += ' ';
    line += std::to_string(entity[idx(ia)]);
    line += ' ';
    // label_seq_id is "." for hetero residues and for residues that are not known.
    line += (r.known && seq_id[idx(r.index)] > 0) ? std::to_string(seq_id[idx(r.index)]) : std::string(".");
    line += ' ';
    // A blank insertion code is written as "?".
    line += icode == ' ' ? std::string("?") : cif_value(std::string_view(&icode, 1));
    line += ' ';
    line += cif_real(s.x[idx(ia)], 3);
    line += ' ';
    line += cif_real(s.y[idx(ia)], 3);
    line += ' ';
    line += cif_real(s.z[idx(ia)], 3);
    // Occupancy is always 1.00; label_alt_id is always "." and the model number always 1.
    line += " 1.00 ";
    line += cif_real(b, 2);
    line += ' ';
    line += num.empty() ? std::string("?") : cif_value(num);
    line += ' ';
    line += comp;
    line += ' ';
    line += chain;
    line += ' ';
    line += atom;
    line += " 1";
    unit_write_record(unit, line);
  }
  unit_write_record(unit, "#");
  // The message is issued only after the file closes successfully.
  if (!close_model_file(unit)) return;
  wrtmsg(568, "wrmmcif", Msg().I(1, s.nres).I(2, s.natm).I(3, static_cast<int>(list.size())));
}

void wrgrasp(int unit, std::string_view file_name, const StructureView& s) {
  NumberFields f;
  f.radius_width = 6;
  f.radius_decimals = 2;
  f.charge_width = 7;
  f.charge_decimals = 3;
  // Every atom is checked, since GRASP writes them all.
  if (!numbers_fit(file_name, s, all_atoms(s), f) || !open_model_file(unit, file_name)) return;
  fmt_write(unit, "(a/a)", {It(std::string_view("GRASP PDB FILE")), It(std::string_view("FORMAT NUMBER= 1"))});
  pdbhead(unit);
  int line = 1, segno = 1;
  for (int ia = 1; ia <= s.natm; ++ia) {
    const AtomResidueFields r = atom_residue_fields(s, ia);
    const bool het = is_nonstandard_residue_name(r.name);
    // A missing radius or charge is written as 0.
    const float rad = idx(ia) < s.radii.size() ? s.radii[idx(ia)] : 0.0f;
    const float q = idx(ia) < s.charge.size() ? s.charge[idx(ia)] : 0.0f;
    const std::string el = structure_atom_element(s, ia, r.name);
    // line counts each atom record and each TER record, and is passed on to write_segment_ter.
    ++line;
    fmt_write(unit, "(a6,a5,1x,a4,a1,a3,1x,a1,a5,3x,3f8.3,f6.2,f7.3)",
              {It(std::string_view(het ? "HETATM" : "ATOM  ")), It(hybrid36_text(ia, 5)),
               It(pdb_atom_field_of(s.atmnam[idx(ia)], el)), It(std::string_view(" ")), It(r.name), It(r.chain),
               It(r.number), It(s.x[idx(ia)]), It(s.y[idx(ia)]), It(s.z[idx(ia)]), It(rad), It(q)});
    // This is the same rule entity_numbers uses, so TER records fall where mmCIF entity numbers
    // change.
    if (int_in_list(ia, s.seg_last_atoms, s.nseg) && ia < s.natm && !het) {
      write_segment_ter(unit, ia, r.name, r.number, segno, ++line);
      ++segno;
    }
  }
  unit_write_record(unit, "END");
  if (!close_model_file(unit)) return;
  wrtmsg(566, "wrgrasp", Msg().I(1, s.nres).I(2, s.natm).R(1, total_charge(s.charge, s.natm)));
}

void wrchrm(int unit, std::string_view file_name, const StructureView& s) {
  NumberFields f;
  f.xyz_width = 10;
  f.xyz_decimals = 5;
  f.charge_width = 10;
  f.charge_decimals = 5;
  f.serial_hybrid36 = false;  // the format's columns hold decimal numbers only
  f.residue_index_width = 5;
  if (!numbers_fit(file_name, s, all_atoms(s), f) || !open_model_file(unit, file_name)) return;
  const std::string stamp = dattim();
  // The header is a title line, a "*" line and the atom count.
  fmt_write(unit, "(2a/a1/i5)",
            {It(std::string_view("* Produced by TREVANIX: ")), It(strip(stamp)), It(std::string_view("*")),
             It(s.natm)});
  int segno = 1;
  for (int ia = 1; ia <= s.natm; ++ia) {
    const int ir = s.iresatm[idx(ia)];
    const bool have_res = ir >= 1 && ir <= s.nres;
    // An atom without a valid residue gets "UNK " and an empty residue identifier.
    const std::string resn = have_res ? fixed_len(s.resnam[idx(ir)], 4) : std::string("UNK ");
    // The residue identifier keeps every digit of the number (and the
    // insertion code when it fits the four columns).
    std::string resid;
    if (have_res) {
      const std::string rn = fixed_len(s.resnum[idx(ir)], 5);
      resid = std::string(strip(std::string_view(rn).substr(0, 4)));
      // The insertion code is added only when the stripped number is shorter than four characters:
      // "12  A" gives "12A", but "1234A" gives "1234".
      if (rn[4] != ' ' && resid.size() < 4) resid += rn[4];
    }
    const float q = idx(ia) < s.charge.size() ? s.charge[idx(ia)] : 0.0f;
    fmt_write(unit, "(i5,i5,1x,a4,1x,a4,3f10.5,1x,i2,a2,1x,a4,f10.5)",
              {It(ia), It(ir), It(resn), It(fixed_len(strip(s.atmnam[idx(ia)]), 4)), It(s.x[idx(ia)]),
               It(s.y[idx(ia)]), It(s.z[idx(ia)]), It(segno), It(std::string_view("SG")), It(resid, 4), It(q)});
    // The segment number is raised after any segment's last atom, hetero or not, unlike the GRASP
    // and mmCIF rule.
    if (int_in_list(ia, s.seg_last_atoms, s.nseg)) ++segno;
  }
  if (!close_model_file(unit)) return;
  wrtmsg(566, "wrchrm", Msg().I(1, s.nres).I(2, s.natm).R(1, total_charge(s.charge, s.natm)));
}

void wruhbd(int unit, std::string_view file_name, const StructureView& s) {
  NumberFields f;
  f.charge_width = 8;
  f.charge_decimals = 3;
  f.serial_width = 0;  // no serial; the residue's index in 4 decimal columns
  f.residue_index_width = 4;
  if (!numbers_fit(file_name, s, all_atoms(s), f) || !open_model_file(unit, file_name)) return;
  for (int ia = 1; ia <= s.natm; ++ia) {
    const AtomResidueFields r = atom_residue_fields(s, ia);
    const float q = idx(ia) < s.charge.size() ? s.charge[idx(ia)] : 0.0f;
    // No serial is written: r.index fills four columns, and the charge is the fourth f8.3 field
    // after x, y and z.
    fmt_write(unit, "(a6,i4,1x,a3,1x,a4,2x,4f8.3)",
              {It(std::string_view("ATOM  ")), It(r.index), It(r.name), It(fixed_len(s.atmnam[idx(ia)], 4)),
               It(s.x[idx(ia)]), It(s.y[idx(ia)]), It(s.z[idx(ia)]), It(q)});
  }
  if (!close_model_file(unit)) return;
  wrtmsg(567, "wruhbd", Msg().I(1, s.nres).I(2, s.natm).R(1, total_charge(s.charge, s.natm)));
}

}  // namespace trv
