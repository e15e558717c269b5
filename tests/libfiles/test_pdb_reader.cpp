// PDB reader: acceptance and renaming, records, ranges, segments, header
// fields, failures, and comparison with an independent reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "coord_fixture.h"
#include "libfiles/pdb_reader.h"
#include "pdb_text.h"
#include "shell/strings.h"

using namespace trv;
using coord_test::read_model;
using trv_test::pdb_atom_line;

namespace {

std::string write_temp(const std::string& name, const std::string& text) {
  const std::string dir = trv_test::temp_dir("pdbreader_" + name);
  const std::string path = dir + "/" + name;
  trv_test::write_file(path, text);
  return path;
}

// A small two-chain file: A 1-3 (3 atoms each residue but 2 for residue 2),
// TER, B 1-2, HETATM water and a ligand, then a second model.
std::string two_chain_file() {
  std::ostringstream s;
  s << "HEADER    TEST PROTEIN                            01-JAN-00   1ABC              \n";
  s << "COMPND    MOL_ID: 1;                                                            \n";
  s << "COMPND   2 MOLECULE: TEST;                                                      \n";
  s << "SOURCE    ORGANISM: NONE                                                        \n";
  s << "EXPDTA    SOLUTION NMR                                                          \n";
  s << "REMARK   2 RESOLUTION. 1.80 ANGSTROMS.                                          \n";
  s << "MODEL        1\n";
  int n = 0;
  s << pdb_atom_line("ATOM", ++n, " N", ' ', "ALA", 'A', "   1 ", 1, 2, 3, 10) << "\n";
  s << pdb_atom_line("ATOM", ++n, " CA", ' ', "ALA", 'A', "   1 ", 2, 2, 3, 11) << "\n";
  s << pdb_atom_line("ATOM", ++n, " N", ' ', "GLY", 'A', "   2 ", 3, 2, 3, 12) << "\n";
  s << pdb_atom_line("ATOM", ++n, " CA", 'A', "GLY", 'A', "   2 ", 4, 2, 3, 13) << "\n";
  s << pdb_atom_line("ATOM", ++n, " CA", 'B', "GLY", 'A', "   2 ", 4.5f, 2, 3, 13) << "\n";
  s << pdb_atom_line("ATOM", ++n, " N", ' ', "SER", 'A', "   2A", 5, 2, 3, 14) << "\n";
  s << pdb_atom_line("ATOM", ++n, " H", ' ', "SER", 'A', "   2A", 5, 2, 4, 14) << "\n";
  s << pdb_atom_line("ATOM", ++n, " D", ' ', "SER", 'A', "   2A", 5, 2, 5, 14) << "\n";
  s << "TER       9      SER A   2A\n";
  s << "TER      10      SER A   2A\n";
  s << pdb_atom_line("HETATM", ++n, "SE", ' ', "MSE", 'B', "   1 ", 6, 2, 3, 15) << "\n";
  s << pdb_atom_line("ATOM", ++n, " Q1", ' ', "MSE", 'B', "   1 ", 6, 2, 3, 15) << "\n";
  s << pdb_atom_line("ATOM", ++n, " CA", ' ', "LYS", 'B', "   2 ", 7, 2, 3, 16) << "\n";
  s << pdb_atom_line("HETATM", ++n, " O", ' ', "HOH", 'B', " 101 ", 8, 2, 3, 17) << "\n";
  s << pdb_atom_line("HETATM", ++n, " C1", ' ', "LIG", 'B', " 201 ", 9, 2, 3, 18) << "\n";
  s << "TER\n";
  s << "ENDMDL\n";
  s << "MODEL        2\n";
  s << pdb_atom_line("ATOM", 1, " N", ' ', "ALA", 'A', "   1 ", 1, 2, 3, 10) << "\n";
  s << "ENDMDL\nEND\n";
  return s.str();
}

struct ReadOut {
  std::vector<float> x, y, z, b;
  std::vector<std::string> atn, resn, resnum, chain;
  std::vector<ElementSymbol> element;
  std::vector<int> iresatm, iatmr1, sfirst, slast;
  int natm = 0, nres = 0, status = 0;
  SegmentOut seg;
  std::string header;
  PdbHeaderFields opt;
  ReadOut() : x(100), y(100), z(100), b(100), atn(100, "    "), resn(50, "   "), resnum(50, "     "), chain(50, " "),
              element(100, ElementSymbol{{'?', '?'}}), iresatm(100), iatmr1(50), sfirst(60), slast(60) {}
  CoordArrays arrays() {
    return CoordArrays{x, y, z, b, atn, iresatm, resn, resnum, chain, iatmr1, element};
  }
};

// One atom record a residue (numbered from 1) for each case: its record
// name, atom field, residue name and element columns.
template <class Cases>
std::string records_of(const Cases& cases) {
  std::string text;
  int k = 0;
  for (const auto& c : cases) {
    ++k;
    text += trv_test::pdb_atom_line(c.record, k, c.atom, ' ', c.res, 'A', trv_test::pdb_residue_number(k),
                                    static_cast<float>(k), 2, 3, 10, c.columns) +
            "\n";
  }
  return text;
}

ReadOut run_rdpdb(const std::string& path, bool water, bool hetero, bool hydrogen, ResidueRange range = {},
                  bool counting = false) {
  ReadOut r;
  r.seg = SegmentOut{r.sfirst, r.slast, 60, 0};
  ModelReadOptions o;
  o.water = water;
  o.hetero = hetero;
  o.hydrogen = hydrogen;
  o.range = range;
  o.maxatm = 100;
  o.maxres = 50;
  r.status = rdpdb(11, path, o, r.arrays(), r.natm, r.nres, &r.header, r.seg, counting, &r.opt);
  return r;
}

class PdbReader : public coord_test::LoggedTest {};

}  // namespace

