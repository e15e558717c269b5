// Coordinate writers: PDB record layout, TER records, round trips through the
// readers and an independent reader, mmCIF, CHARMM, UHBD, GRASP, several
// formats at once, and the transformed copy.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "coord_fixture.h"
#include "libfiles/pdb_writer.h"
#include "pdb_text.h"
#include "shell/formatter.h"
#include "shell/strings.h"

using namespace trv;
using coord_test::read_model;

namespace {

int count_prefix(const std::vector<std::string>& lines, const std::string& p) {
  int n = 0;
  for (const auto& l : lines)
    if (l.rfind(p, 0) == 0) ++n;
  return n;
}

// The ATOM and HETATM records of a written file, in order.
std::vector<std::string> atom_records(const std::string& path) {
  std::vector<std::string> v;
  for (const std::string& l : trv_test::lines_of(trv_test::read_file(path)))
    if (l.rfind("ATOM", 0) == 0 || l.rfind("HETATM", 0) == 0) v.push_back(l);
  return v;
}

class ModelWriters : public ::testing::Test {
 protected:
  void SetUp() override {
    coord_test::setup();
    dir = trv_test::temp_dir("writers_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    trv_test::capture_log();
  }
  void TearDown() override { trv_test::take_log(); }
  std::string dir;

  std::string write(const std::string& name, const std::string& format, bool noter = false) {
    const std::string path = dir + "/" + name;
    const std::vector<int> list = coord_test::all_atoms();
    write_model(14, path, structure_view(model_atoms, model_residues, model_segments), format, " ", list, noter);
    return path;
  }
};

}  // namespace

TEST_F(ModelWriters, AtomNameColumns) {
  struct Case {
    const char *name, *res, *field, *element;
  } cases[] = {
      {"CA", "ALA", " CA ", "C"},   {"HD21", "ASN", "HD21", "H"}, {"HD22", "ASN", "HD22", "H"},
      {"1HB", "ALA", "1HB ", "H"},  {"HB2", "ALA", " HB2", "H"},   {"OXT", "ALA", " OXT", "O"},
      {"ZN", "ZN", "ZN  ", "ZN"},   {"CA", "CA", "CA  ", "CA"},   {"SD", "MET", " SD ", "S"},
      {"N", "GLY", " N  ", "N"},
      // Atoms of a hetero group or of a group copied from a template (a
      // block residue): the iron of a heme, a manganese ion and the selenium
      // of selenomethionine keep their element; the pyrrole nitrogen NA, a
      // phosphate's PB, a CA and a CD stay one-letter.
      {"FE", "BLK", "FE  ", "FE"},  {"MN", "BLK", "MN  ", "MN"},  {"NA", "BLK", " NA ", "N"},
      {"PB", "BLK", " PB ", "P"},   {"CA", "BLK", " CA ", "C"},   {"CD", "BLK", " CD ", "C"},
      {"FE", "HEM", "FE  ", "FE"},  {"NA", "HEM", " NA ", "N"},   {"SE", "MSE", "SE  ", "SE"},
      {"PB", "ATP", " PB ", "P"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pdb_atom_field(c.name, c.res), c.field) << c.name << " in " << c.res;
    EXPECT_EQ(atom_element(c.name, c.res), c.element) << c.name << " in " << c.res;
  }
}

// Metals of a template group copied into a model as a block residue (BLK)
// under names that read as other elements (CA, CD, HG): the element each atom
// keeps from the file read (columns 77-78) is written in every format that
// has a place for it, and read back.  An atom that keeps none (its columns
// blank, its name in column 14, where one-letter elements' names stand) is
// written as its name and residue tell, as before.
TEST_F(ModelWriters, KeptElementsAreWrittenAndReadBack) {
  struct Case {
    const char *name, *kept;  // atom name and the file's columns 77-78
    const char* field;        // columns 13-16 of PDB and GRASP records
    const char* pdb_element;  // columns 77-78 written
    const char* cif_symbol;   // mmCIF type_symbol
    const char* gemmi;        // as the independent reader reads it
  } cases[] = {
      {"CA", "CA", "CA  ", "CA", "CA", "Ca"}, {"CD", "CD", "CD  ", "CD", "CD", "Cd"},
      {"HG", "Hg", "HG  ", "HG", "HG", "Hg"}, {"CA", "  ", " CA ", " C", "C", "C"},
      {"CD", "  ", " CD ", " C", "C", "C"},   {"O1", " O", " O1 ", " O", "O", "O"},
  };
  const size_t n = std::size(cases);
  std::string text;
  for (size_t k = 0; k < n; ++k) {
    const int i = static_cast<int>(k + 1);
    const std::string placed = strip(cases[k].kept).empty() ? " " + std::string(cases[k].name) : cases[k].name;
    text += trv_test::pdb_atom_line("HETATM", i, placed, ' ', "BLK", 'A', trv_test::pdb_residue_number(i),
                                    3.0f * static_cast<float>(i), 1.0f, 2.0f, 20.0f, cases[k].kept) +
            "\n";
  }
  const std::string in = dir + "/metals_in.pdb";
  trv_test::write_file(in, text + "END\n");
  ASSERT_EQ(read_model(in), PDB_OK);
  ASSERT_EQ(model_atoms.natm, static_cast<int>(n));
  for (size_t k = 0; k < n; ++k) {
    std::string kept(strip(cases[k].kept));
    for (char& c : kept) c = upper_char(c);
    EXPECT_EQ(symbol_text(model_atoms.element(static_cast<int>(k + 1))), kept) << k;
  }
  const std::string out = dir + "/metals.pdb";
  ASSERT_EQ(write_model(14, out, structure_view(model_atoms, model_residues, model_segments), "PDB MMCIF GRASP", " ",
                        coord_test::all_atoms(), false),
            3);
  const std::vector<std::string> pdb = atom_records(out), grasp = atom_records(dir + "/metals.grasp");
  const std::vector<std::string> cif = atom_records(dir + "/metals.cif");
  ASSERT_EQ(pdb.size(), n);
  ASSERT_EQ(grasp.size(), n);
  ASSERT_EQ(cif.size(), n);
  for (size_t k = 0; k < n; ++k) {
    const Case& c = cases[k];
    EXPECT_EQ(pdb[k].substr(12, 4), c.field) << k;
    EXPECT_EQ(pdb[k].substr(76, 2), c.pdb_element) << k;
    EXPECT_EQ(grasp[k].substr(12, 4), c.field) << k;
    // _atom_site: group_PDB id type_symbol label_atom_id ...
    std::vector<std::string> w(4);
    ASSERT_EQ(split_words(cif[k], w), 4) << cif[k];
    EXPECT_EQ(w[2], c.cif_symbol) << k;
    EXPECT_EQ(w[3], c.name) << k;
  }
  // The model read back from what was written keeps the elements again.
  ASSERT_EQ(read_model(out), PDB_OK);
  const std::vector<std::string> again = atom_records(write("metals_again.pdb", "PDB"));
  ASSERT_EQ(again.size(), n);
  for (size_t k = 0; k < n; ++k) EXPECT_EQ(again[k].substr(12), pdb[k].substr(12)) << k;

  if (!coord_test::have_gemmi()) GTEST_SKIP() << "gemmi not installed";
  for (const std::string& path : {out, dir + "/metals.cif"}) {
    const std::vector<std::string> got = trv_test::lines_of(coord_test::oracle("elements " + path));
    ASSERT_EQ(got.size(), n) << path;
    for (size_t k = 0; k < n; ++k)
      EXPECT_EQ(got[k], std::string(cases[k].name) + " " + cases[k].gemmi) << path << " atom " << k + 1;
  }
}

// A file without element columns (older tools and archives): the elements
// the model keeps and writes are those an independent reader takes from the
// place of each name, a hetero group's two-letter elements from column 13
// (chlorine, bromine, mercury, iron, calcium), one-letter ones from column
// 14, for ligands, ions, an amino acid and a water.
TEST_F(ModelWriters, ElementsOfAFileWithoutElementColumnsAsAnIndependentReaderTakesThem) {
  struct Atom {
    const char *record, *name, *res;
  } atoms[] = {
      {"ATOM  ", " N  ", "ALA"}, {"ATOM  ", " CA ", "ALA"}, {"ATOM  ", " C  ", "ALA"}, {"ATOM  ", " O  ", "ALA"},
      {"ATOM  ", " CB ", "ALA"}, {"HETATM", "CL1 ", "LIG"}, {"HETATM", "BR1 ", "LIG"}, {"HETATM", " C1 ", "LIG"},
      {"HETATM", " O1 ", "LIG"}, {"HETATM", " N1 ", "LIG"}, {"HETATM", "CL2 ", "LIG"}, {"HETATM", " S1 ", "LIG"},
      {"HETATM", "FE  ", "HEM"}, {"HETATM", " NA ", "HEM"}, {"HETATM", " C1A", "HEM"}, {"HETATM", "HG  ", " HG"},
      {"HETATM", "CA  ", " CA"}, {"HETATM", "ZN  ", " ZN"}, {"HETATM", "MG  ", " MG"}, {"HETATM", "CD  ", " CD"},
      {"HETATM", " O  ", "HOH"},
  };
  std::string text;
  int k = 0, residue = 0;
  std::string last;
  for (const Atom& a : atoms) {
    ++k;
    if (a.res != last) ++residue;
    last = a.res;
    text += trv_test::pdb_atom_line(a.record, k, a.name, ' ', a.res, 'A', trv_test::pdb_residue_number(residue),
                                    3.0f * static_cast<float>(k), 1.0f, 2.0f, 20.0f)
                .substr(0, 66) +
            "\n";
  }
  const std::string in = dir + "/no_elements.pdb";
  trv_test::write_file(in, text + "END\n");
  ASSERT_EQ(read_model(in, "PDB", true, true, false), PDB_OK);
  ASSERT_EQ(model_atoms.natm, k);
  const std::string out = write("no_elements_out.pdb", "PDB");
  if (!coord_test::have_gemmi()) GTEST_SKIP() << "gemmi not installed";
  const std::vector<std::string> want = trv_test::lines_of(coord_test::oracle("elements " + in));
  const std::vector<std::string> got = trv_test::lines_of(coord_test::oracle("elements " + out));
  ASSERT_EQ(want.size(), static_cast<size_t>(k));
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << atoms[i].name << " in " << atoms[i].res;
}

// An atom that keeps no element is written exactly as its name and residue
// tell; a protein file's own elements, kept as read, write the same records.
TEST_F(ModelWriters, AtomsKeepingNoElementAreWrittenFromTheirNames) {
  ASSERT_EQ(read_model(trv_test::pdb_data_file("1ubq.pdb"), "PDB", true, true, false), PDB_OK);
  const int natm = model_atoms.natm;
  for (const char* format : {"PDB", "GRASP", "MMCIF"}) {
    const std::string ext = std::string(".") + format;
    const std::vector<std::string> as_read = atom_records(write("read" + ext, format));
    std::vector<ElementSymbol> saved(model_atoms.element.begin_ptr(), model_atoms.element.begin_ptr() + natm);
    for (int a = 1; a <= natm; ++a) model_atoms.element(a) = ElementSymbol{};
    const std::vector<std::string> plain = atom_records(write("plain" + ext, format));
    for (int a = 1; a <= natm; ++a) model_atoms.element(a) = saved[static_cast<size_t>(a - 1)];
    ASSERT_EQ(plain.size(), static_cast<size_t>(natm)) << format;
    EXPECT_EQ(as_read, plain) << format;
    if (format[0] == 'M') continue;
    for (int k = 1; k <= natm; ++k) {
      const std::string& l = plain[static_cast<size_t>(k - 1)];
      const std::string res = fixed_len(model_residues.resnam(model_atoms.iresatm(k)), 3);
      EXPECT_EQ(l.substr(12, 4), pdb_atom_field(model_atoms.atmnam(k), res)) << format << " atom " << k;
      if (format[0] == 'P') {
        EXPECT_EQ(l.substr(76, 2), element_field(model_atoms.atmnam(k), res)) << "atom " << k;
      }
    }
  }
}

TEST_F(ModelWriters, PdbRoundTripMatchesIndependentReader) {
  ASSERT_EQ(read_model(trv_test::pdb_data_file("1ubq.pdb")), PDB_OK);
  const int natm = model_atoms.natm;
  const std::string out = write("ubq.pdb", "PDB");
  const std::vector<std::string> lines = trv_test::lines_of(trv_test::read_file(out));
  ASSERT_GT(lines.size(), 3u);
  EXPECT_EQ(lines[0].substr(0, 33), "EXPDTA    MODEL, TREVANIX Version");
  EXPECT_EQ(count_prefix(lines, "ATOM  "), natm);
  EXPECT_EQ(count_prefix(lines, "TER"), 0);  // one segment: no TER after the last atom
  EXPECT_EQ(lines.back(), "END");
  // First atom record: columns and line number 2.
  EXPECT_EQ(lines[1].substr(0, 27), "ATOM      1  N   MET A   1 ");
  EXPECT_EQ(lines[1].substr(54, 6), "  1.00");
  EXPECT_EQ(lines[1].substr(72), " 1SG N");

  // Our reader gives the model back.
  std::vector<float> x0(model_atoms.x.begin_ptr(), model_atoms.x.begin_ptr() + natm);
  ASSERT_EQ(read_model(out), PDB_OK);
  ASSERT_EQ(model_atoms.natm, natm);
  for (int i = 1; i <= natm; ++i) ASSERT_NEAR(model_atoms.x(i), x0[static_cast<size_t>(i - 1)], 0.0005f);

  if (!coord_test::have_gemmi()) GTEST_SKIP() << "gemmi not installed";
  EXPECT_EQ(coord_test::oracle("compare " + trv_test::pdb_data_file("1ubq.pdb") + " " + out),
            "ok " + std::to_string(natm) + "\n");
}

TEST_F(ModelWriters, TerRecordsAfterSegments) {
  ASSERT_EQ(read_model(trv_test::pdb_data_file("1guz_ac.pdb")), PDB_OK);
  ASSERT_EQ(model_segments.nsegm, 2);
  const std::string out = write("hb.pdb", "PDB");
  const std::vector<std::string> lines = trv_test::lines_of(trv_test::read_file(out));
  ASSERT_EQ(count_prefix(lines, "TER"), 1);
  const int a_last = model_segments.last_atom[1];
  for (size_t k = 0; k < lines.size(); ++k) {
    if (lines[k].rfind("TER", 0) != 0) continue;
    EXPECT_EQ(std::stoi(lines[k].substr(6, 5)), a_last);
    EXPECT_EQ(lines[k].substr(72, 4), " 1SG");
    EXPECT_EQ(lines[k + 1].substr(72, 4), " 2SG");  // the next atom is in segment 2
  }
  const std::string noter = write("hb_noter.pdb", "PDB", true);
  EXPECT_EQ(count_prefix(trv_test::lines_of(trv_test::read_file(noter)), "TER"), 0);
  // Read back: the same two segments.
  ASSERT_EQ(read_model(out), PDB_OK);
  EXPECT_EQ(model_segments.nsegm, 2);
  EXPECT_EQ(model_segments.last_atom[1], a_last);
  if (!coord_test::have_gemmi()) GTEST_SKIP() << "gemmi not installed";
  const std::string r = coord_test::oracle("compare " + trv_test::pdb_data_file("1guz_ac.pdb") + " " + out);
  EXPECT_EQ(r.substr(0, 3), "ok ") << r;
}

TEST_F(ModelWriters, TemperatureFactorCapAndHetatm) {
  ASSERT_EQ(read_model(trv_test::pdb_data_file("1ubq.pdb"), "PDB", true, true, false), PDB_OK);
  model_atoms.biso(1) = 1234.5f;
  model_atoms.biso(2) = -5.0f;
  const std::vector<std::string> lines = trv_test::lines_of(trv_test::read_file(write("b.pdb", "PDB")));
  EXPECT_EQ(lines[1].substr(60, 6), "999.99");
  EXPECT_EQ(lines[2].substr(60, 6), " -5.00");
  // The waters follow the file's TER record: a segment of their own, which
  // ends with a HETATM record and so gets no TER.
  EXPECT_EQ(model_segments.nsegm, 2);
  EXPECT_EQ(count_prefix(lines, "HETATM"), model_atoms.natm - model_segments.last_atom[1]);
  EXPECT_EQ(count_prefix(lines, "TER"), 1);
}

TEST_F(ModelWriters, MmcifIsReadByIndependentReader) {
  ASSERT_EQ(read_model(trv_test::pdb_data_file("1guz_ac.pdb")), PDB_OK);
  const std::string out = write("hb.cif", "MMCIF");
  const std::string text = trv_test::read_file(out);
  EXPECT_EQ(text.substr(0, 8), "data_hb\n");
  EXPECT_NE(text.find("_atom_site.Cartn_x"), std::string::npos);
  if (!coord_test::have_gemmi()) GTEST_SKIP() << "gemmi not installed";
  const std::string r = coord_test::oracle("compare " + trv_test::pdb_data_file("1guz_ac.pdb") + " " + out);
  EXPECT_EQ(r, "ok " + std::to_string(model_atoms.natm) + "\n");
}

TEST_F(ModelWriters, CifValues) {
  EXPECT_EQ(cif_value("CA"), "CA");
  EXPECT_EQ(cif_value("  "), ".");
  EXPECT_EQ(cif_value("O5'"), "O5'");
  EXPECT_EQ(cif_value("'x"), "\"'x\"");
  EXPECT_EQ(cif_value("A B"), "'A B'");
  EXPECT_EQ(cif_value("_x"), "'_x'");
  EXPECT_EQ(cif_value("?"), "'?'");
  EXPECT_EQ(cif_value("data_1"), "'data_1'");
}

TEST_F(ModelWriters, CharmmRoundTripKeepsSegmentsAndResidueNumbers) {
  ASSERT_EQ(read_model(trv_test::pdb_data_file("1guz_ac.pdb")), PDB_OK);
  model_residues.resnum(3) = "1000 ";
  model_atoms.charge(1) = 0.5f;
  const int natm = model_atoms.natm, nres = model_residues.nres;
  std::vector<float> z0(model_atoms.z.begin_ptr(), model_atoms.z.begin_ptr() + natm);
  std::vector<std::string> names(model_atoms.atmnam.begin_ptr(), model_atoms.atmnam.begin_ptr() + natm);
  const std::string out = write("hb.crd", "CHARMM");
  const std::vector<std::string> lines = trv_test::lines_of(trv_test::read_file(out));
  ASSERT_GT(lines.size(), 4u);
  EXPECT_EQ(lines[0].substr(0, 24), "* Produced by TREVANIX: ");
  EXPECT_EQ(std::stoi(lines[2]), natm);
  EXPECT_EQ(lines[3].substr(51, 4), " 1SG");
  EXPECT_EQ(lines.back().substr(51, 4), " 2SG");
  ASSERT_EQ(read_model(out, "CHARMM", false, true, true), PDB_OK);
  EXPECT_EQ(model_atoms.natm, natm);
  EXPECT_EQ(model_residues.nres, nres);
  EXPECT_EQ(model_segments.nsegm, 2);
  EXPECT_EQ(model_residues.resnum(3), "1000 ");
  EXPECT_EQ(model_residues.resnum(4), "   4 ");
  EXPECT_EQ(model_residues.chain(1), " ");
  EXPECT_FLOAT_EQ(model_atoms.charge(1), 0.5f);
  for (int i = 1; i <= natm; ++i) {
    ASSERT_NEAR(model_atoms.z(i), z0[static_cast<size_t>(i - 1)], 1e-4f);
    ASSERT_EQ(model_atoms.atmnam(i), names[static_cast<size_t>(i - 1)]);
    ASSERT_EQ(model_atoms.biso(i), 0.0f);
  }
}

TEST_F(ModelWriters, CharmmReaderCountsResiduesAsRead) {
  // Residue sequence numbers that are not 1, 2, ... and a dropped water.
  std::string t = "* title\n*\n    4\n";
  t += "    1   10 ALA  N      1.00000   2.00000   3.00000 PROA 5     0.00000\n";
  t += "    2   20 HOH  OH2    1.00000   2.00000   3.00000 PROA 6     0.00000\n";
  t += "    3   30 GLY  N      1.00000   2.00000   3.00000 PROB 7     0.10000\n";
  t += "    4   30 GLY  CA     1.00000   2.00000   3.00000 PROB 7     0.20000\n";
  const std::string path = dir + "/odd.crd";
  trv_test::write_file(path, t);
  ASSERT_EQ(read_model(path, "CHARMM"), PDB_OK);
  ASSERT_EQ(model_residues.nres, 2);
  EXPECT_EQ(model_atoms.natm, 3);
  EXPECT_EQ(model_atoms.iresatm(1), 1);
  EXPECT_EQ(model_atoms.iresatm(3), 2);
  EXPECT_EQ(model_segments.nsegm, 2);
  // A file that ends before its announced atoms leaves no model.
  trv_test::write_file(path, "* title\n   10\n" + t.substr(t.find("    1   10")));
  EXPECT_EQ(read_model(path, "CHARMM"), PDB_READ_ERROR);
  EXPECT_EQ(model_atoms.natm, 0);
}

TEST_F(ModelWriters, CharmmAndUhbdRecordsEndingInsideACoordinateAreRefused) {
  // The last atom record of a two-atom file ends after `length` characters:
  // inside x, y or z it is refused (270 with the file and its line, no
  // model), whatever digits the field holds ("   3" would be 0.00003 or
  // 0.003, a missing field 0); after z it is read.
  struct Case {
    const char* format;
    std::string head, full;  // the records before the last one; the last one whole
    size_t length;
    bool read;
    float z;
  };
  const std::string crd_head =
      "* title\n*\n    2\n    1    1 ALA  N      1.00000   2.00000   3.00000 PROA 1     0.00000\n";
  const std::string crd = "    2    1 ALA  CA    26.85000  29.02100 312.50000 PROA 1     0.00000";
  const std::string uhbd_head = "ATOM     1 ALA N        1.000   2.000   3.000   0.000\n";
  const std::string uhbd = "ATOM     1 ALA CA      26.850  29.021 312.500   0.000";
  const std::vector<Case> cases = {
      {"CHARMM", crd_head, crd, 22, false, 0},     {"CHARMM", crd_head, crd, 30, false, 0},
      {"CHARMM", crd_head, crd, 35, false, 0},     {"CHARMM", crd_head, crd, 44, false, 0},
      {"CHARMM", crd_head, crd, 49, false, 0},     {"CHARMM", crd_head, crd, 50, true, 312.5f},
      {"CHARMM", crd_head, crd, 55, true, 312.5f}, {"CHARMM", crd_head, crd, 70, true, 312.5f},
      {"UHBD", uhbd_head, uhbd, 25, false, 0},     {"UHBD", uhbd_head, uhbd, 33, false, 0},
      {"UHBD", uhbd_head, uhbd, 40, false, 0},     {"UHBD", uhbd_head, uhbd, 44, false, 0},
      {"UHBD", uhbd_head, uhbd, 45, true, 312.5f}, {"UHBD", uhbd_head, uhbd, 53, true, 312.5f},
  };
  const std::string path = dir + "/cut.txt";
  for (const Case& c : cases) {
    ASSERT_EQ(c.full.substr(c.format[0] == 'C' ? 40 : 37, c.format[0] == 'C' ? 10 : 8),
              c.format[0] == 'C' ? " 312.50000" : " 312.500");
    trv_test::fresh_status();
    trv_test::take_log();
    trv_test::capture_log();
    trv_test::write_file(path, c.head + c.full.substr(0, c.length) + "\n");
    const int st = read_model(path, c.format);
    const std::string run_log = trv_test::take_log();
    trv_test::capture_log();
    const std::string what = std::string(c.format) + " cut at " + std::to_string(c.length);
    if (c.read) {
      ASSERT_EQ(st, PDB_OK) << what;
      ASSERT_EQ(model_atoms.natm, 2) << what;
      EXPECT_FLOAT_EQ(model_atoms.x(2), 26.85f) << what;
      EXPECT_FLOAT_EQ(model_atoms.z(2), c.z) << what;
    } else {
      EXPECT_EQ(st, PDB_READ_ERROR) << what;
      EXPECT_EQ(model_atoms.natm, 0) << what;
      const std::string line = c.format[0] == 'C' ? "5" : "2";
      EXPECT_NE(run_log.find("270E> Unreadable record or unexpected end of file: " + path + " (line " + line + ")"),
                std::string::npos)
          << what << "\n"
          << run_log;
      EXPECT_GE(trv_test::error_status(), 1) << what;
    }
  }
  trv_test::fresh_status();
}

TEST_F(ModelWriters, CharmmResidueNumbersPastTheirColumnsRoundTrip) {
  // Residue numbers written as CHARMM coordinates and read back: the
  // numbers of the PDB columns, the hybrid-36 ones past 9,999 included, come
  // back in the same columns (a letter at the end of one is no insertion
  // code), and a PDB file written from the model read back holds them as the
  // model did.
  struct Case {
    const char* number;  // as the model holds it (5 characters)
    const char* resid;   // columns 57-60 of the CHARMM record
    const char* back;    // read back
  } cases[] = {
      {"   1 ", "1   ", "   1 "}, {"  12A", "12A ", "  12A"}, {"9999 ", "9999", "9999 "},
      {"A000 ", "A000", "A000 "}, {"A04I ", "A04I", "A04I "}, {"ZZZZ ", "ZZZZ", "ZZZZ "},
      {"a000 ", "a000", "a000 "}, {" -12 ", "-12 ", " -12 "}, {"1000 ", "1000", "1000 "},
  };
  ASSERT_EQ(read_model(trv_test::pdb_data_file("1ubq.pdb")), PDB_OK);
  const int n = static_cast<int>(std::size(cases));
  ASSERT_GE(model_residues.nres, n);
  for (int i = 1; i <= n; ++i) model_residues.resnum(i) = cases[i - 1].number;
  const std::string out = write("numbers.crd", "CHARMM");
  const std::vector<std::string> lines = trv_test::lines_of(trv_test::read_file(out));
  ASSERT_GT(lines.size(), 3u);
  std::vector<std::string> resid_of(static_cast<size_t>(n + 1));
  for (size_t k = 3; k < lines.size(); ++k) {
    const int ir = std::stoi(lines[k].substr(5, 5));
    if (ir >= 1 && ir <= n) resid_of[static_cast<size_t>(ir)] = lines[k].substr(56, 4);
  }
  ASSERT_EQ(read_model(out, "CHARMM"), PDB_OK);
  const std::string pdb = write("numbers.pdb", "PDB");
  for (int i = 1; i <= n; ++i) {
    EXPECT_EQ(resid_of[static_cast<size_t>(i)], cases[i - 1].resid) << cases[i - 1].number;
    EXPECT_EQ(model_residues.resnum(i), cases[i - 1].back) << cases[i - 1].number;
  }
  ASSERT_EQ(read_model(pdb), PDB_OK);
  for (int i = 1; i <= n; ++i) EXPECT_EQ(model_residues.resnum(i), cases[i - 1].back) << cases[i - 1].number;
}

TEST_F(ModelWriters, UhbdRoundTrip) {
  ASSERT_EQ(read_model(trv_test::pdb_data_file("1ubq.pdb")), PDB_OK);
  const int natm = model_atoms.natm;
  std::vector<float> y0(model_atoms.y.begin_ptr(), model_atoms.y.begin_ptr() + natm);
  const std::string out = write("ubq.uhbd", "UHBD");
  ASSERT_EQ(read_model(out, "UHBD"), PDB_OK);
  EXPECT_EQ(model_atoms.natm, natm);
  EXPECT_EQ(model_residues.nres, 76);
  EXPECT_EQ(model_segments.nsegm, 1);
  EXPECT_EQ(model_residues.resnum(76), "  76 ");
  EXPECT_EQ(model_residues.resnam(76), "GLY ");
  for (int i = 1; i <= natm; ++i) ASSERT_NEAR(model_atoms.y(i), y0[static_cast<size_t>(i - 1)], 0.0005f);
}

TEST_F(ModelWriters, GraspWritesEveryAtom) {
  ASSERT_EQ(read_model(trv_test::pdb_data_file("1ubq.pdb")), PDB_OK);
  const std::string path = dir + "/ubq.grasp";
  const std::vector<int> few = {1, 2, 3};
  write_model(14, path, structure_view(model_atoms, model_residues, model_segments), "grasp", " ", few, false);
  const std::vector<std::string> lines = trv_test::lines_of(trv_test::read_file(path));
  EXPECT_EQ(lines[0], "GRASP PDB FILE");
  EXPECT_EQ(lines[1], "FORMAT NUMBER= 1");
  EXPECT_EQ(count_prefix(lines, "ATOM  "), model_atoms.natm);
  EXPECT_EQ(lines[3].size(), 67u);
}

TEST_F(ModelWriters, SeveralFormatsEachGetTheirOwnFile) {
  ASSERT_EQ(read_model(trv_test::pdb_data_file("1ubq.pdb")), PDB_OK);
  const std::string base = dir + "/model.pdb";
  const std::vector<int> list = coord_test::all_atoms();
  EXPECT_EQ(write_model(14, base, structure_view(model_atoms, model_residues, model_segments), "PDB MMCIF CHARMM", " ", list, false), 3);
  EXPECT_EQ(trv_test::read_file(base).substr(0, 6), "EXPDTA");
  EXPECT_EQ(trv_test::read_file(dir + "/model.cif").substr(0, 5), "data_");
  EXPECT_EQ(trv_test::read_file(dir + "/model.crd").substr(0, 2), "* ");
  EXPECT_EQ(write_model(14, dir + "/x.pdb", structure_view(model_atoms, model_residues, model_segments), "PDBX", " ", list, false), 0);

  const std::vector<std::string> none;
  const std::vector<std::string> taken = {"a/m.cif"};
  EXPECT_EQ(second_format_name("a/m.pdb", ".cif", none), "a/m.cif");
  EXPECT_EQ(second_format_name("a/m.B99990001", ".cif", none), "a/m.B99990001.cif");
  EXPECT_EQ(second_format_name("a/m.cif", ".cif", taken), "a/m.cif.cif");
}

TEST_F(ModelWriters, TransformedCopyAndRefusalOfItsOwnInput) {
  const std::string in = trv_test::pdb_data_file("1ubq.pdb");
  const std::string out = dir + "/moved.pdb";
  const float r[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const float t0[3] = {0, 0, 0};
  ASSERT_EQ(wrpdb3(11, 14, in, out, r, t0), 0);
  const std::vector<std::string> a = trv_test::lines_of(trv_test::read_file(in));
  const std::vector<std::string> b = trv_test::lines_of(trv_test::read_file(out));
  ASSERT_EQ(b.size(), a.size() + 1);
  EXPECT_EQ(b[0].substr(0, 6), "EXPDTA");
  for (size_t k = 0; k < a.size(); ++k) {
    const std::string ak(trim(a[k]));
    if (ak.rfind("ATOM", 0) == 0 || ak.rfind("HETATM", 0) == 0) {
      EXPECT_EQ(b[k + 1].substr(0, 30), ak.substr(0, 30)) << k;
      EXPECT_EQ(b[k + 1].substr(54), ak.substr(54)) << k;
      for (int c = 0; c < 3; ++c)
        EXPECT_FLOAT_EQ(std::stof(b[k + 1].substr(30 + 8 * c, 8)), std::stof(ak.substr(30 + 8 * c, 8))) << k;
    } else {
      EXPECT_EQ(b[k + 1], ak) << k;
    }
  }
  // A shift by 1 A in x.
  const float t1[3] = {1, 0, 0};
  ASSERT_EQ(wrpdb3(11, 14, in, out, r, t1), 0);
  const std::vector<std::string> c = trv_test::lines_of(trv_test::read_file(out));
  for (size_t k = 0; k < a.size(); ++k) {
    if (a[k].rfind("ATOM", 0) != 0) continue;
    EXPECT_NEAR(std::stof(c[k + 1].substr(30, 8)), std::stof(a[k].substr(30, 8)) + 1.0f, 0.0015f);
    EXPECT_EQ(c[k + 1].substr(54), std::string(trim(a[k])).substr(54));
    break;
  }
  // Writing onto its own input is refused and leaves the input intact.
  const std::string copy = dir + "/self.pdb";
  trv_test::write_file(copy, trv_test::read_file(in));
  EXPECT_EQ(wrpdb3(11, 14, copy, copy, r, t1), 1);
  EXPECT_EQ(trv_test::read_file(copy), trv_test::read_file(in));
}

TEST_F(ModelWriters, TransformedCopyRefusesARecordEndingInsideACoordinate) {
  // The transformed copy of a file whose last atom record (a hydrogen, which
  // the model reader would not take) ends inside x, y or z: refused (270),
  // no file written; ending after z, copied.
  const std::string atom = "ATOM      1  N   MET A   1      27.340  24.430   2.614  1.00  9.67           N";
  const std::string h = "ATOM      2  H   MET A   1      26.850  29.021 312.500";
  const float r[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const float t[3] = {1, 0, 0};
  for (const size_t length : {35u, 44u, 49u, 50u, 53u, 54u}) {
    const std::string in = dir + "/cut_" + std::to_string(length) + ".pdb";
    const std::string out = dir + "/moved_" + std::to_string(length) + ".pdb";
    trv_test::write_file(in, atom + "\n" + h.substr(0, length) + "\nEND\n");
    trv_test::fresh_status();
    trv_test::take_log();
    trv_test::capture_log();
    const int st = wrpdb3(11, 14, in, out, r, t);
    const std::string run_log = trv_test::take_log();
    trv_test::capture_log();
    if (length >= 54) {
      EXPECT_EQ(st, 0) << length;
      const std::vector<std::string> lines = trv_test::lines_of(trv_test::read_file(out));
      ASSERT_GE(lines.size(), 3u) << length;
      EXPECT_EQ(lines[2].substr(30, 24), "  27.850  29.021 312.500") << length;
    } else {
      EXPECT_EQ(st, 1) << length;
      EXPECT_FALSE(std::ifstream(out).good()) << length;
      EXPECT_NE(run_log.find("270E> Unreadable record or unexpected end of file: " + in), std::string::npos)
          << length << "\n"
          << run_log;
    }
  }
  trv_test::fresh_status();
}

TEST_F(ModelWriters, NumbersPastTheirColumnsAreNeverAsterisks) {
  // 20,010 residues of five atoms (100,050 atoms), numbered as gemmi writes
  // them past 9,999 residues and 99,999 atoms.  The PDB and GRASP files
  // number them in the hybrid-36 form and the PDB file reads back as the
  // same residues; mmCIF writes the residue numbers as integers; CHARMM and
  // UHBD, whose columns hold decimal numbers only, refuse the file (228).
  const int nres = 20010, per = 5;
  std::string text;
  const char* names[per] = {" N  ", " CA ", " C  ", " O  ", " CB "};
  for (int r = 1; r <= nres; ++r)
    for (int k = 0; k < per; ++k) {
      const int serial = (r - 1) * per + k + 1;
      char buf[100];
      std::snprintf(buf, sizeof buf, "ATOM  %5s %4s ALA A%4s    %8.3f%8.3f%8.3f  1.00 10.00           %c",
                    hybrid36_text(serial, 5).c_str(), names[k], hybrid36_text(r, 4).c_str(), 0.5 * (r % 100),
                    0.5 * ((r / 100) % 100) + 0.3 * k, 0.5 * (r / 10000), names[k][1]);
      text += std::string(buf) + "\n";
    }
  const std::string in = dir + "/big.pdb";
  trv_test::write_file(in, text + "END\n");
  ASSERT_EQ(read_model(in), PDB_OK);
  ASSERT_EQ(model_residues.nres, nres);
  ASSERT_EQ(model_atoms.natm, nres * per);
  EXPECT_EQ(model_residues.resnum(10000), "A000 ");

  const std::string pdb = write("big_out.pdb", "PDB"), grasp = write("big_out.grasp", "GRASP");
  for (const std::string& path : {pdb, grasp}) {
    const std::vector<std::string> lines = trv_test::lines_of(trv_test::read_file(path));
    ASSERT_EQ(count_prefix(lines, "ATOM  "), nres * per) << path;
    for (const auto& l : lines) ASSERT_EQ(l.find('*'), std::string::npos) << path << ": " << l;
    std::string last;
    for (const auto& l : lines)
      if (l.rfind("ATOM  ", 0) == 0) last = l;
    EXPECT_EQ(last.substr(6, 5), hybrid36_text(nres * per, 5)) << path;
    EXPECT_EQ(last.substr(22, 4), hybrid36_text(nres, 4)) << path;
  }
  const std::string cif = write("big_out.cif", "MMCIF");
  const std::vector<std::string> cif_lines = trv_test::lines_of(trv_test::read_file(cif));
  ASSERT_GE(cif_lines.size(), 2u);
  EXPECT_NE(cif_lines[cif_lines.size() - 2].find(" 20010 ALA A CB 1"), std::string::npos)
      << cif_lines[cif_lines.size() - 2];

  for (const char* format : {"CHARMM", "UHBD"}) {
    const std::string path = write(std::string("big_out.") + format, format);
    EXPECT_FALSE(std::ifstream(path).good()) << format;
    EXPECT_GE(trv_test::error_status(), 1) << format;
    trv_test::fresh_status();
  }

  ASSERT_EQ(read_model(pdb), PDB_OK);
  EXPECT_EQ(model_residues.nres, nres);
  EXPECT_EQ(model_atoms.natm, nres * per);
  EXPECT_EQ(model_residues.resnum(nres), hybrid36_text(nres, 4) + " ");
}
