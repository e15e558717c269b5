// Generated topologies, disulfide patches and IUPAC names of real proteins
// against independent computations: a Python expansion of the shipped
// libraries, and gemmi.  Skipped when a tool or a data file is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "libfiles/model_reader.h"
#include "libfiles/pdb_reader.h"
#include "structure/dihedrals.h"
#include "topology/disulfides.h"
#include "topology/iupac.h"
#include "topology/patch_internal.h"
#include "topology_fixture.h"

using namespace trv;
using namespace topo_test;

namespace {

const std::string FREESASA = "/usr/share/freesasa/test-data/";
const std::string TCOFFEE = "/usr/share/doc/t-coffee/examples/";
const std::string PY = "/usr/bin/python3";

// Opening an ifstream only tests that the path can be read, so an unreadable file counts as absent
// and the test skips.
bool exists(const std::string& p) { return std::ifstream(p).good(); }

// One-letter sequences of the chains of a PDB file's ATOM records, in file order.
std::vector<std::pair<char, std::string>> pdb_chains(const std::string& path) {
  std::vector<std::pair<char, std::string>> chains;
  std::ifstream in(path);
  std::string line, last;
  while (std::getline(in, line)) {
    // Only the first model counts; without this break each later model of a multi-model file would
    // add its sequence again.
    if (line.rfind("ENDMDL", 0) == 0) break;
    // HETATM records such as water and ligands are left out, and lines shorter than 27 characters
    // cannot hold the columns read below.
    if (line.rfind("ATOM", 0) != 0 || line.size() < 27) continue;
    // Columns 22 to 27 hold the chain, residue number and insertion code, so all atoms of one
    // residue share this key and the residue adds a single letter; for example, atoms keyed "A   1
    // " add one letter until "A   2 " appears.
    const std::string key = line.substr(21, 6);
    if (key == last) continue;
    last = key;
    const char chain = line[21];
    // A new entry starts whenever the chain character differs from the previous residue's, so a
    // chain that reappears after another becomes a second entry.
    if (chains.empty() || chains.back().first != chain) chains.push_back({chain, ""});
    // Columns 18 to 20 hold the residue name, padded to four characters before conversion.
    chains.back().second += name4_to_code(fixed_len(line.substr(17, 3), 4));
  }
  return chains;
}

std::string script_path(const std::string& name) { return std::string(TRV_SOURCE_DIR) + "/tests/topology/" + name; }

std::vector<int> generated_counts() {
  // The six counts follow the order of the six integers printed by the expansion script, which the
  // first test compares as a whole vector.
  return {model_atoms.natm,     model_topology.nbnd, model_topology.nang,
          model_topology.ndih,  model_topology.nimp, internal_coordinate_table.nic};
}

// The model read from a PDB file (every atom of the first model, no water,
// hetero or hydrogen atoms), with its dihedral atom table.
void read_model(const std::string& path) {
  // The store is sized before reading, and rdatm is further capped by cap::MAXATM and cap::MAXRES.
  size_model_arrays(0, 2000, 20000, 1.0f);
  int status = -1;
  trv_test::logged([&] {
    ModelReadOptions o;
    o.maxatm = cap::MAXATM;
    o.maxres = cap::MAXRES;
    StructureRef t = structure_ref(model_atoms, model_residues);
    status = rdatm(11, path, t, model_segments, o, false);
    // rdatm fills the counts of the StructureRef view; copying them back makes model_atoms and
    // model_residues report the atoms just read.
    model_atoms.natm = t.natm;
    model_residues.nres = t.nres;
  });
  ASSERT_EQ(status, 0) << path;
  // Clears pairs left by an earlier generation, so disulfide patching afterwards depends on the
  // coordinates alone.
  disulfide_list.nssb = 0;
  // The dihedral atom table depends on the atoms just read, so it is rebuilt after every read.
  topo::refresh_dihedral_table();
}

}  // namespace

