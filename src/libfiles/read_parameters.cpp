// The force-field parameter library reader.
#include "libfiles/read_parameters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <span>
#include <vector>

#include "data/capacities.h"
#include "data/specs.h"
#include "libfiles/lib_io.h"
#include "data/atom_types.h"
#include "shell/alloc.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/strings.h"

namespace trv {

namespace {

// Lines longer than this are cut to it before they are split, so anything past it is lost.
constexpr size_t MAX_LINE = 16384;
// Longest word split_words keeps from a line.
constexpr size_t WORD_LEN = 20;
// The cubic-spline form of a MODE record: its parameters begin with 1.0,
// the lower and upper ends of the table and its step.
constexpr int FORM_SPLINE = 10;
// A spline record needs at least this many parameters before its range and step (parameters 2 to
// 4) are checked.
constexpr int SPLINE_HEADER = 6;
// Integer fields after a record's first word, read as fields 2 onward. rec[4] and rec[5] (fields 6
// and 7) give the name count and the parameter count, and rec[1] (field 3) gives the extra pool
// size of a TRV5 record. Names begin at field 9.
constexpr int RECORD_INTS = RESTRAINT_RECORD_LEN;
// At most this many lines are dropped after a header ending in "-".
constexpr int MAX_CONTINUATION = 3;

// Values are the 1-based rows of SECTION_ROWS: section_of returns row index plus one, so SEC_BOND
// is row "BOND" and SEC_END is row "END". The two lists must stay in the same order.
enum Section : int {
  SEC_NONE = 0, SEC_BOND, SEC_ANGL, SEC_DIHE, SEC_IMPR, SEC_NONB, SEC_MRFP, SEC_MODE, SEC_NBFI, SEC_HBON, SEC_END
};
constexpr std::array<std::string_view, 10> SECTION_ROWS = {"BOND", "ANGL THET", "DIHE PHI", "IMPR IMPH",
                                                           "NBON NONB", "MRFP", "MODE", "NBFI", "HBON", "END"};

// Matches the first four characters of the first word, trimmed, as a whole word of one row:
// "THETA" gives key "THET", found in row "ANGL THET", so SEC_ANGL. "TRV5" is tested first; it sets
// v5, which the caller keeps for the rest of the file, and selects MODE.
int section_of(std::string_view word, bool& v5) {
  const std::string key(trim(word.substr(0, std::min<size_t>(4, word.size()))));
  if (key == "TRV5") {
    v5 = true;
    return SEC_MODE;
  }
  if (key.empty()) return SEC_NONE;
  for (size_t i = 0; i < SECTION_ROWS.size(); ++i)
    if (find_word(SECTION_ROWS[i], key) > 0) return static_cast<int>(i + 1);
  return SEC_NONE;
}

// The text of a line: up to its first "!", else to its last non-blank.
std::string_view line_text(std::string_view line) {
  const size_t bang = line.find('!');
  return trim(bang == std::string_view::npos ? line : line.substr(0, bang));
}

// True when the last non-blank is "-"; the caller applies it to the whole line, comment included.
bool ends_with_dash(std::string_view line) {
  const std::string_view t = trim(line);
  return !t.empty() && t.back() == '-';
}

// Atom-type names are stored at PARAM_TYPE_LEN characters through fixed_len.
std::string type4(std::string_view w) { return fixed_len(w, PARAM_TYPE_LEN); }

}  // namespace

// Allocates every array with lower bound 1 at the library limits. Only bond_kb's allocated flag is
// tested, so a second call allocates nothing; that test holds because all arrays are allocated
// together here.
void allocate_parameter_library(ParameterLibrary& P) {
  if (P.bond_kb.allocated) return;
  const char* R = "rdparf";
  realloc2(P.bond_types, 1, 2, 1, MBNDPF, 0, R, "bond_types");
  realloc1(P.bond_kb, 1, MBNDPF, 0, R, "bond_kb");
  realloc1(P.bond_b0, 1, MBNDPF, 0, R, "bond_b0");
  realloc2(P.angle_types, 1, 3, 1, MANGPF, 0, R, "angle_types");
  realloc1(P.angle_ktheta, 1, MANGPF, 0, R, "angle_ktheta");
  realloc1(P.angle_theta0, 1, MANGPF, 0, R, "angle_theta0");
  realloc2(P.dihedral_types, 1, 4, 1, MDIHPF, 0, R, "dihedral_types");
  realloc1(P.dihedral_kchi, 1, MDIHPF, 0, R, "dihedral_kchi");
  realloc1(P.dihedral_n, 1, MDIHPF, 0, R, "dihedral_n");
  realloc1(P.dihedral_delta, 1, MDIHPF, 0, R, "dihedral_delta");
  realloc2(P.improper_types, 1, 4, 1, MIMPPF, 0, R, "improper_types");
  realloc1(P.improper_kpsi, 1, MIMPPF, 0, R, "improper_kpsi");
  realloc1(P.improper_n, 1, MIMPPF, 0, R, "improper_n");
  realloc1(P.improper_psi0, 1, MIMPPF, 0, R, "improper_psi0");
  realloc1(P.nonbond_eps, 1, MATTYP, 0, R, "nonbond_eps");
  realloc1(P.nonbond_rmin2, 1, MATTYP, 0, R, "nonbond_rmin2");
  realloc1(P.nonbond_eps14, 1, MATTYP, 0, R, "nonbond_eps14");
  realloc1(P.nonbond_rmin2_14, 1, MATTYP, 0, R, "nonbond_rmin2_14");
  realloc2(P.mrfp_records, 1, RECORD_INTS, 1, MMODPF, 0, R, "mrfp_records");
  realloc1(P.mrfp_atom_start, 1, MMODPF, 0, R, "mrfp_atom_start");
  realloc1(P.mrfp_param_start, 1, MMODPF, 0, R, "mrfp_param_start");
  realloc1(P.mrfp_atom_names, 1, MATMMPF, 0, R, "mrfp_atom_names");
  realloc1(P.mrfp_params, 1, MPRMMPF, 0, R, "mrfp_params");
}

int read_parameters(int unit, std::string_view file_name, bool keep, bool count_only, ParameterLibrary& P,
                    AtomTypeRestraintSet& S, AtomClassLibrary& classes, SplineSetup spline_setup) {
  allocate_parameter_library(P);
  const char* const R = "rdparf";
  // Word slots of one line. They are cleared before each split, so a field a short line lacks is
  // an empty word and is stored as 0.
  std::vector<std::string> w(MAXWPF);
  bool v5 = false;

  // Highest class index both lookup tables can hold. A MODE entry naming a class above it is
  // stored but left out of iarsr and iarsr2.
  const int nclass_table = std::min(classes.iarsr.extent(), classes.iarsr2.extent(1));
  if (!keep) {
    P.bond_count = P.angle_count = P.dihedral_count = P.improper_count = 0;
    P.mrfp_count = P.mrfp_param_count = P.mrfp_atom_count = 0;
    S.nacsr = S.nindatt = S.npacsr = 0;
    for (int& v : span_of(classes.iarsr)) v = 0;
    if (classes.iarsr2.allocated)
      for (size_t i = 0; i < classes.iarsr2.size(); ++i) classes.iarsr2.data[i] = 0;
    for (int t = 1; t <= MATTYP; ++t)
      P.nonbond_eps(t) = P.nonbond_rmin2(t) = P.nonbond_eps14(t) = P.nonbond_rmin2_14(t) = 0.0f;
  }

  LibFile f = open_library(unit, file_name);
  int section = SEC_NONE;
  std::string line;
  int lineno = 0;
  auto at_line = [&] { return " (" + std::string(trim(file_name)) + ", line " + std::to_string(lineno) + ")"; };
  // A field that is not a number (a real that is not finite) is an error
  // naming the file and line, and ends the read.
  bool bad_field = false;
  auto real_field = [&](int k, float& x) {  // 1-based field k; a missing field stores 0
    // Past the word slots nothing is stored and x keeps its value; the MRFP and MODE loops zero x
    // first for that reason.
    if (k > static_cast<int>(w.size())) return;
    if (w[static_cast<size_t>(k - 1)].empty()) { x = 0.0f; return; }
    if (!library_real(R, file_name, lineno, w[static_cast<size_t>(k - 1)], true, x)) bad_field = true;
  };
  auto int_field = [&](int k) {
    int v = 0;
    if (k > static_cast<int>(w.size()) || w[static_cast<size_t>(k - 1)].empty()) return 0;
    if (!exact_int(w[static_cast<size_t>(k - 1)], v)) {
      // Only the first refusal of a read is reported. The value is taken as 0, and bad_field ends
      // the loop before the next line.
      if (!bad_field) refuse_library_read(R, file_name, lineno, "not an integer: " + w[static_cast<size_t>(k - 1)]);
      bad_field = true;
      v = 0;
    }
    return v;
  };
  // A value out of its sense is an error naming the file and line, and ends
  // the read as a field that is not a number does.
  auto refuse = [&](const std::string& why) {
    if (!bad_field) refuse_library_read(R, file_name, lineno, why);
    bad_field = true;
  };
  // A record that declares more fields than it holds.
  auto values_missing = [&](int declared_last, int nw) {
    // Example: a TRV5 MODE record with 2 classes and 3 parameters declares field 8+2+3 = 13 as its
    // last, so a line of 12 words is refused.
    if (declared_last <= nw) return false;
    refuse("the record declares " + std::to_string(declared_last) + " fields and holds " + std::to_string(nw));
    return true;
  };
  // Values of the bonded and non-bonded sections within the library's
  // limit; an equilibrium angle within a half turn, a phase within a turn.
  auto shown = [](float x) { return std::string(strip(fmt_string("(g12.4)", {It(x)}))); };
  auto beyond_limit = [&](std::initializer_list<float> xs) {
    for (float x : xs)
      if (!(std::fabs(x) <= LIBRARY_NUMBER_LIMIT)) {
        refuse("a number beyond 99999: " + shown(x));
        return true;
      }
    return false;
  };
  auto phase_out = [&](float x, std::string_view what) {
    if (std::fabs(x) <= 360.0f) return false;
    refuse(std::string(what) + " beyond 360 degrees: " + shown(x));
    return true;
  };
  // Counts data records inside sections in both passes, including records skipped for a full table
  // or an unknown type.
  int records = 0;
  auto incomplete = [&](std::string_view label, bool with_line) {
    std::string t(label);
    if (with_line) t += line;
    // Message 234 only: the record is still stored, with its missing fields as 0.
    wrtmsg(234, R, Msg().S(1, std::string(trim(t)) + at_line()));
  };

  // A refusal stops the loop before the next line is read; what was stored so far stays.
  while (!bad_field && read_line(f, line)) {
    ++lineno;
    if (line.size() > MAX_LINE) line.resize(MAX_LINE);
    // A "*" in column 1 marks a title line.
    if (!line.empty() && line[0] == '*') continue;
    const std::string_view text = line_text(line);
    if (text.empty()) continue;
    for (auto& s : w) s.clear();
    const int nw = split_words(text, w, WORD_LEN);
    if (nw == 0) continue;

    // Any line whose first word begins with a section name is a header, whatever follows it on the
    // line.
    const int sec = section_of(w[0], v5);
    if (sec != SEC_NONE) {
      section = sec;
      // Only a first word of exactly "END" stops reading; the rest of the file is ignored.
      if (w[0] == "END") break;
      // Each dropped line may itself end in "-", chaining up to MAX_CONTINUATION dropped lines.
      // For example, "NONBONDED -" followed by "cutnb 8.0" drops just that one line.
      for (int k = 0; k < MAX_CONTINUATION && ends_with_dash(line); ++k) {
        if (!read_line(f, line)) break;
        ++lineno;
      }
      continue;
    }
    if (section == SEC_NONE) {
      // A record before any section header: not a parameter library.
      wrtmsg(233, R, Msg().S(1, at_line()));
      refuse_library_read(R, file_name, lineno, "a record before any section header");
      bad_field = true;
      continue;
    }
    ++records;
    // The counting pass stores nothing. A MODE record adds one entry, its class count (field 6)
    // and its parameter count (field 7), plus field 3 after TRV5. For example, fields 6 and 7 of 2
    // and 5 with field 3 of 4 add 2 to nindatt and 9 to npacsr; negative counts add nothing.
    if (count_only) {
      if (section == SEC_MODE) {
        S.nacsr += 1;
        S.nindatt += std::max(0, int_field(6));
        S.npacsr += std::max(0, int_field(7)) + (v5 ? std::max(0, int_field(3)) : 0);
      }
      continue;
    }

    switch (section) {
      case SEC_BOND: {
        const int n = P.bond_count + 1;
        // A full table skips this record with message 223, but reading goes on, so each later
        // record of the section gives 223 again.
        if (n > MBNDPF) { wrtmsg(223, R, Msg().I(1, n).I(2, MBNDPF).S(1, "MBNDPF")); break; }
        if (nw < 4) incomplete("BOND:", true);
        P.bond_count = n;
        for (int k = 1; k <= 2; ++k) P.bond_types(k, n) = type4(w[static_cast<size_t>(k - 1)]);
        real_field(3, P.bond_kb(n));
        real_field(4, P.bond_b0(n));
        // Tested only when both fields read, so a refused field is not reported twice.
        if (!bad_field && (P.bond_b0(n) < 0.0f || P.bond_kb(n) < 0.0f))
          refuse("a negative bond length or force constant");
        if (!bad_field) beyond_limit({P.bond_kb(n), P.bond_b0(n)});
        break;
      }
      case SEC_ANGL: {
        const int n = P.angle_count + 1;
        if (n > MANGPF) { wrtmsg(223, R, Msg().I(1, n).I(2, MANGPF).S(1, "MANGPF")); break; }
        if (nw < 5) incomplete("ANGLE:", true);
        P.angle_count = n;
        for (int k = 1; k <= 3; ++k) P.angle_types(k, n) = type4(w[static_cast<size_t>(k - 1)]);
        real_field(4, P.angle_ktheta(n));
        real_field(5, P.angle_theta0(n));
        // The limit is tested first. The sign and range tests run only on values within it, and
        // the equilibrium angle must lie in 0 to 180 degrees.
        if (!bad_field && !beyond_limit({P.angle_ktheta(n), P.angle_theta0(n)})) {
          if (P.angle_ktheta(n) < 0.0f) refuse("a negative angle force constant");
          else if (P.angle_theta0(n) < 0.0f || P.angle_theta0(n) > 180.0f)
            refuse("an angle outside 0 to 180 degrees: " + shown(P.angle_theta0(n)));
        }
        break;
      }
      case SEC_DIHE: {
        const int n = P.dihedral_count + 1;
        if (n > MDIHPF) { wrtmsg(223, R, Msg().I(1, n).I(2, MDIHPF).S(1, "MDIHPF")); break; }
        if (nw < 7) incomplete("DIHEDRAL", true);
        P.dihedral_count = n;
        for (int k = 1; k <= 4; ++k) P.dihedral_types(k, n) = type4(w[static_cast<size_t>(k - 1)]);
        real_field(5, P.dihedral_kchi(n));
        P.dihedral_n(n) = int_field(6);
        real_field(7, P.dihedral_delta(n));
        // Only the force constant has the number limit; the phase must lie within -360 to 360
        // degrees.
        if (!bad_field && !beyond_limit({P.dihedral_kchi(n)})) phase_out(P.dihedral_delta(n), "a dihedral phase");
        break;
      }
      case SEC_IMPR: {
        const int n = P.improper_count + 1;
        if (n > MIMPPF) { wrtmsg(223, R, Msg().I(1, n).I(2, MIMPPF).S(1, "MDIHPF")); break; }
        if (nw < 7) incomplete("IMPROPER", true);
        P.improper_count = n;
        for (int k = 1; k <= 4; ++k) P.improper_types(k, n) = type4(w[static_cast<size_t>(k - 1)]);
        real_field(5, P.improper_kpsi(n));
        P.improper_n(n) = int_field(6);
        real_field(7, P.improper_psi0(n));
        if (!bad_field && !beyond_limit({P.improper_kpsi(n)})) phase_out(P.improper_psi0(n), "an improper value");
        break;
      }
      case SEC_NONB: {
        if (nw < 4) incomplete("NONBOND", false);
        // A whole word of at most four characters names the type.
        const int t = w[0].size() <= PARAM_TYPE_LEN ? atom_type_index(w[0]) : 0;
        // An unknown type gives message 231 and the record is skipped; the type's earlier values
        // stay.
        if (t == 0 || t > MATTYP) {
          wrtmsg(231, R, Msg().S(1, std::string(trim(fixed_len(w[0], 20))) + at_line()));
          break;
        }
        // Field 2 is not read; the well depth and half distance are fields 3 and 4.
        real_field(3, P.nonbond_eps(t));
        real_field(4, P.nonbond_rmin2(t));
        // Only exactly seven words carry separate 1-4 values, in fields 6 and 7 (field 5 is not
        // read). Any other count copies the ordinary values: "CT 0.0 -0.08 2.06" gives the 1-4
        // pair -0.08 and 2.06.
        if (nw == 7) {
          real_field(6, P.nonbond_eps14(t));
          real_field(7, P.nonbond_rmin2_14(t));
        } else {
          P.nonbond_eps14(t) = P.nonbond_eps(t);
          P.nonbond_rmin2_14(t) = P.nonbond_rmin2(t);
        }
        if (!bad_field) beyond_limit({P.nonbond_eps(t), P.nonbond_rmin2(t), P.nonbond_eps14(t), P.nonbond_rmin2_14(t)});
        break;
      }
      case SEC_MRFP: {
        const int n = P.mrfp_count + 1;
        std::array<int, RECORD_INTS> rec{};
        // The counts are read before the limit tests because the pool tests need them.
        for (int k = 0; k < RECORD_INTS; ++k) rec[static_cast<size_t>(k)] = int_field(2 + k);
        const int natoms = std::max(0, rec[4]), nprm = std::max(0, rec[5]);
        if (n > MMODPF) { wrtmsg(223, R, Msg().I(1, n).I(2, MMODPF).S(1, "MMODPF")); break; }
        if (P.mrfp_atom_count + natoms > MATMMPF) {
          wrtmsg(223, R, Msg().I(1, P.mrfp_atom_count + natoms).I(2, MATMMPF).S(1, "MATMMPF"));
          break;
        }
        if (P.mrfp_param_count + nprm > MPRMMPF) {
          wrtmsg(223, R, Msg().I(1, P.mrfp_param_count + nprm).I(2, MPRMMPF).S(1, "MPRMMPF"));
          break;
        }
        if (nw < 10) incomplete("MRFP", true);
        P.mrfp_count = n;
        for (int k = 1; k <= RECORD_INTS; ++k) P.mrfp_records(k, n) = rec[static_cast<size_t>(k - 1)];
        // Starts are 1-based offsets into the shared pools. With 10 names and 30 parameters
        // already pooled, a record of 2 names and 3 parameters gets atom start 11 (names from
        // fields 9 and 10) and parameter start 31 (fields 11 to 13).
        P.mrfp_atom_start(n) = P.mrfp_atom_count + 1;
        for (int k = 0; k < natoms; ++k) {
          const int field = 9 + k;
          P.mrfp_atom_names(P.mrfp_atom_count + 1 + k) =
              type4(field <= MAXWPF ? w[static_cast<size_t>(field - 1)] : std::string());
        }
        P.mrfp_atom_count += natoms;
        P.mrfp_param_start(n) = P.mrfp_param_count + 1;
        for (int k = 0; k < nprm; ++k) {
          float& x = P.mrfp_params(P.mrfp_param_count + 1 + k);
          // Zeroed first because real_field leaves x untouched for a field past the word slots.
          x = 0.0f;
          real_field(9 + natoms + k, x);
        }
        P.mrfp_param_count += nprm;
        break;
      }
      case SEC_MODE: {
        const int n = S.nacsr + 1;
        std::array<int, RECORD_INTS> rec{};
        for (int k = 0; k < RECORD_INTS; ++k) rec[static_cast<size_t>(k)] = int_field(2 + k);
        const int nclass = std::max(0, rec[4]), nprm = std::max(0, rec[5]);
        // A TRV5 record reserves field 3's count of pool values beyond its own parameters.
        const int extra = v5 ? std::max(0, rec[1]) : 0;
        if (n > cap::MAXACNS || n > S.itacsr.extent(2)) {
          wrtmsg(223, R, Msg().I(1, n).I(2, cap::MAXACNS).S(1, "MAXACNS"));
          break;
        }
        if (S.nindatt + nclass > cap::MATTACNS || S.nindatt + nclass > S.indatt.extent()) {
          wrtmsg(223, R, Msg().I(1, S.nindatt + nclass).I(2, cap::MATTACNS).S(1, "MATTACNS"));
          break;
        }
        // The extra values are in this test because the span handed to spline_setup below reaches
        // past the record's own parameters by that many.
        if (S.npacsr + nprm + extra > cap::MPRMACNS || S.npacsr + nprm + extra > S.pacsr.extent()) {
          wrtmsg(223, R, Msg().I(1, S.npacsr + nprm + extra).I(2, cap::MPRMACNS).S(1, "MPRMACNS"));
          break;
        }
        if (nw < 10) incomplete("MRFP", true);
        // A record of a TRV5 library (its splines are completed here) holds
        // every value it declares; an older short record still reads its
        // missing values as 0 after message 234.
        if (v5 && values_missing(8 + nclass + nprm, nw)) break;
        S.nacsr = n;
        for (int k = 1; k <= RECORD_INTS; ++k) S.itacsr(k, n) = rec[static_cast<size_t>(k - 1)];
        S.iatt(n) = S.nindatt + 1;
        // A lookup-table entry is made only when there is at least one class and every name is
        // found.
        bool known = nclass > 0;
        const int ngrp = std::min(classes.ngrpatm, classes.grpatm.extent());
        const std::span<const std::string> names =
            ngrp > 0 ? std::span<const std::string>(classes.grpatm.begin_ptr(), static_cast<size_t>(ngrp))
                     : std::span<const std::string>();
        for (int k = 0; k < nclass; ++k) {
          const int field = 9 + k;
          const std::string word = field <= MAXWPF ? w[static_cast<size_t>(field - 1)] : std::string();
          // Names are looked up among the first ngrpatm group names. An empty or too-long word,
          // like an unknown one, stores class 0 with message 236.
          int c = word.size() <= ATOM_CLASS_NAME_LEN && !word.empty() ? find_word_in_list(word, names) : 0;
          if (c == 0) {
            wrtmsg(236, R, Msg().S(1, std::string(trim(fixed_len(word, 20))) + at_line()));
            known = false;
          }
          S.indatt(S.nindatt + 1 + k) = c;
        }
        S.nindatt += nclass;
        S.ipacsr(n) = S.npacsr + 1;
        for (int k = 0; k < nprm; ++k) {
          float& x = S.pacsr(S.npacsr + 1 + k);
          x = 0.0f;
          real_field(9 + nclass + k, x);
        }
        // npacsr grows by the record's own parameters only; spline_setup receives npacsr by
        // reference.
        S.npacsr += nprm;
        // A refused field ends the record after its counts are stored, so the entry stays counted.
        if (bad_field) break;
        // Example for form 10 with parameters 1.0, 0.0, 8.0, 0.5: xmin 0.0, xmax 8.0 and dx 0.5
        // pass. An xmax of 7.0 with an xmin of 8.0, or a dx of 0, is refused.
        if (rec[0] == FORM_SPLINE && nprm >= SPLINE_HEADER) {
          // The table's range and step: xmin, xmax, dx.
          const float xmin = S.pacsr(S.ipacsr(n) + 1), xmax = S.pacsr(S.ipacsr(n) + 2), dx = S.pacsr(S.ipacsr(n) + 3);
          if (!(xmax >= xmin) || !(dx > 0.0f)) {
            refuse("a spline whose upper end is below its lower end or whose step is not positive");
            break;
          }
        }
        if (v5 && nprm + extra > 0 && spline_setup != nullptr) {
          const std::span<float> p(&S.pacsr(S.ipacsr(n)), static_cast<size_t>(nprm + extra));
          const std::span<const int> record(&S.itacsr(1, n), RECORD_INTS);
          // spline_setup gets the parameters with their extra room and the new value count. It
          // also gets the stored record, the pool count and the stored parameter count (itacsr(6,
          // n), from field 7) by reference, and field 3 as its modality.
          spline_setup(p, nprm + extra, record, S.npacsr, rec[1], S.itacsr(6, n));
        }
        // A two-class entry fills both iarsr2 cells, so the lookup works in either order; any
        // other entry is keyed by its last class in iarsr. A later entry for the same classes
        // replaces the earlier one.
        if (known) {
          const int first = S.indatt(S.iatt(n)), last = S.indatt(S.iatt(n) + nclass - 1);
          if (nclass == 2) {
            if (first <= nclass_table && last <= nclass_table) {
              classes.iarsr2(first, last) = n;
              classes.iarsr2(last, first) = n;
            }
          } else if (last <= nclass_table) {
            classes.iarsr(last) = n;
          }
        }
        break;
      }
      default:  // NBFI, HBON: skipped
        break;
    }
  }
  close_library(f);

  if (!count_only) {
    // Message 232 gives the six entry counts, each in eight columns after ten blanks.
    const std::string summary = fmt_string("(10x,6i8)", {It(P.bond_count), It(P.angle_count), It(P.dihedral_count),
                                                         It(P.improper_count), It(P.mrfp_count), It(S.nacsr)});
    wrtmsg(232, R, Msg().S(1, summary));
  }
  // The count includes records skipped for full tables or unknown types and the record that was
  // refused.
  return records;
}

}  // namespace trv
