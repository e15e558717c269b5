// Models for fitting: the reader, the element table, centres and boxes.
#include <algorithm>
#include <string>

#include "density/em_search.h"
#include "density/em_state.h"
#include "shell/formatter.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv::em {

namespace {

// Loads the ATOM records of each model file up to the first END record and gives every atom a
// mass, radius and atomic number from a small element table. It then derives each model's total
// mass, centre of mass, bounding box and longest box edge. read_pdb drives the whole path: it
// reads every file and may reorder the models largest first, keeping each model's element strings
// beside it. Only then does it resolve elements, because the mass sum and centre_of_mass need
// every atom's mass. The work-coordinate variants serve the search, which moves atoms in work_xyz
// but writes the centre into the same field.
struct Element {
  const char* symbol;  // right-justified, 2 characters (columns 77-78)
  float mass;
  float radius;
  int atomic_number;
};

// Masses and radii are single-precision values (held in doubles).
constexpr Element HYDROGEN{" H", 1.008f, 0.2245f, 1};
constexpr Element CARBON{" C", 12.011f, 2.0f, 6};
constexpr Element NEON{"NE", 20.1797f, 1.53f, 10};
constexpr Element NITROGEN{" N", 14.007f, 1.85f, 7};
constexpr Element OXYGEN{" O", 15.999f, 1.77f, 8};
constexpr Element SULPHUR{" S", 32.06f, 2.0f, 16};
constexpr Element ZINC{"ZN", 65.37f, 1.09f, 30};
constexpr Element IRON{"FE", 55.847f, 0.65f, 26};
constexpr Element HELIUM{"HE", 4.0026f, 1.48f, 2};
constexpr Element CALCIUM{"CA", 40.08f, 1.71f, 20};
constexpr Element TABLE[] = {HYDROGEN, CARBON, NEON, NITROGEN, OXYGEN, SULPHUR, ZINC, IRON, HELIUM, CALCIUM};

// Atom numbers are 1-based, and the per-atom arrays must already hold atom_count entries, as
// read_model_file leaves them.
void assign(Model& md, int atom, const Element& e) {
  md.mass[atom - 1] = static_cast<double>(e.mass);
  md.radius[atom - 1] = static_cast<double>(e.radius);
  md.atomic_number[atom - 1] = e.atomic_number;
}

// The element of columns 77-78 (any case), right-justified in 2 characters;
// blank when none.
std::string element_symbol(std::string_view field) {
  // Stripping first turns a blank field into an empty string and rejects any token longer than 2;
  // "fe" becomes "FE" and "c" becomes " C", matching the table's right-justified symbols.
  std::string s(strip(field));
  if (s.size() > 2) return "";
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (s.size() == 1) s = " " + s;
  return s;
}

// Closes the model unit before stopping; `line` is the 1-based record number in the file.
[[noreturn]] void bad_record(std::string_view file, int line, std::string_view what) {
  unit_close(MODEL_UNIT);
  stop_fit(MSG_BAD_RECORD, "read_pdb", Msg().S(1, trim(file)).I(1, line).S(2, what));
}

// Reads the ATOM records of the first model of one file into `md`.
void read_model_file(Model& md, std::vector<std::string>& elements) {
  const std::string_view name = md.file_name;
  if (open_unit(MODEL_UNIT, name, "OLD", "SEQUENTIAL") != 0) {
    log_record("read_data> Error opening file:" + md.file_name);
    stop_fit(MSG_OPEN_READ, "read_pdb", Msg().S(1, "model").S(2, trim(name)));
  }
  std::string rec;
  elements.clear();
  int line = 0;
  while (true) {
    const int status = unit_read_record(MODEL_UNIT, rec);
    // A read error names the record after the last one read successfully; a negative status is end
    // of file.
    if (status > 0) bad_record(name, line + 1, "unreadable record");
    if (status < 0) break;
    ++line;
    // HETATM and other records are skipped.
    if (rec.compare(0, 3, "END") == 0) break;  // END or ENDMDL: the first model only
    if (rec.compare(0, 4, "ATOM") != 0) continue;
    // Columns 31-54 hold the coordinates, so a shorter ATOM record cannot be parsed. Padding to 80
    // blanks lets the fixed-column substrings below, up to columns 77-78, be taken from short
    // records.
    if (rec.size() < 54) bad_record(name, line, "ATOM record shorter than 54 columns");
    rec.resize(std::max<size_t>(rec.size(), 80), ' ');
    double x = 0, y = 0, z = 0;
    if (fmt_read_internal(rec, "(30x,3f8.3)", {It(x), It(y), It(z)}) != 0)
      bad_record(name, line, "coordinates are not numbers");
    int32_t serial = 0;
    if (fmt_read_internal(rec, "(6x,i5)", {It(serial)}) != 0) serial = 0;  // not used for the fit
    md.serial.push_back(serial);
    md.atom_name.push_back(rec.substr(12, 4));
    md.res_name.push_back(rec.substr(17, 4));
    md.res_number.push_back(rec.substr(23, 4));
    md.seg_id.push_back(rec.substr(72, 4));
    md.xyz.push_back({x, y, z});
    // The element field is resolved later by element_table, after read_pdb may have reordered the
    // models.
    elements.push_back(rec.substr(76, 2));
  }
  unit_close(MODEL_UNIT);
  md.atom_count = static_cast<int>(md.xyz.size());
  if (md.atom_count == 0)
    stop_fit(MSG_NO_ATOMS, "read_pdb", Msg().S(1, trim(name)).I(1, line));
  // Every working copy gets one entry per atom so later code can index it by atom; input_xyz keeps
  // the coordinates as read.
  const size_t a = md.xyz.size();
  md.work_xyz.assign(a, Vec3{});
  md.orient_xyz.assign(a, Vec3{});
  md.best_xyz.assign(a, Vec3{});
  md.round_xyz.assign(a, Vec3{});
  md.input_xyz = md.xyz;
  md.mass.assign(a, 0.0);
  md.radius.assign(a, 0.0);
  md.atomic_number.assign(a, 0);
  md.serial.resize(a);
}

}  // namespace