TEST(TopologyOracle, CountsEqualAnIndependentExpansion) {
  if (!exists(FREESASA + "1ubq.pdb") || !exists(FREESASA + "1a0q.pdb")) GTEST_SKIP() << "freesasa test data absent";
  // Both libraries are run against both structures, four combinations, each from a fresh setup.
  for (const char* library : {"topology_full.lib", "topology_heavy_atoms.lib"}) {
    for (const char* entry : {"1ubq.pdb", "1a0q.pdb"}) {
      SCOPED_TRACE(std::string(library) + " " + entry);
      setup(library, 1);
      std::vector<std::string> seqs;
      for (const auto& [chain, seq] : pdb_chains(FREESASA + entry)) seqs.push_back(seq);
      ASSERT_FALSE(seqs.empty());
      generate(seqs);
      expect_sound();
      // generate makes one segment per sequence, and pdb_chains gives one sequence per chain.
      EXPECT_EQ(model_segments.nsegm, static_cast<int>(seqs.size()));
      // The script receives the same library file and the same sequences, so both sides expand
      // identical input.
      std::string cmd = PY + " " + script_path("expand_topology.py") + " " + trv_test::lib_file(library);
      for (const auto& s : seqs) cmd += " " + s;
      int st = 0;
      std::istringstream out(trv_test::run_capture(cmd, &st));
      ASSERT_EQ(st, 0);
      // Preset to -1, so a script that prints fewer than six numbers leaves a -1 and the
      // comparison fails.
      std::vector<int> expected(6, -1);
      for (int& v : expected) out >> v;
      EXPECT_EQ(generated_counts(), expected);
    }
  }
}

TEST(TopologyOracle, TwoChainsOfAFabStaySeparate) {
  if (!exists(FREESASA + "1a0q.pdb")) GTEST_SKIP() << "freesasa test data absent";
  setup("topology_full.lib", 1);
  const auto chains = pdb_chains(FREESASA + "1a0q.pdb");
  ASSERT_EQ(chains.size(), 2u);
  generate({chains[0].second, chains[1].second});
  ASSERT_EQ(model_segments.nsegm, 2);
  // Segment 2 starts one past the last residue of chain one; a 200-residue first chain would put
  // it at residue 201.
  const int first2 = model_segments.first_residue[2];
  EXPECT_EQ(first2, static_cast<int>(chains[0].second.size()) + 1);
  char num[16];
  // Residue numbers are stored as four right-justified digits and a blank, so the number continues
  // across segments rather than restarting at 1.
  std::snprintf(num, sizeof num, "%4d ", first2);
  EXPECT_EQ(model_residues.resnum(first2), num);
  // Each segment gets its own N terminus (HT1) at its first residue and C terminus (OT2) at its
  // last.
  for (const int r : {1, first2}) EXPECT_GT(atom("HT1", r), 0);
  for (const int r : {first2 - 1, model_residues.nres}) EXPECT_GT(atom("OT2", r), 0);
  // Atoms up to the last atom of segment 1 belong to chain one; side() is true only for chain two.
  const int split = model_segments.last_atom[1];
  const auto side = [&](int a) { return a > split; };
  // The loop relies on TOP_BONDS through TOP_IMPROPERS being consecutive values.
  for (int kind = TOP_BONDS; kind <= TOP_IMPROPERS; ++kind)
    for (const auto& t : items(kind)) {
      bool any = false, all = true;
      for (const int a : t) {
        any = any || side(a);
        all = all && side(a);
      }
      // A term spanning both chains has any true and all false; equality means no term crosses
      // between the chains.
      EXPECT_EQ(any, all) << kind;
    }
  const InternalCoordinateTable& C = internal_coordinate_table;
  for (int k = 1; k <= C.nic; ++k) {
    std::set<bool> sides;
    // Zero entries are unused atom slots and are skipped before each entry is checked to lie on
    // one side.
    for (const int a : {C.iar(k), C.jar(k), C.kar(k), C.lar(k)})
      if (a > 0) sides.insert(side(a));
    EXPECT_EQ(sides.size(), 1u) << k;
  }
}