TEST_F(PdbReader, AcceptanceAndRenamingTable) {
  struct Case {
    const char* rec;
    const char* res;
    char alt;
    const char* atom;
    bool water, hydrogen, hetero;
    const char* element;
    bool keep;
    const char* rec_after;
    const char* res_after;
    const char* atom_after;
  } cases[] = {
      {"HETATM", "MSE", ' ', "SE  ", false, false, false, "", true, "ATOM  ", "MET", " SD "},
      {"HETATM", "MSE", ' ', " SE ", false, false, false, "", true, "ATOM  ", "MET", " SD "},
      {"HETATM", "MEX", ' ', " CA ", false, false, false, "", true, "ATOM  ", "CYS", " CA "},
      {"ATOM  ", "GLU", ' ', " OE ", false, false, false, "", true, "ATOM  ", "GLU", " OE1"},
      {"HETATM", "HOH", ' ', " O  ", false, false, true, "", false, "HETATM", "HOH", " O  "},
      {"HETATM", "HOH", ' ', " O  ", true, false, false, "", true, "HETATM", "HOH", " O  "},
      {"ATOM  ", "HOH", ' ', " O  ", false, false, true, "", false, "ATOM  ", "HOH", " O  "},
      {"HETATM", "LIG", ' ', " C1 ", true, false, false, "", false, "HETATM", "LIG", " C1 "},
      {"HETATM", "LIG", ' ', " C1 ", false, false, true, "", true, "HETATM", "LIG", " C1 "},
      {"ATOM  ", "XYZ", ' ', " CA ", false, false, false, "", true, "ATOM  ", "XYZ", " CA "},
      {"ATOM  ", "ALA", ' ', " HA ", false, false, false, "", false, "ATOM  ", "ALA", " HA "},
      {"ATOM  ", "ALA", ' ', " HA ", false, true, false, "", true, "ATOM  ", "ALA", " HA "},
      {"ATOM  ", "ALA", ' ', "1HB ", false, false, false, "", false, "ATOM  ", "ALA", "1HB "},
      {"ATOM  ", "ALA", ' ', " D  ", false, false, false, "", false, "ATOM  ", "ALA", " D  "},
      {"ATOM  ", "ALA", ' ', " DB2", false, false, false, " D", false, "ATOM  ", "ALA", " DB2"},
      {"HETATM", "HG ", ' ', "HG  ", false, false, true, "HG", true, "HETATM", "HG ", "HG  "},
      {"ATOM  ", "ALA", ' ', " QB ", false, true, false, "", false, "ATOM  ", "ALA", " QB "},
      {"ATOM  ", "ALA", ' ', " UNK", false, true, false, "", false, "ATOM  ", "ALA", " UNK"},
      {"ATOM  ", "ALA", 'B', " CA ", false, true, false, "", false, "ATOM  ", "ALA", " CA "},
      {"ATOM  ", "ALA", 'A', " CA ", false, true, false, "", true, "ATOM  ", "ALA", " CA "},
      {"ATOM  ", "ALA", '1', " CA ", false, true, false, "", true, "ATOM  ", "ALA", " CA "},
      {"ANISOU", "ALA", ' ', " CA ", true, true, true, "", false, "ANISOU", "ALA", " CA "},
  };
  WaterMemo memo;  // shared by all cases: the same answers as without it
  for (const Case& c : cases) {
    std::string rec = c.rec, res = c.res, atom = c.atom;
    EXPECT_EQ(accept_pdb_atom(rec, res, c.alt, atom, c.water, c.hydrogen, c.hetero, c.element), c.keep)
        << c.rec << " " << c.res << " " << c.atom;
    std::string rec2 = c.rec, res2 = c.res, atom2 = c.atom;
    EXPECT_EQ(accept_pdb_atom(rec2, res2, c.alt, atom2, c.water, c.hydrogen, c.hetero, c.element, &memo), c.keep)
        << c.rec << " " << c.res << " " << c.atom << " (memo)";
    EXPECT_EQ(rec, c.rec_after) << c.res << c.atom;
    EXPECT_EQ(res, c.res_after) << c.res << c.atom;
    EXPECT_EQ(atom, c.atom_after) << c.res << c.atom;
  }
}

