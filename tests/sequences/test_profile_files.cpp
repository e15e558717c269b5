/*
 * Exercises writing and reading of search profiles in text and binary form, and the Henikoff
 * sequence weights. make_profile fills a SearchProfile with values derived from each row's index.
 * Files writes that profile with a fixed header through write_profile and reads it back through
 * read_profile into the global search_profile, keeping the status and the captured log. The tests
 * compare fields, check exact text columns and widths, and check that broken files and values that
 * are not finite numbers are refused with messages while search_profile keeps what it held.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "data/allocators.h"
#include "shell/numbers.h"
#include "seq_fixture.h"
#include "sequences/profile_files.h"
#include "sequences/profile_weights.h"

using namespace trv;

namespace {

// A profile of `rows` rows over `npos` positions with varied values.
void make_profile(SearchProfile& p, int rows, int npos) {
  // Allocates room for npos positions and the given number of rows before any field is set.
  amaxprofile(0, npos, rows, p);
  p.nprofile = rows;
  p.npos_profile = npos;
  for (int i = 1; i <= rows; ++i) {
    p.code_profile(i) = fixed_len("code_" + std::to_string(i), PROFILE_CODE_LEN);
    p.prottyp_profile(i) = i % 2 ? "S" : "X";
    p.iter_profile(i) = i;
    p.nres_profile(i) = 100 + i;
    p.i1res_profile(i) = 2 * i;
    p.i2res_profile(i) = 3 * i;
    p.j1res_profile(i) = 4 * i;
    p.j2res_profile(i) = 5 * i;
    p.neqv_profile(i) = 6 * i;
    p.fid_profile(i) = 45.3f + static_cast<float>(i);
    p.evalue_profile(i) = 1.234567e-5 * i;
    // Set to 7, yet the text round trip expects 0 after reading.
    p.iprofile(i) = 7;
    // Types cycle through 1..21; position 1 of row 1 holds 1 + 8 % 21 = 9.
    for (int k = 1; k <= npos; ++k) p.profile(k, i) = 1 + (k * 7 + i) % 21;
  }
}

struct Files {
  seq_test::Dir d{"prof"};
  std::string log;
  int status = -1;
  // Writes p under a fixed header and returns write_profile's status, keeping the log for message
  // checks.
  int write(const SearchProfile& p, const std::string& name, std::string_view format) {
    ProfileHeader h;
    h.iterations = 3;
    h.gap_open = -10.0f;
    h.gap_extend = -1.0f;
    h.matrix_offset = 0.0f;
    h.rr_file = "blosum62.mat";
    log = trv_test::logged([&] { status = write_profile(14, d.path(name), p, h, format); });
    return status;
  }
  int read(const std::string& name, std::string_view format) {
    // Reads into the global search_profile, which the tests inspect afterwards.
    log = trv_test::logged([&] { status = read_profile(11, 0, d.path(name), format, search_profile); });
    return status;
  }
};

}  // namespace

TEST(ProfileFiles, TextRoundTripRoundsIdentityAndEvalue) {
  seq_test::fresh();
  Files f;
  SearchProfile p;
  make_profile(p, 3, 40);
  ASSERT_EQ(f.write(p, "p.prf", "text"), 0) << f.log;
  const auto lines = trv_test::lines_of(trv_test::read_file(f.d.path("p.prf")));
  // Six header lines and one line per row.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "# Number of sequences:      3");
  EXPECT_EQ(lines[3], "# GAP_PENALTIES_1D   :    -10.0    -1.0");
  EXPECT_EQ(lines[5], "# RR_FILE            : blosum62.mat");
  EXPECT_EQ(lines[6].substr(0, 49), "    1 code_1                                   S ");
  // Row 1's identity 46.3 is written as 46, and its E-value 1.234567e-5 as .12E-04.
  EXPECT_EQ(lines[6].substr(91, 17), "  46.    .12E-04 ");
  // 108 fixed columns, then one letter per position.
  EXPECT_EQ(lines[6].size(), 108u + 40u);
  ASSERT_EQ(f.read("p.prf", "text"), 0) << f.log;
  const SearchProfile& q = search_profile;
  ASSERT_EQ(q.nprofile, 3);
  ASSERT_EQ(q.npos_profile, 40);
  EXPECT_EQ(cap::MPROFLEN, 40);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(q.code_profile(i), p.code_profile(i));
    EXPECT_EQ(q.prottyp_profile(i), p.prottyp_profile(i));
    EXPECT_EQ(q.neqv_profile(i), 6 * i);
    EXPECT_EQ(q.j2res_profile(i), 5 * i);
    // Text keeps whole-number identities, so the value read back is the rounded one.
    EXPECT_EQ(q.fid_profile(i), static_cast<float>(nearest_int(p.fid_profile(i))));
    EXPECT_EQ(q.iprofile(i), 0);
    for (int k = 1; k <= 40; ++k) EXPECT_EQ(q.profile(k, i), p.profile(k, i));
  }
  // Row 2's 2.469134e-5 is written with two digits as .25E-04.
  EXPECT_DOUBLE_EQ(q.evalue_profile(2), 0.25e-4);
  EXPECT_FALSE(trv_test::has_message(f.log, 652));
}

TEST(ProfileFiles, BinaryRoundTripIsExactAndKeywordSelectsTheForm) {
  seq_test::fresh();
  Files f;
  SearchProfile p;
  make_profile(p, 4, 33000);  // beyond the former 32767 letters of a text row
  // The keyword is matched without regard to case, and also as a word inside a longer string.
  for (const char* format : {"binary", "BINARY", "fast Binary"}) {
    ASSERT_EQ(f.write(p, "p.bin", format), 0) << f.log;
    ASSERT_EQ(f.read("p.bin", format), 0) << f.log;
    const SearchProfile& q = search_profile;
    ASSERT_EQ(q.npos_profile, 33000);
    for (int i = 1; i <= 4; ++i) {
      EXPECT_EQ(q.fid_profile(i), p.fid_profile(i));
      EXPECT_EQ(q.evalue_profile(i), p.evalue_profile(i));
      EXPECT_EQ(q.iter_profile(i), p.iter_profile(i));
      // Compares the positions as raw ints over all 33000 entries.
      EXPECT_EQ(0, std::memcmp(q.profile.column(i), p.profile.column(i), 33000 * sizeof(int)));
    }
  }
  // "binaryish" is text; text rows hold every position.
  ASSERT_EQ(f.write(p, "p.txt", "binaryish"), 0);
  ASSERT_EQ(f.read("p.txt", "text"), 0) << f.log;
  EXPECT_EQ(search_profile.profile(33000, 4), p.profile(33000, 4));
  EXPECT_EQ(trv_test::read_file(f.d.path("p.txt")).substr(0, 1), "#");
}

TEST(ProfileFiles, EmptyProfileAndSixDigitCounts) {
  seq_test::fresh();
  Files f;
  SearchProfile p;
  make_profile(p, 0, 5);
  ASSERT_EQ(f.write(p, "e.prf", "text"), 0);
  // Six header lines and no rows.
  EXPECT_EQ(trv_test::lines_of(trv_test::read_file(f.d.path("e.prf"))).size(), 6u);
  ASSERT_EQ(f.read("e.prf", "text"), 0) << f.log;
  EXPECT_EQ(search_profile.nprofile, 0);
  EXPECT_EQ(f.log.find("E>"), std::string::npos);
  make_profile(p, 1, 100000);
  // An empty format string is accepted for both writing and reading.
  ASSERT_EQ(f.write(p, "w.prf", ""), 0);
  ASSERT_EQ(f.read("w.prf", ""), 0) << f.log;
  EXPECT_EQ(search_profile.npos_profile, 100000);
}

TEST(ProfileFiles, BadFilesLeaveTheProfileAsItWas) {
  seq_test::fresh();
  Files f;
  SearchProfile p;
  make_profile(p, 2, 10);
  ASSERT_EQ(f.write(p, "good.prf", "text"), 0);
  ASSERT_EQ(f.write(p, "good.bin", "binary"), 0);
  ASSERT_EQ(f.read("good.prf", "text"), 0);
  const std::string text = trv_test::read_file(f.d.path("good.prf"));
  const std::string bin = trv_test::read_file(f.d.path("good.bin"));
  std::string badrow = text;
  // Turns row 2's number into "  x2 ", so the row cannot be parsed.
  badrow.replace(badrow.find("    2 code_2"), 5, "  x2 ");
  struct Case {
    std::string name, content, format;
  } cases[] = {
      {"cut.prf", text.substr(0, text.rfind("    2 code_2")), "text"},
      {"badrow.prf", badrow, "text"},
      {"header.prf", "# Number of sequences:   abc\n", "text"},
      {"cut.bin", bin.substr(0, bin.size() - 5), "binary"},
  };
  for (const Case& c : cases) {
    f.d.file(c.name, c.content);
    // Each broken file fails with status 1 and message 270 naming the file, while the profile from
    // good.prf stays.
    EXPECT_EQ(f.read(c.name, c.format), 1) << c.name;
    EXPECT_TRUE(trv_test::has_message(f.log, 270)) << c.name << f.log;
    EXPECT_NE(f.log.find(c.name), std::string::npos) << f.log;
    EXPECT_EQ(search_profile.nprofile, 2) << c.name;
    EXPECT_EQ(search_profile.profile(3, 2), p.profile(3, 2));
  }
  // A letter that names no type, or a short row: 652, the profile as read.
  std::string odd = text;
  // The character before the final newline is the last position letter of row 2, and '#' names no
  // type.
  odd[odd.size() - 2] = '#';
  f.d.file("odd.prf", odd);
  ASSERT_EQ(f.read("odd.prf", "text"), 0);
  EXPECT_TRUE(trv_test::has_message(f.log, 652)) << f.log;
  // The unreadable letter leaves position 10 of row 2 at 0, while the rest reads normally.
  EXPECT_EQ(search_profile.profile(10, 2), 0);
  EXPECT_EQ(search_profile.profile(9, 2), p.profile(9, 2));
}

// Values too wide for their columns widen them and read back; a row where
// every value has room keeps its columns exactly.
TEST(ProfileFiles, TextRowsOfWideValuesReadBack) {
  struct Case {
    const char* what;
    int nres, i2res, neqv;
    float fid;
    double evalue;
  };
  const Case cases[] = {
      {"values with room", 101, 3, 6, 45.0f, 1.2e-5},
      {"six-digit integers", 123456, 100000, -99999, 45.0f, 1.2e-5},
      {"identity of six digits", 101, 3, 6, 123456.0f, 1.2e-5},
      {"E-value of a three-digit exponent", 101, 3, 6, 45.0f, 1.5e-150},
      {"E-value beyond 1e100", 101, 3, 6, 45.0f, 2.5e200},
      {"all at once", 1000000, 99999, -100000, -12345.0f, 3.5e-300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seq_test::fresh();
    Files f;
    SearchProfile p;
    make_profile(p, 3, 30);
    // Only row 2 gets the wide values.
    p.nres_profile(2) = c.nres;
    p.i2res_profile(2) = c.i2res;
    p.neqv_profile(2) = c.neqv;
    p.fid_profile(2) = c.fid;
    p.evalue_profile(2) = c.evalue;
    ASSERT_EQ(f.write(p, "w.prf", "text"), 0) << f.log;
    const std::string text = trv_test::read_file(f.d.path("w.prf"));
    // No field may be written as stars.
    EXPECT_EQ(text.find('*'), std::string::npos) << text;
    const auto lines = trv_test::lines_of(text);
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[6].size(), 108u + 30u);  // rows 1 and 3 keep their columns
    EXPECT_EQ(lines[8].size(), 108u + 30u);
    if (std::string_view(c.what) == "values with room") {
      EXPECT_EQ(lines[7].size(), 108u + 30u);
    }
    ASSERT_EQ(f.read("w.prf", "text"), 0) << f.log << text;
    const SearchProfile& q = search_profile;
    ASSERT_EQ(q.nprofile, 3);
    for (int i = 1; i <= 3; ++i) {
      EXPECT_EQ(q.code_profile(i), p.code_profile(i));
      EXPECT_EQ(q.prottyp_profile(i), p.prottyp_profile(i));
      EXPECT_EQ(q.nres_profile(i), p.nres_profile(i));
      EXPECT_EQ(q.i2res_profile(i), p.i2res_profile(i));
      EXPECT_EQ(q.j2res_profile(i), p.j2res_profile(i));
      EXPECT_EQ(q.neqv_profile(i), p.neqv_profile(i));
      EXPECT_EQ(q.fid_profile(i), static_cast<float>(nearest_int(p.fid_profile(i))));
      // Text keeps two significant digits, hence the 5% tolerance.
      EXPECT_NEAR(q.evalue_profile(i), p.evalue_profile(i), p.evalue_profile(i) * 0.05);
      for (int k = 1; k <= 30; ++k) EXPECT_EQ(q.profile(k, i), p.profile(k, i)) << i << " " << k;
    }
    EXPECT_FALSE(trv_test::has_message(f.log, 652));
  }
}

// An identity or E-value that is not a finite number has no text that reads
// back: the writers refuse the profile (228, no file), the readers refuse a
// file that holds one (270 with the file and its line or record).
TEST(ProfileFiles, ValuesThatAreNotNumbersAreRefused) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    float fid;
    double evalue;
  };
  const Case cases[] = {{"NaN E-value", 45.0f, nan},
                        {"infinite E-value", 45.0f, inf},
                        {"NaN identity", std::numeric_limits<float>::quiet_NaN(), 1e-5},
                        {"infinite identity", -std::numeric_limits<float>::infinity(), 1e-5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seq_test::fresh();
    Files f;
    SearchProfile p;
    make_profile(p, 2, 10);
    ASSERT_EQ(f.write(p, "good.bin", "binary"), 0);
    ASSERT_EQ(f.write(p, "good.prf", "text"), 0);
    const std::string good_bin = trv_test::read_file(f.d.path("good.bin"));
    const std::string good_text = trv_test::read_file(f.d.path("good.prf"));
    p.fid_profile(2) = c.fid;
    p.evalue_profile(2) = c.evalue;
    for (const char* format : {"text", "binary"}) {
      // Each form refuses the row before creating a file: status 1 and message 228 naming row 2.
      EXPECT_EQ(f.write(p, std::string("bad.") + format, format), 1) << format;
      EXPECT_TRUE(trv_test::has_message(f.log, 228)) << f.log;
      EXPECT_NE(f.log.find("row 2"), std::string::npos) << f.log;
      EXPECT_FALSE(std::filesystem::exists(f.d.path(std::string("bad.") + format)));
    }
    // The same values in files made by hand.
    ASSERT_EQ(f.read("good.prf", "text"), 0);
    std::string bin = good_bin;
    // Start of the last record: a 4-byte count, 85 bytes of row fields, 10 position bytes and a
    // closing 4-byte count.
    const size_t row2 = bin.size() - (4 + 85 + 10 + 4);  // the last record: count, row, count
    const float fid = c.fid;
    // Within the record, the identity float sits at byte 73 and the E-value double at byte 77, so
    // the fields end at 85.
    std::memcpy(bin.data() + row2 + 4 + 73, &fid, 4);
    std::memcpy(bin.data() + row2 + 4 + 77, &c.evalue, 8);
    f.d.file("hand.bin", bin);
    EXPECT_EQ(f.read("hand.bin", "binary"), 1);
    EXPECT_TRUE(trv_test::has_message(f.log, 270)) << f.log;
    EXPECT_NE(f.log.find("record 8"), std::string::npos) << f.log;
    std::string text = good_text;
    // Column 91 of row 2 starts the 17 characters that hold identity and E-value: 5 + 1 + 10 + 1.
    const size_t at = text.find("    2 code_2") + 91;
    // Row 2's identity 47.3 is written as 47, so a finite value keeps that text.
    const std::string fid_text = std::isfinite(c.fid) ? "  47." : std::isnan(c.fid) ? "  NaN" : " -Inf";
    const std::string ev_text = std::isnan(c.evalue) ? "       NaN" : std::isinf(c.evalue) ? "       Inf" : "   .10E-04";
    text.replace(at, 17, fid_text + " " + ev_text + " ");
    f.d.file("hand.prf", text);
    EXPECT_EQ(f.read("hand.prf", "text"), 1) << text;
    EXPECT_TRUE(trv_test::has_message(f.log, 270)) << f.log;
    EXPECT_NE(f.log.find("line 8"), std::string::npos) << f.log;
    EXPECT_EQ(search_profile.nprofile, 2);
    // Still the identity read from good.prf.
    EXPECT_EQ(search_profile.fid_profile(2), 47.0f);
  }
}

TEST(ProfileWeights, HenikoffWeightsOfThreeRows) {
  seq_test::fresh();
  // One position: A, A, C.  Then a position where all rows hold a gap.
  const int G = 21;
  // Row r occupies types[2r] and types[2r+1], giving the rows A G, A G and C G.
  const int types[] = {1, G, 1, G, 2, G};  // column per row, 2 positions
  std::vector<float> w, nk, f, inc;
  // Two positions, three rows, stride 2.
  profile_frequencies(types, 2, 3, 2, w, nk, f, &inc);
  // Henikoff weights are 1/(distinct types x rows holding that type). The A rows get 1/(2x2) =
  // 0.25 and the C row 1/(2x1) = 0.5.
  EXPECT_FLOAT_EQ(w[0], 0.25f);
  EXPECT_FLOAT_EQ(w[1], 0.25f);
  EXPECT_FLOAT_EQ(w[2], 0.5f);
  // Two distinct types at position 1, and none where all rows hold a gap.
  EXPECT_FLOAT_EQ(nk[0], 2.0f);
  EXPECT_FLOAT_EQ(nk[1], 0.0f);
  EXPECT_FLOAT_EQ(f[0 + 2 * 0], 0.5f);   // A at position 1
  EXPECT_FLOAT_EQ(f[0 + 2 * 1], 0.5f);   // C at position 1
  // A at position 2, where only gaps stand.
  EXPECT_FLOAT_EQ(f[1 + 2 * 0], 0.0f);
  EXPECT_FLOAT_EQ(f[0 + 2 * 20], 0.0f);  // the gap column
  EXPECT_FLOAT_EQ(inc[0], 1.0f);
  float sum = 0.0f;
  // Background frequencies of types 1..20 must sum to 1.
  for (int j = 1; j <= 20; ++j) sum += background_frequency[j];
  EXPECT_NEAR(sum, 1.0f, 1e-6);
}