TEST(TopologyOracle, HeavyAtomNamesAndBondsAgreeWithGemmi) {
  if (!exists(FREESASA + "1ubq.pdb") || !trv_test::python_has("gemmi")) GTEST_SKIP() << "gemmi or 1UBQ absent";
  // The script drops alternate conformations and hydrogens and keeps chain A's residues from ATOM
  // records. It renames the last residue's O and OXT to OT1 and OT2, then prints each residue's
  // sorted names. It also prints every pair of atoms in the same or adjacent residues that lie
  // closer than their summed covalent radii plus 0.4 Å.
  const std::string prog =
      "import gemmi,sys\n"
      "st=gemmi.read_structure(sys.argv[1]); st.remove_alternative_conformations(); st.remove_hydrogens()\n"
      "res=[r for r in st[0]['A'] if r.het_flag=='A']\n"
      "atoms=[]\n"
      "for i,r in enumerate(res,1):\n"
      "  names=[]\n"
      "  for a in r:\n"
      "    n=a.name\n"
      "    if i==len(res) and n=='O': n='OT1'\n"
      "    if i==len(res) and n=='OXT': n='OT2'\n"
      "    names.append(n); atoms.append((i,n,a))\n"
      "  print('R',i,' '.join(sorted(names)))\n"
      "for x in range(len(atoms)):\n"
      "  for y in range(x+1,len(atoms)):\n"
      "    i,n,a=atoms[x]; j,m,b=atoms[y]\n"
      "    if abs(i-j)>1: continue\n"
      "    if a.pos.dist(b.pos) < a.element.covalent_r+b.element.covalent_r+0.4:\n"
      "      print('B',*sorted([(i,n),(j,m)]))\n";
  const std::string dir = trv_test::temp_dir("topology_gemmi");
  trv_test::write_file(dir + "/names.py", prog);
  int st = 0;
  const std::string out = trv_test::run_capture(PY + " " + dir + "/names.py " + FREESASA + "1ubq.pdb", &st);
  ASSERT_EQ(st, 0);
  std::map<int, std::string> names;
  std::set<std::string> bonds;
  for (const std::string& line : trv_test::lines_of(out)) {
    if (line.rfind("R ", 0) == 0) {
      const size_t p = line.find(' ', 2);
      // For a line such as "R 12 C CA N O", the blank after position 2 splits off 12 as the
      // residue and the rest as its names.
      names[std::stoi(line.substr(2, p - 2))] = line.substr(p + 1);
    } else if (line.rfind("B ", 0) == 0) {
      // Bond lines keep Python's tuple text, for example "(1, 'C') (2, 'N')", so the model's bonds
      // are formatted the same way below.
      bonds.insert(line.substr(2));
    }
  }
  setup("topology_heavy_atoms.lib", 3);
  generate({pdb_chains(FREESASA + "1ubq.pdb")[0].second}, true, false, 3);
  ASSERT_EQ(static_cast<int>(names.size()), model_residues.nres);
  for (int r = 1; r <= model_residues.nres; ++r) {
    std::vector<std::string> mine = atoms_of(r);
    std::sort(mine.begin(), mine.end());
    std::string joined;
    // Names are joined by single blanks, as Python's join prints them.
    for (const auto& n : mine) joined += (joined.empty() ? "" : " ") + n;
    EXPECT_EQ(joined, names[r]) << "residue " << r;
  }
  std::set<std::string> mine;
  for (const auto& b : items(TOP_BONDS)) {
    std::array<std::pair<int, std::string>, 2> e = {
        std::make_pair(model_atoms.iresatm(b[0]), std::string(strip(model_atoms.atmnam(b[0])))),
        std::make_pair(model_atoms.iresatm(b[1]), std::string(strip(model_atoms.atmnam(b[1]))))};
    // Sorting the two (residue, name) pairs reproduces Python's sorted order of the two ends, so
    // the same bond yields the same text.
    std::sort(e.begin(), e.end());
    mine.insert("(" + std::to_string(e[0].first) + ", '" + e[0].second + "') (" + std::to_string(e[1].first) +
                ", '" + e[1].second + "')");
  }
  // Set equality requires every generated bond to pass the distance rule and every bond found by
  // distance to be generated.
  EXPECT_EQ(mine, bonds);
}