// Columns 77-78: the element symbol each atom keeps, upper case and
// left-adjusted; blank where the columns hold none (or no symbol), and for an
// atom the reader renames (its new name tells its element).
TEST_F(PdbReader, ElementColumnsAreKept) {
  struct Case {
    const char *record, *atom, *res, *columns;
    const char* kept;
  } cases[] = {
      {"HETATM", "CA  ", "CA ", "CA", "CA"}, {"HETATM", "CD  ", "CD ", "Cd", "CD"},
      {"HETATM", "HG  ", "HG ", "hg", "HG"}, {"ATOM  ", " CA ", "ALA", " C", "C"},
      {"ATOM  ", " N  ", "ALA", "N ", "N"},  {"ATOM  ", " CB ", "ALA", "  ", ""},
      {"HETATM", " C1 ", "LIG", " 1", ""},   {"HETATM", " C2 ", "LIG", "C1", ""},
      {"HETATM", "SE  ", "MSE", "SE", ""},
  };
  std::string text = records_of(cases);
  int k = static_cast<int>(std::size(cases));
  // A record that ends before column 77 gives no element.
  ++k;
  text += trv_test::pdb_atom_line("ATOM  ", k, " CA ", ' ', "GLY", 'A', trv_test::pdb_residue_number(k), 1, 2, 3, 10)
              .substr(0, 66) +
          "\n";
  ReadOut r = run_rdpdb(write_temp("elements.pdb", text), false, true, false);
  ASSERT_EQ(r.status, PDB_OK);
  ASSERT_EQ(r.natm, k);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(symbol_text(r.element[i]), cases[i].kept)
        << cases[i].atom << " " << cases[i].res << " '" << cases[i].columns << "'";
  EXPECT_EQ(r.atn[std::size(cases) - 1], "SD  ");
  EXPECT_EQ(symbol_text(r.element[static_cast<size_t>(k - 1)]), "");
  // The counting pass stores none.
  ReadOut c = run_rdpdb(write_temp("elements.pdb", text), false, true, false, {}, true);
  EXPECT_EQ(symbol_text(c.element[0]), "??");
}

// Files without element columns (older tools and archives): the place of the
// name tells a hetero group's two-letter elements, which start in column 13
// (CL1, BR1, a mercury HG), from one-letter ones in column 14 (C1) and from
// a hydrogen's four-character name (HG11).  A mercury is no hydrogen: it is
// read with the hydrogens left out.  Amino acids and waters are read by
// their names wherever they stand (a misplaced CA of an alanine is a carbon),
// and a file's own columns 77-78 are read as they stand.
TEST_F(PdbReader, ElementsOfAFileWithoutElementColumns) {
  struct Case {
    const char *record, *atom, *res, *columns;
    const char* kept;  // the element kept; nullptr: the atom is left out (a hydrogen)
  } cases[] = {
      {"HETATM", "CL1 ", "LIG", "", "CL"}, {"HETATM", "BR1 ", "LIG", "", "BR"}, {"HETATM", "HG  ", "HG ", "", "HG"},
      {"HETATM", "FE  ", "HEM", "", "FE"}, {"HETATM", "CD  ", "LIG", "", "CD"}, {"HETATM", "CA  ", " CA", "", "CA"},
      {"HETATM", " C1 ", "LIG", "", ""},   {"HETATM", "C1  ", "LIG", "", ""},   {"HETATM", " CA ", " CA", "", ""},
      {"HETATM", "HG11", "LIG", "", nullptr}, {"ATOM  ", " HG ", "SER", "", nullptr},
      {"ATOM  ", "CA  ", "ALA", "", ""},   {"ATOM  ", "HD21", "ASN", "", nullptr}, {"HETATM", "NA  ", "HOH", "", ""},
      {"HETATM", "CL1 ", "LIG", " C", "C"}, {"HETATM", "HG  ", "HG ", " H", nullptr},
  };
  const std::string text = records_of(cases);
  const int k = static_cast<int>(std::size(cases));
  ReadOut r = run_rdpdb(write_temp("no_elements.pdb", text), true, true, false);
  ASSERT_EQ(r.status, PDB_OK);
  size_t i = 0;
  for (const Case& c : cases) {
    if (!c.kept) continue;
    ASSERT_LT(i, static_cast<size_t>(r.natm)) << c.atom << " in " << c.res;
    EXPECT_EQ(r.atn[i], fixed_len(strip(c.atom), 4)) << c.atom << " in " << c.res;
    EXPECT_EQ(symbol_text(r.element[i]), c.kept) << c.atom << " in " << c.res << " '" << c.columns << "'";
    ++i;
  }
  EXPECT_EQ(static_cast<size_t>(r.natm), i);
  ReadOut h = run_rdpdb(write_temp("no_elements.pdb", text), true, true, true);
  ASSERT_EQ(h.natm, k);
  // With the hydrogens read, a hydrogen keeps the element of its columns, or
  // none: its name tells it.
  for (size_t j = 0; j < std::size(cases); ++j) {
    if (cases[j].kept) continue;
    EXPECT_EQ(symbol_text(h.element[j]), cases[j].columns[0] ? "H" : "") << cases[j].atom;
  }
}

