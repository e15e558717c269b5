// PDB writers (module write_model_module).
#include "libfiles/pdb_writer.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "data/geometry.h"
#include "data/residue_types.h"
#include "shell/files.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/output_files.h"
#include "shell/run.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv {

namespace {

// Elements whose two-letter symbol, as an atom name, is read as that element
// whatever the residue: the metals and halogens of ligands and metal sites
// (the iron of a heme, a manganese ion copied from a template as a block
// residue, whose name tells nothing, the selenium of selenomethionine).  No
// amino acid has an atom of these names.  Names that are also atom names of
// organic groups (CA, CD, NE, NA of a heme's pyrrole, PA and PB of a
// nucleotide's phosphates, ...) keep their one-letter element unless the
// residue is named after the element (a calcium ion CA).
constexpr std::array<std::string_view, 11> METAL_AND_HALOGEN_NAMES = {"FE", "MN", "ZN", "MG", "CU", "CO",
                                                                       "NI", "CL", "BR", "SE", "MO"};

// Takes the first two characters only, so the caller must pass at least two; both are upper-cased
// before the table search, so "Zn" matches "ZN".
bool metal_or_halogen_name(std::string_view name) {
  const std::string u{upper_char(name[0]), upper_char(name[1])};
  return std::find(METAL_AND_HALOGEN_NAMES.begin(), METAL_AND_HALOGEN_NAMES.end(), u) !=
         METAL_AND_HALOGEN_NAMES.end();
}

// An empty string is never taken as starting with a digit.
bool starts_with_digit(std::string_view s) { return !s.empty() && s[0] >= '0' && s[0] <= '9'; }

// Turns a 1-based atom or residue index into a 0-based position in the spans, e.g. atom 1 to
// position 0.
size_t idx(int i) { return static_cast<size_t>(i - 1); }

// True when a decimal integer field of `width` columns holds `v`.
bool fits_int_field(int v, int width) {
  // The decimal text counts a minus sign too: in 5 columns 99999 and -9999 fit, while 100000 and
  // -10000 do not.
  const std::string s = std::to_string(v);
  return static_cast<int>(s.size()) <= width;
}

// A segment or line number that labels a record, read back by no reader: in
// the hybrid-36 form, blank beyond it.
std::string label_number(int v, int width) {
  // `hybrid36_text` gives an empty string when even the hybrid-36 form does not fit, so the field
  // is then filled with `width` blanks.
  const std::string s = hybrid36_text(v, width);
  return s.empty() ? std::string(static_cast<size_t>(width), ' ') : s;
}

}  // namespace