TEST(TopologyOracle, FabDisulfidesPatchedOnceFromTheCoordinates) {
  if (!exists(FREESASA + "1a0q.pdb")) GTEST_SKIP() << "freesasa test data absent";
  setup("topology_heavy_atoms.lib", 3);
  read_model(FREESASA + "1a0q.pdb");
  // The SSBOND records of the file, as model residue indices.
  std::set<std::array<int, 2>> expected;
  std::ifstream in(FREESASA + "1a0q.pdb");
  std::string line;
  // Maps a chain letter and the five-character residue number with insertion code to a model
  // residue index, or 0 when nothing matches.
  const auto index_of = [&](char chain, const std::string& num) {
    for (int r = 1; r <= model_residues.nres; ++r)
      if (model_residues.chain(r)[0] == chain && model_residues.resnum(r) == num) return r;
    return 0;
  };
  while (std::getline(in, line))
    if (line.rfind("SSBOND", 0) == 0)
      expected.insert({index_of(line[15], line.substr(17, 5)), index_of(line[29], line.substr(31, 5))});
  ASSERT_EQ(expected.size(), 4u);
  std::string log = trv_test::logged([] { patch_ss_model(DISULFIDE_CUTOFF, MSS, L, 3); });
  std::set<std::array<int, 2>> got;
  for (int k = 1; k <= disulfide_list.nssb; ++k) got.insert(disulfide_list.pair[static_cast<size_t>(k)]);
  EXPECT_EQ(got, expected);
  EXPECT_TRUE(trv_test::log_starts_with_message(log.substr(trv_test::message_pos(log, 522)), 522, "patch_ss_model",
                                                Msg().I(1, 4)));
  // A second call on the patched model must leave four pairs; the test expects message 481 four
  // times.
  log = trv_test::logged([] { patch_ss_model(DISULFIDE_CUTOFF, MSS, L, 3); });
  EXPECT_EQ(trv_test::count_message(log, 481), 4);
  EXPECT_EQ(disulfide_list.nssb, 4);
}