// Tries three sources in turn: an element column naming one of the ten table entries, then an atom
// name beginning with NE (neon), then the name's second character. For example, name " CA " with a
// blank column gives carbon, so calcium is reached only through the column "CA". An atom matching
// nothing becomes carbon, increments unmatched and returns false.
bool element_table(int model_number, int atom, std::string_view element) {
  Model& md = model(model_number);
  const std::string sym = element_symbol(element);
  if (!sym.empty() && sym != "  ") {
    for (const Element& e : TABLE)
      if (sym == e.symbol) {
        assign(md, atom, e);
        return true;
      }
  }
  const std::string& name = md.atom_name[atom - 1];
  if (name.size() >= 2 && name[0] == 'N' && name[1] == 'E') {
    assign(md, atom, NEON);
    return true;
  }
  const char c = name.size() >= 2 ? name[1] : ' ';
  switch (c) {
    case 'H': assign(md, atom, HYDROGEN); return true;
    case 'C': assign(md, atom, CARBON); return true;
    case 'N': assign(md, atom, NITROGEN); return true;
    case 'O': assign(md, atom, OXYGEN); return true;
    case 'S': assign(md, atom, SULPHUR); return true;
    case 'Z': assign(md, atom, ZINC); return true;
    case 'F': assign(md, atom, IRON); return true;
    default: break;
  }
  assign(md, atom, CARBON);
  ++md.unmatched;
  return false;
}

void centre_of_mass(int model_number) {
  Model& md = model(model_number);
  double s[3] = {0.0, 0.0, 0.0};
  for (int a = 0; a < md.atom_count; ++a)
    for (int d = 0; d < 3; ++d) s[d] += md.mass[a] * md.xyz[a][d];
  // Precondition: total_mass is already summed; every table mass is positive, so it is nonzero for
  // a model with atoms.
  const double f = 1.0 / md.total_mass;
  for (int d = 0; d < 3; ++d) md.centre[d] = s[d] * f;
}