TEST_F(PdbReader, RecordsSegmentsHeaderAndFirstModel) {
  const std::string path = write_temp("two.pdb", two_chain_file());
  ReadOut r = run_rdpdb(path, false, false, false);
  ASSERT_EQ(r.status, PDB_OK);
  // A: ALA(N,CA) GLY(N,CA altloc A) SER 2A(N); B: MET(SD) LYS(CA).  Water,
  // ligand, hydrogen, deuterium, Q atom, altloc B and model 2 dropped.
  EXPECT_EQ(r.natm, 7);
  EXPECT_EQ(r.nres, 5);
  EXPECT_EQ(r.seg.count, 2);
  EXPECT_EQ(r.sfirst[0], 1);
  EXPECT_EQ(r.slast[0], 3);
  EXPECT_EQ(r.sfirst[1], 4);
  EXPECT_EQ(r.slast[1], 5);
  EXPECT_EQ(r.resn[3], "MET");
  EXPECT_EQ(r.atn[5], "SD  ");
  EXPECT_EQ(r.resnum[2], "   2A");
  EXPECT_EQ(r.chain[3], "B");
  EXPECT_EQ(r.iatmr1[2], 5);
  EXPECT_EQ(r.iresatm[6], 5);
  EXPECT_FLOAT_EQ(r.x[3], 4.0f);   // the altloc A atom, not B
  EXPECT_FLOAT_EQ(r.b[6], 16.0f);
  EXPECT_EQ(r.header.substr(0, 20), "HEADER    TEST PROTE");
  EXPECT_EQ(r.opt.entry_type, "structureN");
  EXPECT_FLOAT_EQ(r.opt.resolution, 1.80f);  // the later REMARK 2 record decides
  // Columns 10 on of each record, column 10 blanked (the continuation
  // number too), colons blanked, behind the text so far.
  EXPECT_EQ(std::string(trim(r.opt.name)), " MOL_ID  1;  MOLECULE  TEST;");
  EXPECT_EQ(std::string(trim(r.opt.source)), " ORGANISM  NONE");

  // The counting pass gives the same counts and segments.
  ReadOut c = run_rdpdb(path, false, false, false, {}, true);
  EXPECT_EQ(c.natm, r.natm);
  EXPECT_EQ(c.nres, r.nres);
  EXPECT_EQ(c.seg.count, r.seg.count);

  // Water and hetero switches on: water and ligand join chain B's segment.
  ReadOut w = run_rdpdb(path, true, true, true);
  EXPECT_EQ(w.natm, 11);
  EXPECT_EQ(w.nres, 7);
  EXPECT_EQ(w.seg.count, 2);
}

TEST_F(PdbReader, ResidueRanges) {
  const std::string path = write_temp("two.pdb", two_chain_file());
  struct Case {
    const char *id1, *id2;
    char c1, c2;
    int natm, nres, status;
  } cases[] = {
      {"FIRST", "END", '@', '@', 7, 5, PDB_OK},
      {"FIRST", "LAST", 'B', 'B', 2, 2, PDB_OK},
      {"FIRST", "LAST", 'A', 'A', 5, 3, PDB_OK},
      {"2A", "1", 'A', 'B', 2, 2, PDB_OK},   // 2A of chain A to 1 of chain B
      {"2", "2", 'A', 'A', 2, 1, PDB_OK},     // 2 is not 2A
      {"99", "END", 'A', '@', 0, 0, PDB_NO_ATOMS},
  };
  for (const Case& c : cases) {
    ReadOut r = run_rdpdb(path, false, false, false, ResidueRange{c.id1, c.id2, c.c1, c.c2});
    EXPECT_EQ(r.status, c.status) << c.id1 << "-" << c.id2;
    EXPECT_EQ(r.natm, c.natm) << c.id1 << "-" << c.id2;
    EXPECT_EQ(r.nres, c.nres) << c.id1 << "-" << c.id2;
  }
}

