/*
 * Checks how text specs for residues and atoms are resolved against a small model built with the
 * lookups fixture, and how atom names map to atom types. A residue spec is
 * number[$offset][:chain], or !index for a direct index. An atom spec puts an atom name and a
 * colon in front of a residue spec. Several tests drive global state (the residue topology
 * library, the atom-type list and the residue-type table), so each test sets what it reads. Log
 * output is captured between capture_log and take_log, so message numbers and their formatted text
 * can be compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/residue_types.h"
#include "data/specs.h"
#include "data/model_io_state.h"
#include "libfiles/radii.h"
#include "data/residue_topology.h"
#include "lookups_fixture.h"
#include "shell/alloc.h"
#include "shell/strings.h"
#include "test_support.h"

using namespace trv;
using trv_test::message_numbers;
using lookups_test::Model;
using lookups_test::set_atom_types;

namespace {

// Residues 1 to 10 of chain A, numbered as a PDB file lays them out (right-
// adjusted in four columns, then the insertion code), three atoms each.
Model chain_a() {
  Model m;
  for (int i = 1; i <= 10; ++i) {
    std::string num = std::to_string(i);
    // For i = 5 this gives "   5 ": the number right-adjusted in four columns, then a blank
    // insertion code. With three atoms per residue, residue r owns atoms 3r-2 to 3r, so the CA of
    // residue 5 is atom 14.
    num = std::string(4 - num.size(), ' ') + num + " ";
    m.add("ALA", num, 'A', {"N", "CA", "C"});
  }
  return m;
}

// A residue topology library with one entry (residue type t) holding the
// given atom names and atom types; count: libraries read.
void set_topology(int count, int t, const std::vector<std::pair<std::string, std::string>>& atoms) {
  ResidueTopologyLibrary& T = residue_topology_library;
  T.rtf_read_count = count;
  // At least 1, so the atom dimension is never zero even for an empty list, which set_topology(0,
  // 1, {}) relies on to reset the library.
  const int na = std::max(static_cast<int>(atoms.size()), 1);
  reallocate(T.rtf_natoms, {1}, {MRESTYP}, 0, "test", "natoms");
  reallocate(T.rtf_atom_name, {1, 1}, {na, MRESTYP}, 0, "test", "names");
  reallocate(T.rtf_atom_type, {1, 1}, {na, MRESTYP}, 0, "test", "types");
  // Only residue type t gets atoms; names and types are fitted to four characters by fixed_len.
  T.rtf_natoms(t) = static_cast<int>(atoms.size());
  for (int a = 1; a <= static_cast<int>(atoms.size()); ++a) {
    T.rtf_atom_name(a, t) = fixed_len(atoms[static_cast<size_t>(a - 1)].first, 4);
    T.rtf_atom_type(a, t) = fixed_len(atoms[static_cast<size_t>(a - 1)].second, 4);
  }
}

}  // namespace

TEST(ResidueSpecs, ResidueIndexTable) {
  const Model m = chain_a();
  struct Case {
    const char* spec;
    int want;
  } cases[] = {
      {"5:A", 5},     {"5$2:A", 7},   {"5$-9:A", 1},   {"9$5:A", 10},   {"5", 0},      {"11:A", 0},
      {"!12", 12},    {"!x", 0},      {"  !3", 3},     {"!-2", -2},     {"5:B", 0},    {"5$x:A", 5},
      {"5$1.6:A", 7}, {"  5  :A", 5}, {"3 5:A", 3},    {"5:", 0},       {"", 0},       {"5$99999999999:A", 5},
      {"10$-2147483000:A", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(residue_index_of_spec(c.spec, m.resnum, m.chain, m.nres()), c.want) << '"' << c.spec << '"';
  // The number-only lookup rejects the ! form, and with zero residues nothing is found.
  EXPECT_EQ(residue_index_of_number_spec("!3", m.resnum, m.chain, m.nres()), 0);
  EXPECT_EQ(residue_index_of_number_spec("5:A", m.resnum, m.chain, 0), 0);
}

// Residues 1 and 2 have a blank chain and residue 3 carries insertion code A, so the number part
// must include that code to match residue 3.
TEST(ResidueSpecs, BlankChainAndLongNumberParts) {
  Model m;
  m.add("GLY", "   7 ", ' ', {"CA"});
  m.add("GLY", "  99 ", ' ', {"CA"});
  m.add("GLY", "  12A", 'B', {"CA"});
  EXPECT_EQ(residue_index_of_spec("7", m.resnum, m.chain, m.nres()), 1);
  EXPECT_EQ(residue_index_of_spec("7:", m.resnum, m.chain, m.nres()), 1);
  EXPECT_EQ(residue_index_of_spec("7:A", m.resnum, m.chain, m.nres()), 0);
  EXPECT_EQ(residue_index_of_spec("12A:B", m.resnum, m.chain, m.nres()), 3);
  EXPECT_EQ(residue_index_of_spec("12:B", m.resnum, m.chain, m.nres()), 0);
  // The number part is cut to 20 characters before matching.
  EXPECT_EQ(residue_index_of_spec(std::string(17, 'x') + " 99", m.resnum, m.chain, m.nres()), 2);
  // With 18 x characters the string is 21 long, so the cut to 20 drops the final 9 and residue 2
  // is no longer found.
  EXPECT_EQ(residue_index_of_spec(std::string(18, 'x') + " 99", m.resnum, m.chain, m.nres()), 0);
  std::string number;
  char chain = '?';
  int k = 0;
  // The number keeps the first 20 of the 22 digits, the chain is the character after the colon,
  // and the offset is the number after $. With no colon or $, the chain is blank and the offset 0.
  split_residue_spec(std::string(22, '1') + "$3:Z", number, chain, k);
  EXPECT_EQ(number, std::string(20, '1'));
  EXPECT_EQ(chain, 'Z');
  EXPECT_EQ(k, 3);
  split_residue_spec("5", number, chain, k);
  EXPECT_EQ(number, "5");
  EXPECT_EQ(chain, ' ');
  EXPECT_EQ(k, 0);
}

TEST(ResidueSpecs, LabelsAndNumbers) {
  const Model m = chain_a();
  EXPECT_EQ(residue_name_of_spec("5$1:A", m.resnum, m.chain, m.nres()), "   6:A ");
  EXPECT_EQ(residue_name_of_spec("!10", m.resnum, m.chain, m.nres()), "  10:A ");
  // Specs that resolve to nothing, such as an index past the ten residues or index 0, give the
  // label UNDEFD.
  EXPECT_EQ(residue_name_of_spec("!12", m.resnum, m.chain, m.nres()), "UNDEFD ");
  EXPECT_EQ(residue_name_of_spec("!0", m.resnum, m.chain, m.nres()), "UNDEFD ");
  // Trailing blanks are trimmed from each part before joining, then the result is padded. Residue
  // labels are seven characters and atom labels twelve, so HD22:1234A:C fills the atom label
  // exactly.
  EXPECT_EQ(residue_id_label("12A", 'B'), "12A:B  ");
  EXPECT_EQ(atom_id_label("CA  ", "12A  ", 'B'), "CA:12A:B    ");
  EXPECT_EQ(atom_id_label("OXT", "1234A", ' '), "OXT:1234A:  ");
  EXPECT_EQ(atom_id_label("HD22", "1234A", 'C').size(), 12u);

  std::string number;
  char chain = '?';
  residue_number_chain_of_spec("5$2:A", number, chain, m.resnum, m.chain, m.nres());
  EXPECT_EQ(number, "   7 ");
  EXPECT_EQ(chain, 'A');
  // When the spec names no residue of the model, such as FIRST or END, the number part comes back
  // as written, with its chain character. A resolved spec instead returns the stored
  // five-character number.
  residue_number_chain_of_spec("FIRST:@", number, chain, m.resnum, m.chain, m.nres());
  EXPECT_EQ(number, "FIRST");
  EXPECT_EQ(chain, '@');
  residue_number_chain_of_spec("END:", number, chain, m.resnum, m.chain, m.nres());
  EXPECT_EQ(number, "END");
  EXPECT_EQ(chain, ' ');
}

TEST(ResidueSpecs, Iresinda) {
  trv_test::fresh_status();
  const Model m = chain_a();
  std::vector<int> out(3, -1);
  trv_test::capture_log();
  // Each spec that resolves to no residue gives 0 and one message 277. The ! form is not resolved
  // here, so "!3" is reported as well as 11:A.
  iresinda(std::vector<std::string>{"5:A", "!3", "11:A"}, 3, out, m.resnum, m.chain, m.nres());
  const std::string log = trv_test::take_log();
  EXPECT_EQ(out, (std::vector<int>{5, 0, 0}));
  EXPECT_EQ(message_numbers(log), (std::vector<int>{277, 277}));
  EXPECT_NE(log.find(format_message(277, "iresinda", Msg().S(1, "!3"))), std::string::npos) << log;
}

TEST(AtomSpecs, Indxatm2) {
  trv_test::fresh_status();
  const Model m = chain_a();
  int ires = -1;
  trv_test::capture_log();
  // Atoms count through residues of three: the CA of residue 5 is 3*4+2 = 14, and the N of residue
  // 10 (9$5 clamped) is 28.
  EXPECT_EQ(indxatm2("CA:5:A", m.resnum, m.chain, m.nres(), m.atmnam, m.iatmr1, m.natm(), ires), 14);
  EXPECT_EQ(ires, 5);
  // ires reports the residue even when the atom name is missing from it, and 0 when the residue
  // itself is not found; neither case writes to the log.
  EXPECT_EQ(indxatm2("CB:5:A", m.resnum, m.chain, m.nres(), m.atmnam, m.iatmr1, m.natm(), ires), 0);
  EXPECT_EQ(ires, 5);
  EXPECT_EQ(indxatm2("N:9$5:A", m.resnum, m.chain, m.nres(), m.atmnam, m.iatmr1, m.natm(), ires), 28);
  EXPECT_EQ(ires, 10);
  EXPECT_EQ(indxatm2("CA:5", m.resnum, m.chain, m.nres(), m.atmnam, m.iatmr1, m.natm(), ires), 0);
  EXPECT_EQ(ires, 0);
  EXPECT_TRUE(trv_test::take_log().empty());

  trv_test::capture_log();
  // A spec without the colon after the atom name, or with an empty atom name, logs message 278. In
  // the second case the residue is still resolved.
  EXPECT_EQ(indxatm2("CA5", m.resnum, m.chain, m.nres(), m.atmnam, m.iatmr1, m.natm(), ires), 0);
  EXPECT_EQ(ires, 0);
  EXPECT_EQ(indxatm2(":5:A", m.resnum, m.chain, m.nres(), m.atmnam, m.iatmr1, m.natm(), ires), 0);
  EXPECT_EQ(ires, 5);
  const std::string log = trv_test::take_log();
  EXPECT_EQ(message_numbers(log), (std::vector<int>{278, 278}));
  EXPECT_NE(log.find(format_message(278, "indxatm2", Msg().S(1, "CA5"))), std::string::npos) << log;

  std::vector<int> out(3);
  bool all = false;
  // all turns false as soon as one spec fails to resolve, and an empty list leaves it true.
  atom_indices_of_specs(std::vector<std::string>{"N:1:A", "C:10:A", "CA:2:A"}, 3, out, all, m.resnum, m.chain,
                        m.nres(), m.atmnam, m.iatmr1, m.natm());
  EXPECT_EQ(out, (std::vector<int>{1, 30, 5}));
  EXPECT_TRUE(all);
  atom_indices_of_specs(std::vector<std::string>{"N:1:A", "C:11:A"}, 2, out, all, m.resnum, m.chain, m.nres(),
                        m.atmnam, m.iatmr1, m.natm());
  EXPECT_FALSE(all);
  atom_indices_of_specs({}, 0, {}, all, m.resnum, m.chain, m.nres(), m.atmnam, m.iatmr1, m.natm());
  EXPECT_TRUE(all);
}

TEST(AtomSpecs, Indxatm3Patterns) {
  trv_test::fresh_status();
  Model m;
  m.add("ALA", "4", 'A', {"N", "H1", "CA"});
  m.add("ALA", "5", 'A', {"N", "H1", "H2", "H3", "HA", "CA", "HX1"});
  std::vector<int> out(8, -1);
  int count = -1;
  // Residue 5 holds atoms 4 to 10. H# matches H1, H2 and H3 (atoms 5 to 7) but not HA or HX1, and
  // the H1 of residue 4 lies outside the residue.
  indxatm3("H#:5:A", out, count, m.resnum, m.chain, m.nres(), m.atmnam, m.iatmr1, m.natm());
  EXPECT_EQ(count, 3);
  EXPECT_EQ(std::vector<int>(out.begin(), out.begin() + 3), (std::vector<int>{5, 6, 7}));
  // Leading blanks in the atom part are ignored.
  indxatm3("   CA:5:A", out, count, m.resnum, m.chain, m.nres(), m.atmnam, m.iatmr1, m.natm());
  EXPECT_EQ(count, 1);
  EXPECT_EQ(out[0], 9);
  // At most the capacity is stored.
  std::vector<int> two(2, -1);
  // The capacity is the vector size: with two slots, count reports the two stored, not the three
  // matches.
  indxatm3("H#:5:A", two, count, m.resnum, m.chain, m.nres(), m.atmnam, m.iatmr1, m.natm());
  EXPECT_EQ(count, 2);
  EXPECT_EQ(two, (std::vector<int>{5, 6}));
  // A residue the model lacks yields zero matches.
  indxatm3("H#:6:A", out, count, m.resnum, m.chain, m.nres(), m.atmnam, m.iatmr1, m.natm());
  EXPECT_EQ(count, 0);
  trv_test::capture_log();
  // A missing colon logs message 278 once.
  indxatm3("H#5", out, count, m.resnum, m.chain, m.nres(), m.atmnam, m.iatmr1, m.natm());
  EXPECT_EQ(count, 0);
  EXPECT_EQ(message_numbers(trv_test::take_log()), std::vector<int>{278});
}

TEST(AtomSpecs, Compatm) {
  trv_test::fresh_status();
  const std::vector<std::string> p{"N   ", "CA  ", "C   "};
  trv_test::capture_log();
  // The first list is longer, giving message 245 with both counts. The second differs only in
  // blanks and logs nothing. The third first differs at position 2, and one message 246 names that
  // position and both names, even though position 3 differs too.
  compatm(p, 3, std::vector<std::string>{"N", "CA", "C", "O"}, 4);
  compatm(p, 3, std::vector<std::string>{" N", "CA ", "C"}, 3);
  compatm(p, 3, std::vector<std::string>{"N", "CB", "O"}, 3);
  const std::string log = trv_test::take_log();
  EXPECT_EQ(message_numbers(log), (std::vector<int>{245, 246}));
  EXPECT_NE(log.find(format_message(245, "compatm", Msg().I(1, 4).I(2, 3))), std::string::npos) << log;
  EXPECT_NE(log.find(format_message(246, "compatm", Msg().I(1, 2).S(1, "CA").S(2, "CB"))), std::string::npos)
      << log;
}

TEST(AtomTypes, ElementTypes) {
  struct Case {
    const char* name;
    const char* type;
  } cases[] = {{"CA", "CT2"}, {" CB", "CT2"}, {"N", "N"},  {"OXT", "O"}, {"HB1", "H"},
               {"SG", "S"},   {"FE", "C"},    {"1HB", "C"}, {"", "C"},   {"    ", "C"}};
  // Carbon names map to CT2, and a leading blank is ignored. Names outside the recognised
  // elements, including FE, names starting with a digit and blank names, fall back to C.
  for (const Case& c : cases) EXPECT_EQ(element_type_of_name(c.name), c.type) << c.name;
  set_atom_types({"CT2", "N", "O", "H", "S", "C", "UNDF", "O"});
  // atom_type_index returns the 1-based position of the first exact match after trimming blanks. O
  // is found at 3 although it appears again at 8, and CT does not match CT2 as a prefix.
  EXPECT_EQ(atom_type_index("O"), 3);
  EXPECT_EQ(atom_type_index(" S "), 5);
  EXPECT_EQ(atom_type_index("UNDF"), 7);
  EXPECT_EQ(atom_type_index("CT"), 0);
  // An empty list finds nothing.
  set_atom_types({});
  EXPECT_EQ(atom_type_index("O"), 0);
}

TEST(AtomTypes, Iup2crmWithoutTopologyUsesElements) {
  trv_test::fresh_status();
  trv_test::read_residue_types();
  set_atom_types({"CT2", "N", "O", "H", "S", "C", "UNDF"});
  // A read count of 0 means no topology library, so types come from the element of the atom name.
  set_topology(0, 1, {});
  struct Case {
    const char* name;
    int want;
  } cases[] = {{"CA", 1}, {"N", 2}, {"OXT", 3}, {"HB1", 4}, {"SG", 5}, {"FE", 6}};
  int warned = 0;
  trv_test::capture_log();
  // The first lookup with the flag clear logs message 280 naming CA and its type CT2, then sets
  // the flag, so the other five lookups stay silent.
  for (const Case& c : cases) EXPECT_EQ(iup2crm(c.name, 1, warned), c.want) << c.name;
  EXPECT_EQ(warned, 1);
  std::string log = trv_test::take_log();
  EXPECT_EQ(message_numbers(log), std::vector<int>{280});
  EXPECT_NE(log.find(format_message(280, "iup2crm", Msg().S(1, "CA").S(2, "CT2"))), std::string::npos) << log;

  // A fresh flag reports once more; a residue type below 1 is reported first.
  warned = 0;
  trv_test::capture_log();
  // Residue type 0 logs 237 on each call, and 280 appears once, after the first 237.
  EXPECT_EQ(iup2crm("O", 0, warned), 3);
  EXPECT_EQ(iup2crm("C", 0, warned), 1);
  EXPECT_EQ(message_numbers(trv_test::take_log()), (std::vector<int>{237, 280, 237}));

  // An element type missing from the atom-type list.
  set_atom_types({"CT2", "N", "O", "H", "C", "UNDF"});
  trv_test::capture_log();
  // The flag is still set from the block above, so only 281 appears, naming residue type 11, the
  // atom and its missing element type S.
  EXPECT_EQ(iup2crm("SD", 11, warned), 0);
  log = trv_test::take_log();
  EXPECT_EQ(message_numbers(log), std::vector<int>{281});
  EXPECT_NE(log.find(format_message(281, "iup2crm", Msg().I(1, 11).S(1, "SD").S(2, "S"))), std::string::npos)
      << log;
}

TEST(AtomTypes, Iup2crmFromTopologyEntries) {
  trv_test::fresh_status();
  trv_test::read_residue_types();
  // In this list NH1 is at 8, CT1 at 9, CT3 at 10 and OB at 11.
  set_atom_types({"CT2", "N", "O", "H", "S", "C", "UNDF", "NH1", "CT1", "CT3", "OB"});
  const int ala = restyp_from_name4("ALA");
  ASSERT_GT(ala, 0);
  // The ALA entry maps atom names to types. HX maps to QQQ, which the atom-type list lacks.
  set_topology(1, ala, {{"N", "NH1"}, {"CA", "CT1"}, {"CB", "CT3"}, {"O", "OB"}, {"HX", "QQQ"}});
  int warned = 0;
  trv_test::capture_log();
  EXPECT_EQ(iup2crm("CA", ala, warned), 9);
  EXPECT_EQ(iup2crm(" N  ", ala, warned), 8);
  EXPECT_EQ(iup2crm("CB", ala, warned), 10);
  EXPECT_EQ(iup2crm("HX", ala, warned), 0);   // a type the atom-type list lacks: no message
  EXPECT_EQ(iup2crm("OXT", ala, warned), 3);  // terminal oxygen: element type, no message
  // OT1, like OXT, gets element type O at index 3 without a message, although the entry does not
  // list it.
  EXPECT_EQ(iup2crm("OT1", ala, warned), 3);
  EXPECT_TRUE(trv_test::take_log().empty());
  EXPECT_EQ(warned, 0);

  trv_test::capture_log();
  EXPECT_EQ(iup2crm("CG", ala, warned), 1);  // not in the entry: message 279, element type
  // Message 279 leaves the flag clear; only 280 sets it.
  EXPECT_EQ(warned, 0);
  warned = 1;
  EXPECT_EQ(iup2crm("CG", ala, warned), 1);  // the flag silences 279
  std::string log = trv_test::take_log();
  EXPECT_EQ(message_numbers(log), std::vector<int>{279});
  EXPECT_NE(log.find(format_message(279, "iup2crm", Msg().I(1, ala).S(1, "CG"))), std::string::npos) << log;

  // The block residue always takes the element type.
  warned = 0;
  trv_test::capture_log();
  // block_type bypasses the entry, and logs 280 because the flag is clear.
  EXPECT_EQ(iup2crm("CA", residue_type_library.block_type, warned), 1);
  EXPECT_EQ(message_numbers(trv_test::take_log()), std::vector<int>{280});

  // Residue types without an entry: the element type after 279.
  set_atom_types({"CT2", "N", "O", "H", "UNDF"});
  warned = 0;
  trv_test::capture_log();
  // Type 200 has no entry, giving 279. Its element type S is missing from the shortened list,
  // giving 247 and index 0.
  EXPECT_EQ(iup2crm("SG", 200, warned), 0);
  EXPECT_EQ(message_numbers(trv_test::take_log()), (std::vector<int>{279, 247}));
  // Resets the library to an empty one so later tests see no topology.
  set_topology(0, 1, {});
}