void centre_of_mass_work(int model_number) {
  Model& md = model(model_number);
  double s[3] = {0.0, 0.0, 0.0};
  for (int a = 0; a < md.atom_count; ++a)
    for (int d = 0; d < 3; ++d) s[d] += md.mass[a] * md.work_xyz[a][d];
  const double f = 1.0 / md.total_mass;
  for (int d = 0; d < 3; ++d) md.centre[d] = s[d] * f;
}

namespace {
void box_of(Model& md, const std::vector<Vec3>& xyz) {
  // A model with no atoms keeps its old box. Because min never exceeds max, one value cannot be
  // both below the minimum and above the maximum, so the else suffices.
  if (md.atom_count < 1) return;
  md.box_min = xyz[0];
  md.box_max = xyz[0];
  for (int a = 1; a < md.atom_count; ++a)
    for (int d = 0; d < 3; ++d) {
      const double v = xyz[a][d];
      if (v < md.box_min[d]) md.box_min[d] = v;
      else if (v > md.box_max[d]) md.box_max[d] = v;
    }
}
}  // namespace

void bounding_box(int model_number) { box_of(model(model_number), model(model_number).xyz); }
void bounding_box_work(int model_number) { box_of(model(model_number), model(model_number).work_xyz); }

void read_pdb(int& largest_atom_count, int order, std::span<const std::string> files) {
  State& st = state();
  const int count = static_cast<int>(files.size());
  // Replaces all earlier models; read_model_file appends to each fresh Model's empty vectors.
  st.models.assign(static_cast<size_t>(count), Model());
  std::vector<std::vector<std::string>> elements(static_cast<size_t>(count));
  for (int m = 1; m <= count; ++m) {
    Model& md = model(m);
    md.file_name = fixed(files[static_cast<size_t>(m - 1)], 80);
    fmt_write(6, "(a80)", {It(md.file_name)});
    read_model_file(md, elements[static_cast<size_t>(m - 1)]);
    largest_atom_count = std::max(largest_atom_count, md.atom_count);
  }
  // Example with atom counts 5, 9, 7: one pass swaps models 1 and 3 (7, 9, 5), the next swaps 1
  // and 2 (9, 7, 5), and the next finds no pair and ends. Element lists swap too, staying aligned
  // with their atoms.
  if (order == 2) {
    // Largest first: exchange the first pair (b < h) out of order, scan again.
    bool swapped = true;
    while (swapped) {
      swapped = false;
      for (int h = count; h >= 2 && !swapped; --h)
        for (int b = 1; b < h; ++b)
          if (model(b).atom_count < model(h).atom_count) {
            std::swap(st.models[static_cast<size_t>(b - 1)], st.models[static_cast<size_t>(h - 1)]);
            std::swap(elements[static_cast<size_t>(b - 1)], elements[static_cast<size_t>(h - 1)]);
            swapped = true;
            break;
          }
    }
  }
  for (int m = 1; m <= count; ++m) {
    Model& md = model(m);
    for (int a = 1; a <= md.atom_count; ++a) element_table(m, a, elements[static_cast<size_t>(m - 1)][a - 1]);
    md.total_mass = 0.0;
    for (int a = 0; a < md.atom_count; ++a) md.total_mass += md.mass[a];
    centre_of_mass(m);
    bounding_box(m);
    md.extent = std::max({md.box_max[0] - md.box_min[0], md.box_max[1] - md.box_min[1], md.box_max[2] - md.box_min[2]});
    if (md.unmatched > 0) wrtmsg(MSG_NO_ELEMENT, "read_pdb", Msg().I(1, md.unmatched).S(1, trim(md.file_name)));
  }
}

}  // namespace trv::em