TEST_F(PdbReader, MissingFileAndUnreadableRecord) {
  ReadOut r = run_rdpdb("/nonexistent/dir/none.pdb", false, false, false);
  EXPECT_EQ(r.status, PDB_OPEN_FAILED);
  std::string bad = pdb_atom_line("ATOM", 1, " N", ' ', "ALA", 'A', "   1 ", 1, 2, 3, 10) + "\n";
  std::string broken = pdb_atom_line("ATOM", 2, " CA", ' ', "ALA", 'A', "   1 ", 1, 2, 3, 10);
  broken.replace(30, 8, "  xx.yyy");
  const std::string path = write_temp("bad.pdb", bad + broken + "\n");
  ReadOut b = run_rdpdb(path, false, false, false);
  EXPECT_EQ(b.status, PDB_READ_ERROR);
  EXPECT_GE(trv_test::error_status(), 1);
}

TEST_F(PdbReader, UbiquitinMatchesIndependentReader) {
  ASSERT_EQ(read_model(trv_test::pdb_data_file("1ubq.pdb")), PDB_OK);
  EXPECT_EQ(model_segments.nsegm, 1);
  EXPECT_EQ(model_residues.nres, 76);
  EXPECT_EQ(model_residues.resnam(1), "MET ");
  EXPECT_EQ(model_residues.irestyp(1), restyp_from_name4("MET"));
  EXPECT_EQ(model_segments.last_atom[1], model_atoms.natm);
  EXPECT_EQ(std::string(trim(model_file_header.fields.entry_type)), "structureX");
  EXPECT_FLOAT_EQ(model_file_header.fields.resolution, 1.8f);
  if (!coord_test::have_gemmi()) GTEST_SKIP() << "gemmi not installed";
  std::istringstream in(coord_test::oracle("count " + trv_test::pdb_data_file("1ubq.pdb")));
  int n = 0, r = 0, c = 0;
  in >> n >> r >> c;
  EXPECT_EQ(model_atoms.natm, n);
  EXPECT_EQ(model_residues.nres, r);
}

TEST_F(PdbReader, NmrFileYieldsFirstModelOnly) {
  ASSERT_EQ(read_model(trv_test::pdb_data_file("1d3z.pdb"), "PDB", false, true, true), PDB_OK);
  EXPECT_EQ(model_residues.nres, 76);
  EXPECT_EQ(std::string(trim(model_file_header.fields.entry_type)), "structureN");
  EXPECT_FLOAT_EQ(model_file_header.fields.resolution, -1.0f);
  if (!coord_test::have_gemmi()) GTEST_SKIP() << "gemmi not installed";
  std::istringstream in(coord_test::oracle("count " + trv_test::pdb_data_file("1d3z.pdb") + " keepH"));
  int n = 0;
  in >> n;
  EXPECT_EQ(model_atoms.natm, n);
}

TEST_F(PdbReader, RangeOfChainAAndEmptyRange) {
  ASSERT_EQ(read_model(trv_test::pdb_data_file("1guz_ac.pdb"), "PDB", false, true, false,
                       ResidueRange{"10", "20", 'A', 'A'}),
            PDB_OK);
  ASSERT_EQ(model_residues.nres, 11);
  for (int i = 1; i <= 11; ++i) {
    EXPECT_EQ(std::string(strip(model_residues.resnum(i))), std::to_string(9 + i));
    EXPECT_EQ(model_residues.chain(i), "A");
  }
  // A range that matches nothing: message 303 and no model.
  EXPECT_EQ(read_model(trv_test::pdb_data_file("1guz_ac.pdb"), "PDB", false, true, false,
                       ResidueRange{"999", "END", 'A', '@'}),
            PDB_NO_ATOMS);
  EXPECT_EQ(model_atoms.natm, 0);
  EXPECT_EQ(model_residues.nres, 0);
  TearDown();
  EXPECT_NE(log.find("_303"), std::string::npos);
  trv_test::capture_log();
}

TEST_F(PdbReader, FailedReadsLeaveNoHalfModel) {
  ASSERT_EQ(read_model(trv_test::pdb_data_file("1ubq.pdb")), PDB_OK);
  const int natm = model_atoms.natm;
  // A missing file changes nothing.
  EXPECT_EQ(read_model("/nonexistent/none.pdb"), PDB_OPEN_FAILED);
  EXPECT_EQ(model_atoms.natm, natm);
  EXPECT_EQ(model_residues.nres, 76);
  // A file whose tenth atom record does not read leaves an empty model.
  std::string text = trv_test::read_file(trv_test::pdb_data_file("1ubq.pdb"));
  const size_t p = text.find("ATOM     10 ");
  ASSERT_NE(p, std::string::npos);
  text.replace(p + 30, 8, " bad num");
  const std::string path = write_temp("broken.pdb", text);
  EXPECT_EQ(read_model(path), PDB_READ_ERROR);
  EXPECT_EQ(model_atoms.natm, 0);
  EXPECT_EQ(model_residues.nres, 0);
  EXPECT_EQ(model_segments.nsegm, 0);
}