bool same_file(std::string_view a, std::string_view b) {
  // Blanks are stripped and environment variables expanded before the names are compared as text.
  // If either name cannot be stat'ed (for example an output file that does not exist yet), they
  // are not the same file. Otherwise equal device and inode numbers catch two different paths to
  // one file.
  const std::string pa = expand_env(strip(a)), pb = expand_env(strip(b));
  if (pa == pb) return true;
  struct stat sa, sb;
  if (::stat(pa.c_str(), &sa) != 0 || ::stat(pb.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

AtomResidueFields atom_residue_fields(const StructureView& s, int ia) {
  AtomResidueFields f;
  // A residue index outside 1..nres gives `known` false; the name is then "UNK" and the number and
  // chain are blank, so an atom without a residue can still be written.
  f.index = s.iresatm[idx(ia)];
  f.known = f.index >= 1 && f.index <= s.nres;
  f.name = f.known ? fixed_len(s.resnam[idx(f.index)], 3) : std::string("UNK");
  f.number = f.known ? fixed_len(s.resnum[idx(f.index)], 5) : std::string(5, ' ');
  f.chain = f.known ? fixed_len(s.chain[idx(f.index)], 1) : std::string(" ");
  return f;
}

bool open_model_file(int unit, std::string_view file_name) {
  // The file is written under the name less a final ".Z"; open_output's status 0 means opened.
  return open_output(unit, strip_z_suffix(file_name)) == 0;
}

bool close_model_file(int unit) { return close_output(unit) == 0; }

// The static list only grows and holds 1, 2, 3, ... in order, so its first n entries are always
// atoms 1..n. A span returned earlier may point at freed storage once a later call with a larger
// natm resizes the vector.
std::span<const int> all_atoms(const StructureView& s) {
  static std::vector<int> list;
  const size_t n = static_cast<size_t>(std::max(s.natm, 0));
  if (list.size() < n) {
    const size_t old = list.size();
    list.resize(n);
    for (size_t i = old; i < n; ++i) list[i] = static_cast<int>(i + 1);
  }
  return std::span<const int>(list.data(), n);
}

bool numbers_fit(std::string_view file_name, const StructureView& s, std::span<const int> list,
                 const NumberFields& f) {
  // A width of 0 asks only for a finite value; otherwise the value must fit a fixed field of w
  // columns with d decimals.
  auto fits = [](float v, int w, int d) { return w == 0 ? std::isfinite(v) : fits_fixed_field(v, w, d); };
  for (const int ia : list) {
    // Indices outside 1..natm are skipped here, just as the writers skip them.
    if (ia < 1 || ia > s.natm) continue;
    const size_t i = idx(ia);
    bool ok = fits(s.x[i], f.xyz_width, f.xyz_decimals) && fits(s.y[i], f.xyz_width, f.xyz_decimals) &&
              fits(s.z[i], f.xyz_width, f.xyz_decimals);
    // The temperature factor is checked only when the format writes one and the span holds this
    // atom. With `b_capped`, 1500.0 is checked as the 999.99 that will be written, but NaN is
    // still refused.
    if (ok && f.b_width >= 0 && i < s.biso.size()) {
      const float b = f.b_capped ? std::min(s.biso[i], 999.99f) : s.biso[i];
      ok = !std::isnan(s.biso[i]) && fits(b, f.b_width, f.b_decimals);
    }
    if (ok && f.radius_width >= 0 && i < s.radii.size()) ok = fits(s.radii[i], f.radius_width, f.radius_decimals);
    if (ok && f.charge_width >= 0 && i < s.charge.size()) ok = fits(s.charge[i], f.charge_width, f.charge_decimals);
    if (!ok) {
      output_refused(strip_z_suffix(file_name),
                     "atom " + std::to_string(ia) + " has a number that does not fit its column (or is not finite)");
      return false;
    }
    // The serial, the residue's index and its number field.
    const int ir = s.iresatm[i];
    const bool known = ir >= 1 && ir <= s.nres;
    // With hybrid-36 an index such as 100000 still fits 5 columns; without it the decimal text
    // must fit.
    if (f.serial_width > 0)
      ok = f.serial_hybrid36 ? !hybrid36_text(ia, f.serial_width).empty() : fits_int_field(ia, f.serial_width);
    if (ok && f.residue_index_width > 0) ok = fits_int_field(ir, f.residue_index_width);
    // A residue number already holding '*' marks an earlier field overflow and is refused.
    if (ok && known) ok = s.resnum[idx(ir)].find('*') == std::string::npos;
    if (!ok) {
      output_refused(strip_z_suffix(file_name), "atom " + std::to_string(ia) +
                                                    " has a serial or residue number that does not fit its "
                                                    "column in this format");
      return false;
    }
  }
  return true;
}

// Fields in order: "TER   ", a hybrid-36 serial in 5 columns, the residue name, the residue
// number, then after 45 blanks a 2-column segment number, "SG" and a 4-column line number.
void write_segment_ter(int unit, int ia, std::string_view resn, std::string_view rnum, int segno, int line) {
  fmt_write(unit, "(a6,a5,6x,a3,2x,a5,45x,a2,a2,a4)",
            {It(std::string_view("TER   ")), It(hybrid36_text(ia, 5)), It(resn), It(rnum), It(label_number(segno, 2)),
             It(std::string_view("SG")), It(label_number(line, 4))});
}

std::string element_field(std::string_view atom_name, std::string_view residue_name) {
  return element_field_of(atom_element(atom_name, residue_name));
}

std::string element_field_of(std::string_view e) {
  // A two-letter symbol fills both columns; a one-letter symbol is right-adjusted, e.g. "C"
  // becomes " C".
  return e.size() >= 2 ? std::string(e.substr(0, 2)) : " " + fixed_len(e, 1);
}

// A name with a leading digit takes its first following non-blank, non-digit character, e.g. "1HB"
// gives "H", and an all-digit name gives "". A name of exactly two characters that is a two-letter
// element gives that element when the residue has the same name or the symbol is in the metal and
// halogen table: "ZN" in ZN gives "ZN", "CA" in ALA gives "C".
std::string atom_element(std::string_view atom_name, std::string_view residue_name) {
  const std::string_view s = strip(atom_name);
  if (s.empty()) return "";
  if (starts_with_digit(s)) {
    for (char c : s.substr(1))
      if (c != ' ' && !(c >= '0' && c <= '9')) return std::string(1, upper_char(c));
    return "";
  }
  if (s.size() == 2 && is_two_letter_element(s) &&
      (equal_trimmed(strip(residue_name), s) || metal_or_halogen_name(s))) {
    return std::string{upper_char(s[0]), upper_char(s[1])};
  }
  return std::string(1, upper_char(s[0]));
}

std::string kept_atom_element(ElementSymbol kept, std::string_view atom_name, std::string_view residue_name) {
  const std::string_view e = symbol_text(kept);
  // A symbol the atom keeps wins over anything its name suggests.
  return e.empty() ? atom_element(atom_name, residue_name) : std::string(e);
}

std::string structure_atom_element(const StructureView& s, int ia, std::string_view residue_name) {
  // A view with an empty or short element span gives the empty symbol, so the name decides.
  const ElementSymbol kept = ia >= 1 && idx(ia) < s.element.size() ? s.element[idx(ia)] : ElementSymbol{};
  return kept_atom_element(kept, s.atmnam[idx(ia)], residue_name);
}

std::string pdb_atom_field(std::string_view atom_name, std::string_view residue_name) {
  const std::string_view s = strip(atom_name);
  return pdb_atom_field_of(s, atom_element(s, residue_name));
}

std::string pdb_atom_field_of(std::string_view atom_name, std::string_view element) {
  const std::string_view s = strip(atom_name);
  // A 4-character name, a digit-leading name or a two-letter element starts in column 13. Any
  // other name gets a leading blank, e.g. "CA" of carbon starts in column 14.
  if (s.size() >= 4 || starts_with_digit(s) || element.size() == 2) return fixed_len(s, 4);
  return " " + fixed_len(s, 3);
}

void pdbhead(int unit) {
  const std::string stamp = dattim();
  fmt_write(unit, "(a,1x,1x,a,1x,a)",
            {It(std::string_view("EXPDTA    MODEL, TREVANIX Version")), It(std::string_view(RELEASE_TAG)),
             It(trim(stamp))});
}

void wrpdb2(int unit, std::string_view file_name, const StructureView& s, std::string_view header_text,
            std::span<const int> list, bool noter) {
  NumberFields f;
  f.b_width = 6;
  f.b_decimals = 2;
  // Numbers are checked before the file is opened, so a refused structure leaves no file behind.
  // Here the temperature factor is also checked against its 6.2 field.
  if (!numbers_fit(file_name, s, list, f) || !open_model_file(unit, file_name)) return;
  pdbhead(unit);
  if (len_trim(header_text) > 0) unit_write_record(unit, header_text);
  // `line` counts records, starting at 1 for the header line; `segno` moves on only after a TER
  // record is written.
  int line = 1, segno = 1;
  std::string recname, rec;
  // The residue's fields and record kind, taken again only when the residue
  // changes (the kind is a name search).
  AtomResidueFields r;
  bool het = false, have = false;
  for (const int ia : list) {
    if (ia < 1 || ia > s.natm) continue;
    // Residue fields and the HETATM test are recomputed only when the residue index changes;
    // `have` forces the first computation.
    if (!have || s.iresatm[idx(ia)] != r.index) {
      r = atom_residue_fields(s, ia);
      het = is_nonstandard_residue_name(r.name);
      recname = het ? "HETATM" : "ATOM  ";
      have = true;
    }
    // The cap matches the 999.99 that `numbers_fit` assumed when it checked the field.
    const float b = std::min(s.biso[idx(ia)], 999.99f);
    const float occ = 1.0f;
    ++line;
    // The record "(a6,i5,1x,a4,a1,a3,1x,a1,a5,3x,3f8.3,2f6.2,6x,i2,a2,a2)",
    // field by field.  Columns 73-76 carry the segment identifier; 77-78 the
    // element symbol (as every PDB reader expects there), 79-80 the blank
    // charge.
    rec.clear();
    append_text_field(rec, recname, 6);
    append_hybrid36_field(rec, ia, 5);
    rec += ' ';
    const std::string el = structure_atom_element(s, ia, r.name);
    append_text_field(rec, pdb_atom_field_of(s.atmnam[idx(ia)], el), 4);
    rec += ' ';
    append_text_field(rec, r.name, 3);
    rec += ' ';
    append_text_field(rec, r.chain, 1);
    append_text_field(rec, r.number, 5);
    rec += "   ";
    append_fixed_field(rec, s.x[idx(ia)], 8, 3);
    append_fixed_field(rec, s.y[idx(ia)], 8, 3);
    append_fixed_field(rec, s.z[idx(ia)], 8, 3);
    append_fixed_field(rec, occ, 6, 2);
    append_fixed_field(rec, b, 6, 2);
    rec += "      ";
    rec += label_number(segno, 2);
    rec += "SG";
    append_text_field(rec, element_field_of(el), 2);
    unit_write_record(unit, rec);
    const bool seg_end = int_in_list(ia, s.seg_last_atoms, s.nseg);
    // No TER after the structure's last atom, after a HETATM residue or with `noter`. `line` is
    // pre-incremented so the TER record gets its own line number.
    if (seg_end && ia < s.natm && !het && !noter) {
      write_segment_ter(unit, ia, r.name, r.number, segno, ++line);
      ++segno;
    }
  }
  unit_write_record(unit, "END");
  if (!close_model_file(unit)) return;
  wrtmsg(568, "wrpdb2", Msg().I(1, s.nres).I(2, s.natm).I(3, static_cast<int>(list.size())));
}

void wrpdb(int unit, std::string_view file_name, const StructureView& s, std::span<const int> ter_list, bool noter) {
  // Default fields check coordinates (8.3) and hybrid-36 serials; the fixed B of 0.00 needs no
  // check.
  if (!numbers_fit(file_name, s, all_atoms(s), NumberFields()) || !open_model_file(unit, file_name)) return;
  pdbhead(unit);
  int line = 1;
  const float occ = 1.0f, b = 0.0f;
  const int one = 1;
  for (int ia = 1; ia <= s.natm; ++ia) {
    const AtomResidueFields r = atom_residue_fields(s, ia);
    const bool het = is_nonstandard_residue_name(r.name);
    const std::string el = structure_atom_element(s, ia, r.name);
    ++line;
    fmt_write(unit, "(a6,a5,1x,a4,a1,a3,1x,a1,a5,3x,3f8.3,2f6.2,6x,i1,a3,a2)",
              {It(std::string_view(het ? "HETATM" : "ATOM  ")), It(hybrid36_text(ia, 5)),
               It(pdb_atom_field_of(s.atmnam[idx(ia)], el)), It(std::string_view(" ")), It(r.name), It(r.chain),
               It(r.number), It(s.x[idx(ia)]), It(s.y[idx(ia)]), It(s.z[idx(ia)]), It(occ), It(b), It(one),
               It(std::string_view("TRV")), It(element_field_of(el))});
    // `ter_list` is searched linearly for every atom.
    const bool ter_here = std::find(ter_list.begin(), ter_list.end(), ia) != ter_list.end();
    if (ter_here && ia < s.natm && !het && !noter) {
      ++line;
      fmt_write(unit, "(a6,a5,6x,a3,51x,a3,a4)",
                {It(std::string_view("TER   ")), It(hybrid36_text(ia, 5)), It(r.name), It(std::string_view("TRV")),
                 It(label_number(line, 4))});
    }
  }
  unit_write_record(unit, "END");
  if (!close_model_file(unit)) return;
  wrtmsg(567, "wrchrm", Msg().I(1, s.nres).I(2, s.natm));
}

int wrpdb3(int in_unit, int out_unit, std::string_view in_file, std::string_view out_file, const float r[9],
           const float t[3]) {
  // The copy onto its own input is refused before either file is opened.
  if (same_file(in_file, out_file)) {
    wrtmsg(571, "wrpdb3", Msg().S(1, trim(out_file)));
    return 1;
  }
  int cin = 0;
  // From here on, every exit closes `in_unit` and calls `rmfz` with the same `cin` returned by
  // `openfz`.
  if (openfz(in_unit, in_file, "OLD", "SEQUENTIAL", "FORMATTED", 3, 0, cin) != 0) return 1;
  const std::string out_name = strip_z_suffix(out_file);
  if (open_output(out_unit, out_name) != 0) {
    unit_close(in_unit);
    rmfz(in_file, cin);
    return 1;
  }
  pdbhead(out_unit);
  std::string rec;
  int status = 0;
  while (unit_read_record(in_unit, rec) == 0) {
    // Only the first 80 columns of each record are used.
    if (rec.size() > 80) rec.resize(80);
    const std::string_view r6 = std::string_view(rec).substr(0, std::min<size_t>(6, rec.size()));
    if (r6 == "ATOM  " || r6 == "HETATM") {
      float x = 0, y = 0, z = 0;
      // A record that ends before the last column of z is cut (the missing
      // columns would read as blanks, a z of "   3" as 0.003).
      const bool cut = rec.size() < 54;
      std::string padded = rec;
      // Padding to 80 columns keeps the fixed-column read and the slices below within the string.
      padded.resize(80, ' ');
      // Columns 31-54 hold x, y and z; a record too short or unreadable ends the copy with message
      // 270.
      if (cut || fmt_read_internal(padded, "(30x,3f8.3)", {It(x), It(y), It(z)}) != 0) {
        wrtmsg(270, "wrpdb3", Msg().S(1, trim(in_file)));
        status = 1;
        break;
      }
      transform_xyz(&x, &y, &z, 1, r, t);
      // A transformed coordinate beyond the 8.3 field stops the copy; the output is then
      // discarded.
      if (!fits_fixed_field(x, 8, 3) || !fits_fixed_field(y, 8, 3) || !fits_fixed_field(z, 8, 3)) {
        output_refused(out_name, "a transformed coordinate does not fit its column: " + std::string(trim(rec)));
        status = 1;
        break;
      }
      // Columns 1-30 are kept as they are, and everything after column 54 up to the last non-blank
      // column is appended. For example, a record ending at column 66 keeps 12 trailing
      // characters.
      const std::string head = padded.substr(0, 30);
      const int last = len_trim(padded);
      if (last > 54)
        fmt_write(out_unit, "(a30,3f8.3,a)", {It(head), It(x), It(y), It(z), It(std::string_view(padded).substr(54, static_cast<size_t>(last - 54)))});
      else
        fmt_write(out_unit, "(a30,3f8.3)", {It(head), It(x), It(y), It(z)});
    } else {
      // Records that are not ATOM or HETATM are copied with trailing blanks removed.
      unit_write_record(out_unit, trim(rec));
    }
  }
  unit_close(in_unit);
  // On any earlier failure the output is discarded rather than completed; a failed close also
  // gives status 1.
  if (status != 0) discard_output(out_unit);
  else if (close_output(out_unit) != 0) status = 1;
  rmfz(in_file, cin);
  return status;
}

}  // namespace trv