TEST(TopologyOracle, IupacNamesAgreeWithGemmiAngles) {
  if (!exists(FREESASA + "1ubq.pdb") || !exists(FREESASA + "1a0q.pdb") || !trv_test::python_has("gemmi"))
    GTEST_SKIP() << "gemmi or the test data absent";
  // gemmi: the residues whose governing dihedral lies beyond +-90 degrees.
  const std::string prog =
      "import gemmi,sys,math\n"
      "st=gemmi.read_structure(sys.argv[1]); st.remove_alternative_conformations()\n"
      "rule={'PHE':('CA','CB','CG','CD1'),'TYR':('CA','CB','CG','CD1'),'ASP':('CA','CB','CG','OD1'),\n"
      "      'GLU':('CB','CG','CD','OE1'),'ARG':('CD','NE','CZ','NH1')}\n"
      "for ch in st[0]:\n"
      "  for r in ch:\n"
      "    if r.name in rule and all(r.find_atom(n,'*') for n in rule[r.name]):\n"
      "      p=[r.find_atom(n,'*').pos for n in rule[r.name]]\n"
      "      d=math.degrees(gemmi.calculate_dihedral(*p))\n"
      "      if abs(d)>90: print(ch.name, r.seqid.num)\n";
  const std::string dir = trv_test::temp_dir("topology_iupac");
  trv_test::write_file(dir + "/chi.py", prog);
  const auto flagged = [&](const std::string& path) {
    int st = 0;
    std::set<std::pair<char, int>> s;
    for (const std::string& l : trv_test::lines_of(trv_test::run_capture(PY + " " + dir + "/chi.py " + path, &st)))
      if (l.size() > 2) s.insert({l[0], std::stoi(l.substr(2))});
    EXPECT_EQ(st, 0);
    return s;
  };
  const auto snapshot = [] {
    std::vector<std::array<float, 3>> v;
    // Coordinates are stored in atom order, so atom a is element a-1.
    for (int a = 1; a <= model_atoms.natm; ++a) v.push_back({model_atoms.x(a), model_atoms.y(a), model_atoms.z(a)});
    return v;
  };

  // 1UBQ and 1EUFA break the convention in six and nine residues; only those
  // change, each by exchanging positions within the residue, and afterwards
  // every governing angle lies within +-90 degrees.
  const auto restores = [&](const std::string& path, size_t count) {
    SCOPED_TRACE(path);
    const std::set<std::pair<char, int>> broken = flagged(path);
    EXPECT_EQ(broken.size(), count);
    setup("topology_heavy_atoms.lib", 3);
    read_model(path);
    const auto before = snapshot();
    trv_test::logged([] { iupac_model(3); });
    const auto after = snapshot();
    std::set<std::pair<char, int>> changed;
    for (int r = 1; r <= model_residues.nres; ++r) {
      // Equal multisets before and after show that the residue's positions were only permuted
      // among its own atoms, not moved or altered.
      std::multiset<std::array<float, 3>> b, a;
      bool differs = false;
      // A residue's last atom is one before the next residue's first atom, or natm for the final
      // residue.
      const int last = r < model_residues.nres ? model_residues.iatmr1(r + 1) - 1 : model_atoms.natm;
      for (int k = model_residues.iatmr1(r); k <= last; ++k) {
        b.insert(before[static_cast<size_t>(k - 1)]);
        a.insert(after[static_cast<size_t>(k - 1)]);
        differs = differs || before[static_cast<size_t>(k - 1)] != after[static_cast<size_t>(k - 1)];
      }
      EXPECT_EQ(a, b) << "residue " << r;
      // The key is the chain letter and the first four characters of resnum as a number, matching
      // gemmi's chain name and seqid.num.
      if (differs) changed.insert({model_residues.chain(r)[0], std::stoi(model_residues.resnum(r).substr(0, 4))});
    }
    EXPECT_EQ(changed, broken);
    // The file again with the model's coordinates (the model holds its ATOM
    // records in order).
    const std::string out = dir + "/after.pdb";
    std::ifstream src(path);
    std::ofstream dst(out);
    std::string line;
    // The model holds one atom per ATOM record in file order, so the a-th ATOM record receives
    // atom a's coordinates.
    int a = 0;
    while (std::getline(src, line)) {
      if (line.rfind("ENDMDL", 0) == 0) break;
      if (line.rfind("ATOM", 0) == 0 && ++a <= model_atoms.natm) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%8.3f%8.3f%8.3f", model_atoms.x(a), model_atoms.y(a), model_atoms.z(a));
        // Columns 31 to 54 hold x, y and z as three %8.3f fields, 24 characters in all.
        line.replace(30, 24, buf);
      }
      dst << line << "\n";
    }
    dst.close();
    EXPECT_EQ(a, model_atoms.natm);
    // With the model's coordinates written back, gemmi must find no residue beyond ±90 degrees.
    EXPECT_TRUE(flagged(out).empty());
  };
  restores(FREESASA + "1ubq.pdb", 6);
  const std::string eufa = TCOFFEE + "1EUFA.pdb.gz";
  if (exists(eufa)) {
    const std::string plain = dir + "/1eufa.pdb";
    int st = 0;
    // A decompressed copy is written to the temporary directory and checked like 1UBQ.
    trv_test::run_capture("/bin/gzip -dc " + eufa + " > " + plain, &st);
    ASSERT_EQ(st, 0);
    restores(plain, 9);
  }

  // A copy of 1A0Q, which keeps the convention, with pairs swapped in chosen
  // residues is restored by name.
  EXPECT_TRUE(flagged(FREESASA + "1a0q.pdb").empty());
  setup("topology_heavy_atoms.lib", 3);
  read_model(FREESASA + "1a0q.pdb");
  const auto original = snapshot();
  int swapped = 0;
  std::set<std::string> done;
  // At most one residue of each of the five types is swapped.
  for (int r = 1; r <= model_residues.nres && done.size() < 5; ++r) {
    const std::string n(trim(model_residues.resnam(r)));
    const std::map<std::string, std::vector<std::pair<const char*, const char*>>> pairs = {
        {"PHE", {{"CD1", "CD2"}, {"CE1", "CE2"}}}, {"TYR", {{"CD1", "CD2"}, {"CE1", "CE2"}}},
        {"ASP", {{"OD1", "OD2"}}}, {"GLU", {{"OE1", "OE2"}}}, {"ARG", {{"NH1", "NH2"}}}};
    const auto it = pairs.find(n);
    if (it == pairs.end() || done.count(n)) continue;
    bool all = true;
    for (const auto& [p, q] : it->second) all = all && atom(p, r) > 0 && atom(q, r) > 0;
    // A residue lacking either atom of any pair is skipped whole.
    if (!all) continue;
    for (const auto& [p, q] : it->second) {
      const int a = atom(p, r), b = atom(q, r);
      std::swap(model_atoms.x(a), model_atoms.x(b));
      std::swap(model_atoms.y(a), model_atoms.y(b));
      std::swap(model_atoms.z(a), model_atoms.z(b));
    }
    done.insert(n);
    ++swapped;
  }
  EXPECT_EQ(swapped, 5);
  trv_test::logged([] { iupac_model(3); });
  // Exact equality is expected because iupac_model only exchanges stored positions, so no rounding
  // enters.
  EXPECT_EQ(snapshot(), original);
}