TEST_F(PdbReader, UnknownFormatWordIsAnErrorAndKeepsTheModel) {
  ASSERT_EQ(read_model(trv_test::pdb_data_file("1ubq.pdb")), PDB_OK);
  const int natm = model_atoms.natm, nseg = model_segments.nsegm;
  const std::string got = trv_test::logged([&] {
    trv::ModelReadOptions o;
    o.format = "XYZ";
    o.hetero = true;
    o.maxatm = trv::cap::MAXATM;
    o.maxres = trv::cap::MAXRES;
    trv::StructureRef t = trv::structure_ref(trv::model_atoms, trv::model_residues);
    EXPECT_EQ(trv::rdatm(11, trv_test::pdb_data_file("1ubq.pdb"), t, trv::model_segments, o, false),
              PDB_UNKNOWN_FORMAT);
    EXPECT_EQ(t.natm, natm);
  });
  EXPECT_TRUE(trv_test::has_message(got, 547)) << got;
  EXPECT_EQ(trv_test::error_status(), 1);
  EXPECT_EQ(model_atoms.natm, natm);
  EXPECT_EQ(model_segments.nsegm, nseg);
}

TEST_F(PdbReader, ReadingPassAfterCountingGivesTheFileAsItIsThen) {
  // The reading pass takes the numbers its counting pass converted only for
  // the file as it was counted and the same settings: the same values as a
  // reading pass alone, and the new values when the file changed between.
  const std::string path = write_temp("count_read.pdb", two_chain_file());
  const ReadOut alone = run_rdpdb(path, true, true, true);
  run_rdpdb(path, true, true, true, {}, true);
  const ReadOut after = run_rdpdb(path, true, true, true);
  ASSERT_EQ(after.status, PDB_OK);
  EXPECT_EQ(after.natm, alone.natm);
  EXPECT_EQ(after.x, alone.x);
  EXPECT_EQ(after.y, alone.y);
  EXPECT_EQ(after.z, alone.z);
  EXPECT_EQ(after.b, alone.b);
  // Settings that accept other atoms: the memo is not taken.
  run_rdpdb(path, true, true, true, {}, true);
  const ReadOut fewer = run_rdpdb(path, false, false, false);
  EXPECT_EQ(fewer.natm, 7);
  EXPECT_FLOAT_EQ(fewer.x[5], 6.0f);  // MET SD of chain B
  // The file rewritten between the passes (other coordinates, other size).
  run_rdpdb(path, false, false, false, {}, true);
  std::string text = two_chain_file();
  const std::string from = pdb_atom_line("ATOM", 1, " N", ' ', "ALA", 'A', "   1 ", 1, 2, 3, 10);
  const std::string to = pdb_atom_line("ATOM", 1, " N", ' ', "ALA", 'A', "   1 ", -71.5f, 2, 3, 10);
  text.replace(text.find(from), from.size(), to);
  text += "REMARK   changed\n";
  trv_test::write_file(path, text);
  const ReadOut changed = run_rdpdb(path, false, false, false);
  ASSERT_EQ(changed.status, PDB_OK);
  EXPECT_FLOAT_EQ(changed.x[0], -71.5f);
}

namespace {

// One pseudo-atom record: kind and count "(5x,i3,1x,i3)", atoms "(13x,9999(i4,1x))".
std::string pseudo_record(int kind, const std::vector<int>& atoms) {
  char head[16];
  std::snprintf(head, sizeof head, "PSEUD%3d %3d ", kind, static_cast<int>(atoms.size()));
  std::string rec = head;
  for (const int a : atoms) {
    char f[8];
    std::snprintf(f, sizeof f, "%4d ", a);
    rec += f;
  }
  return rec + "\n";
}

}  // namespace

TEST_F(PdbReader, PseudoAtomDefinitionsFillTheTableAndTheAtomSlots) {
  // Kind 2 on atoms 1-4, kind 6 on atoms 2 and 9 of a 5-atom model (9: message 299).
  const std::string path = write_temp("pseudo.def", pseudo_record(2, {1, 2, 3, 4}) + pseudo_record(6, {2, 9}));
  const std::vector<std::string> kind_names = {"K1", "K2", "K3", "K4", "K5", "K6"};
  struct Case {
    int maxpsd, mpsdatm;
    int npseudo, ndefining;
    bool limit;  // message 223
  };
  const Case cases[] = {{4, 10, 2, 6, false}, {1, 10, 1, 4, true}, {4, 5, 1, 4, true}};
  for (const Case& c : cases) {
    std::vector<int> kind(4, -1), ndef(4, -1), start(4, -1), defining(10, -1), atom_int(8, -1);
    std::vector<std::string> atom_names(8, "xxxx");
    PseudoAtomDefinitions d{kind, ndef, start, c.maxpsd, defining, c.mpsdatm};
    int ntotal = -1;
    const std::string run_log =
        trv_test::logged([&] { rdpseudo(11, path, 5, ntotal, d, atom_int, kind_names, atom_names); });
    SCOPED_TRACE(std::to_string(c.maxpsd) + " " + std::to_string(c.mpsdatm));
    EXPECT_EQ(d.npseudo, c.npseudo);
    EXPECT_EQ(d.ndefining, c.ndefining);
    EXPECT_EQ(ntotal, 5 + c.npseudo);
    EXPECT_EQ(trv_test::has_message(run_log, 223), c.limit) << run_log;
    EXPECT_EQ(trv_test::has_message(run_log, 299), c.npseudo == 2) << run_log;
    EXPECT_EQ(kind[0], 2);
    EXPECT_EQ(ndef[0], 4);
    EXPECT_EQ(start[0], 1);
    EXPECT_EQ(std::vector<int>(defining.begin(), defining.begin() + 4), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(atom_int[5], 1);
    EXPECT_EQ(atom_names[5], "K2  ");
    EXPECT_EQ(atom_names[4], "xxxx");
    if (c.npseudo == 2) {
      EXPECT_EQ(kind[1], 6);
      EXPECT_EQ(ndef[1], 2);
      EXPECT_EQ(start[1], 5);
      EXPECT_EQ(defining[4], 2);
      EXPECT_EQ(defining[5], 9);
      EXPECT_EQ(atom_int[6], 2);
      EXPECT_EQ(atom_names[6], "K6  ");
    } else {
      EXPECT_EQ(kind[1], -1);
      EXPECT_EQ(atom_int[6], -1);
      EXPECT_EQ(atom_names[6], "xxxx");
    }
  }
}

TEST_F(PdbReader, NumberFieldsWithABlankInsideAreRefusedWithTheLine) {
  // The second record of a two-atom file, its columns 7-66 as given: a
  // number field with a blank or a letter inside is refused (270 with the
  // file and line 2, nothing read); the forms of legal files are read.
  struct Case {
    const char* name;
    const char* columns;  // columns 7-66 of the record
    bool read;
    float x, y, z, b;
  } cases[] = {
      {"plain", "    2  CA  ALA A   1      26.482  19.280  14.432  1.00  8.15", true, 26.482f, 19.28f, 14.432f, 8.15f},
      {"empty occupancy and B", "    2  CA  ALA A   1      26.482  19.280  14.432            ", true, 26.482f, 19.28f,
       14.432f, 0.0f},
      {"negative, left-adjusted", "    2  CA  ALA A   1    -126.48 -19.28  -1.4    1.00  8.15  ", true, -126.48f,
       -19.28f, -1.4f, 8.15f},
      {"hybrid-36 serial", "A0000  CA  ALA A   1      26.482  19.280  14.432  1.00  8.15", true, 26.482f, 19.28f,
       14.432f, 8.15f},
      {"hybrid-36 residue number", "    2  CA  ALA AA000      26.482  19.280  14.432  1.00  8.15", true, 26.482f,
       19.28f, 14.432f, 8.15f},
      // ATOM 428 of 1UBQ shifted two columns by a seven-column serial:
      // "82  19.2" joined would be x = 8219.2.
      {"shifted record", "  -1e30  C   THR A  55      26.482  19.280  14.432  1.00  8.15", false, 0, 0, 0, 0},
      {"blank inside a coordinate", "    2  CA  ALA A   1      1 9.28  19.280  14.432  1.00  8.15", false, 0, 0, 0, 0},
      {"blank inside the occupancy", "    2  CA  ALA A   1      26.482  19.280  14.432 1 .00  8.15", false, 0, 0, 0, 0},
      {"blank inside B", "    2  CA  ALA A   1      26.482  19.280  14.432  1.00 8 .15", false, 0, 0, 0, 0},
      {"letters in a coordinate", "    2  CA  ALA A   1      26.4x2  19.280  14.432  1.00  8.15", false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    trv_test::fresh_status();
    trv_test::capture_log();
    const std::string first = pdb_atom_line("ATOM", 1, " N", ' ', "ALA", 'A', "   1 ", 1, 2, 3, 10);
    const std::string second = std::string("ATOM  ") + c.columns;
    const std::string path = write_temp("fields.pdb", first + "\n" + second + "\n");
    ReadOut r = run_rdpdb(path, false, false, false);
    const std::string run_log = trv_test::take_log();
    if (c.read) {
      EXPECT_EQ(r.status, PDB_OK) << c.name;
      EXPECT_EQ(r.natm, 2) << c.name;
      EXPECT_FLOAT_EQ(r.x[1], c.x) << c.name;
      EXPECT_FLOAT_EQ(r.y[1], c.y) << c.name;
      EXPECT_FLOAT_EQ(r.z[1], c.z) << c.name;
      EXPECT_FLOAT_EQ(r.b[1], c.b) << c.name;
    } else {
      EXPECT_EQ(r.status, PDB_READ_ERROR) << c.name;
      EXPECT_NE(run_log.find("270E> Unreadable record or unexpected end of file: " + path + " (line 2)"), std::string::npos)
          << c.name << "\n"
          << run_log;
      EXPECT_GE(trv_test::error_status(), 1) << c.name;
    }
  }
}

TEST_F(PdbReader, RecordsEndingInsideACoordinateAreRefusedWithTheLine) {
  // The second record of a two-atom file ends after `length` characters (a
  // file cut in transfer ends so): inside x, y or z it is refused (270 with
  // the file and line 2, nothing read), whatever digits the field holds;
  // after z (occupancy and B missing) it is read.
  const std::string full = pdb_atom_line("ATOM", 2, " CA", ' ', "ALA", 'A', "   1 ", 26.85f, 29.021f, 312.5f, 8.15f);
  ASSERT_EQ(full.substr(30, 24), "  26.850  29.021 312.500");
  struct Case {
    size_t length;
    bool read;
  } cases[] = {
      {31, false}, {35, false}, {37, false},  // in x
      {39, false}, {44, false}, {45, false},  // in y
      {48, false},                            // z " 3" would be 0.003
      {49, false},                            // z " 31", 0.031
      {52, false},                            // z " 312.", 312
      {53, false},                            // z " 312.50": the value, but cut
      {54, true},  {58, true},  {60, true},  {66, true},
  };
  for (const Case& c : cases) {
    trv_test::fresh_status();
    trv_test::capture_log();
    const std::string first = pdb_atom_line("ATOM", 1, " N", ' ', "ALA", 'A', "   1 ", 1, 2, 3, 10);
    const std::string path = write_temp("cut.pdb", first + "\n" + full.substr(0, c.length) + "\n");
    ReadOut r = run_rdpdb(path, false, false, false);
    const std::string run_log = trv_test::take_log();
    if (c.read) {
      EXPECT_EQ(r.status, PDB_OK) << c.length;
      EXPECT_EQ(r.natm, 2) << c.length;
      EXPECT_FLOAT_EQ(r.x[1], 26.85f) << c.length;
      EXPECT_FLOAT_EQ(r.y[1], 29.021f) << c.length;
      EXPECT_FLOAT_EQ(r.z[1], 312.5f) << c.length;
    } else {
      EXPECT_EQ(r.status, PDB_READ_ERROR) << c.length;
      EXPECT_NE(run_log.find("270E> Unreadable record or unexpected end of file: " + path + " (line 2)"),
                std::string::npos)
          << c.length << "\n"
          << run_log;
      EXPECT_GE(trv_test::error_status(), 1) << c.length;
    }
  }
  // The record of the report: the model is not read.
  trv_test::fresh_status();
  trv_test::capture_log();
  const std::string path =
      write_temp("report.pdb", pdb_atom_line("ATOM", 1, " N", ' ', "ALA", 'A', "   1 ", 1, 2, 3, 10) + "\n" +
                                   "ATOM      2  CA  ALA A   1      26.850  29.021   3\n");
  EXPECT_EQ(read_model(path), PDB_READ_ERROR);
  EXPECT_EQ(model_atoms.natm, 0);
  trv_test::take_log();
}

TEST_F(PdbReader, HybridResidueNumbersAreResiduesOfTheirOwn) {
  // Residues 9999, 10000 ("A000") and 10001 ("A001") as gemmi writes them:
  // three residues, their numbers kept as written.
  std::string text;
  int serial = 0;
  for (const char* number : {"9999 ", "A000 ", "A001 "})
    for (const char* atom : {" N", " CA"})
      text += pdb_atom_line("ATOM", ++serial, atom, ' ', "GLY", 'A', number, 1, 2, 3, 10) + "\n";
  ReadOut r = run_rdpdb(write_temp("hybrid.pdb", text), false, false, false);
  ASSERT_EQ(r.status, PDB_OK);
  EXPECT_EQ(r.natm, 6);
  ASSERT_EQ(r.nres, 3);
  EXPECT_EQ(r.resnum[0], "9999 ");
  EXPECT_EQ(r.resnum[1], "A000 ");
  EXPECT_EQ(r.resnum[2], "A001 ");
}
