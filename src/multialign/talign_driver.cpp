// The settings file of the alignment driver.
#include "multialign/talign_driver.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>

#include "shell/files.h"
#include "shell/messages.h"
#include "shell/run.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv::ma {

namespace {

// Unit number used for the settings file: opened at the start of read_driver_settings and closed
// once its read loop ends.
constexpr int SETTINGS_UNIT = 1012;

// Returns an upper-cased copy, one character at a time through upper_char, so keys and option
// words match in any case.
std::string upper(std::string s) {
  for (char& c : s) c = upper_char(c);
  return s;
}

// Sets v and returns true only for the eight listed spellings, in any case; for any other text it
// returns false and leaves v unchanged.
bool to_bool(const std::string& text, bool& v) {
  const std::string u = upper(text);
  if (u == "ON" || u == "T" || u == "TRUE" || u == "1") v = true;
  else if (u == "OFF" || u == "F" || u == "FALSE" || u == "0") v = false;
  else return false;
  return true;
}

}  // namespace

bool read_driver_settings(const std::string& path, DriverSettings& s) {
  // A file that cannot be opened returns false at once, before any default is set and without
  // message 788.
  if (openf5(SETTINGS_UNIT, path, "OLD", "SEQUENTIAL", "FORMATTED", 1, 1) != 0) return false;
  TalignOptions& o = s.options;
  // The driver's defaults where the option block has none that runs: the
  // library's matrix and profile files, and gap penalties for the sequence
  // feature's matrix turned into distances (tuned on the tuning families of
  // tests/multialign/reference_families.py; the README gives the figures).
  o.rr_file = run_context::library_dir + "blosum62.mat";
  o.background_file = run_context::library_dir + "background.frq";
  o.generalized_rr_file = run_context::library_dir + "blosum62_generalized.mat";
  o.gap_penalties[0] = 5.0f;
  o.gap_penalties[1] = 7.0f;
  // Counts every record read, blank and comment lines included, so the message names the line as
  // it appears in the file; it stays 0 for an empty file.
  int line = 0;
  std::string why;
  // Value parsers: each returns an empty string or what is wrong.
  using Parse = std::function<std::string(const std::vector<std::string>&, const std::string&)>;
  // Takes exactly one word: "out.ali" is accepted, while "my file.ali" fails with "one value
  // expected".
  auto word = [](std::string& dst) -> Parse {
    return [&dst](const std::vector<std::string>& w, const std::string&) -> std::string {
      if (w.size() != 1) return "one value expected";
      dst = w[0];
      return "";
    };
  };
  // Keeps the whole value as written, inner blanks included; an empty value is accepted and stores
  // "".
  auto text = [](std::string& dst) -> Parse {
    return [&dst](const std::vector<std::string>&, const std::string& v) -> std::string {
      dst = v;
      return "";
    };
  };
  // Each word is checked in upper case against the allowed set, which is copied into the parser,
  // but the stored value is the raw text with its original case. An empty value has no words to
  // check, so it passes and stores "".
  auto words_from = [](std::string& dst, std::set<std::string> allowed) -> Parse {
    return [&dst, allowed](const std::vector<std::string>& w, const std::string& v) -> std::string {
      for (const std::string& x : w)
        if (!allowed.count(upper(x))) return "unknown option word " + x;
      dst = v;
      return "";
    };
  };
  // Goes through to_bool, so a rejected word leaves the field at its earlier value; the run stops
  // anyway.
  auto logical = [](bool& dst) -> Parse {
    return [&dst](const std::vector<std::string>& w, const std::string&) -> std::string {
      if (w.size() != 1 || !to_bool(w[0], dst)) return "ON or OFF expected";
      return "";
    };
  };
  auto integer = [](int& dst) -> Parse {
    return [&dst](const std::vector<std::string>& w, const std::string&) -> std::string {
      if (w.size() != 1 || !exact_int(w[0], dst)) return "one integer expected";
      return "";
    };
  };
  auto real = [](float& dst) -> Parse {
    return [&dst](const std::vector<std::string>& w, const std::string&) -> std::string {
      if (w.size() != 1 || !exact_real(w[0], dst)) return "one number expected";
      return "";
    };
  };
  // Needs exactly n words and writes them in order: for GAP_PENALTIES = 4 x, dst[0] becomes 4
  // before "x" is refused.
  auto reals = [](float* dst, size_t n) -> Parse {
    return [dst, n](const std::vector<std::string>& w, const std::string&) -> std::string {
      if (w.size() != n) return std::to_string(n) + " numbers expected";
      for (size_t k = 0; k < n; ++k)
        if (!exact_real(w[k], dst[k])) return "not a number: " + w[k];
      return "";
    };
  };
  // Resizes the target to the number of words, so the list replaces any earlier contents rather
  // than appending to them.
  auto real_list = [](std::vector<float>& dst) -> Parse {
    return [&dst](const std::vector<std::string>& w, const std::string&) -> std::string {
      if (w.empty()) return "numbers expected";
      dst.assign(w.size(), 0.0f);
      for (size_t k = 0; k < w.size(); ++k)
        if (!exact_real(w[k], dst[k])) return "not a number: " + w[k];
      return "";
    };
  };
  // Replaces the whole vector, so ALIGN_CODES drops its default {"all"} as soon as the key is
  // given.
  auto list = [](std::vector<std::string>& dst) -> Parse {
    return [&dst](const std::vector<std::string>& w, const std::string&) -> std::string {
      if (w.empty()) return "a value expected";
      dst = w;
      return "";
    };
  };
  // Both ALIGNMENT_FORMAT and OUTPUT_FORMAT check against this one set.
  const std::set<std::string> formats = {"PIR", "FASTA"};
  // Each parser holds a reference to its field in s or o, so a successful parse writes straight
  // into the caller's settings. The map is only valid during this call.
  std::map<std::string, Parse> keys = {
      {"ALIGNMENT_FILE", word(s.alignment_file)},
      {"ALIGNMENT_FORMAT", words_from(s.alignment_format, formats)},
      {"ALIGN_CODES", list(s.align_codes)},
      {"SETUP_CODES", list(s.setup_codes)},
      {"OUTPUT_ALIGNMENT", word(s.output_alignment)},
      {"OUTPUT_FORMAT", words_from(s.output_format, formats)},
      {"FIT_ATOMS", word(o.fit_atoms)},
      {"FIT", logical(o.fit)},
      {"IMPROVE_ALIGNMENT", logical(o.improve_alignment)},
      {"ATOM_FILES_DIRECTORY", text(o.atom_files_directory)},
      {"WATER_IO", logical(o.water_io)},
      {"HETATM_IO", logical(o.hetatm_io)},
      {"HYDROGEN_IO", logical(o.hydrogen_io)},
      {"NO_TER", logical(o.no_ter)},
      {"OUTPUT", words_from(o.output, {"ALIGNMENT", "QUALITY", "DISSIMILARITY_MATRIX"})},
      {"FIT_ON_FIRST", logical(o.fit_on_first)},
      {"WRITE_FIT", logical(o.write_fit)},
      {"FIT_PDBNAM", logical(o.fit_pdbnam)},
      {"WRITE_WHOLE_PDB", logical(o.write_whole_pdb)},
      {"CURRENT_DIRECTORY", logical(o.current_directory)},
      {"FEATURE_WEIGHTS", reals(nullptr, 0)},   // replaced below
      {"NORMALIZE_PP_SCORES", logical(o.normalize_pp_scores)},
      {"GAP_PENALTIES", reals(o.gap_penalties, 2)},
      {"GAP_FUNCTION", logical(o.gap_function)},
      {"GAP_PENALTIES_2D", reals(o.gap_penalties_2d, N_GAP_2D)},
      {"GAP-GAP_SCORE", real(o.gap_gap_score)},
      {"GAP-RESIDUE_SCORE", real(o.gap_residue_score)},
      {"RR_FILE", word(o.rr_file)},
      {"OFF_DIAGONAL", integer(o.off_diagonal)},
      {"OVERHANG", integer(o.overhang)},
      {"LOCAL_ALIGNMENT", logical(o.local_alignment)},
      {"MATRIX_OFFSET", real(o.matrix_offset)},
      {"N_SUBOPT", integer(o.n_subopt)},
      {"SUBOPT_OFFSET", real(o.subopt_offset)},
      {"GAP_PENALTIES_3D", reals(o.gap_penalties_3d, 2)},
      {"ALIGN3D_TRF", logical(o.align3d_trf)},
      {"RMS_CUTOFFS", real_list(o.rms_cutoffs)},
      {"ALIGN_BLOCK", integer(o.align_block)},
      {"MAX_GAP_LENGTH", integer(o.max_gap_length)},
      {"ALIGN_WHAT", words_from(o.align_what, {"TREE", "PAIRWISE", "FIXED"})},
      {"EXTERNAL_MATRIX_KIND", words_from(o.external_kind, {"SIMILAR", "DISTANCE"})},
      {"KEEP_MATRIX_KIND", logical(o.keep_kind)},
      {"SEQUENCE_FEATURE_MODE", words_from(o.sequence_feature_mode, {"ALIGNMENT", "LAST", "PROFILE", "AVERAGE"})},
      {"READ_SEQUENCE_MATRIX", logical(o.read_sequence_matrix)},
      {"WRITE_MATRIX_FILE", logical(o.write_matrix_file)},
      {"MATRIX_INPUT_FILE", word(o.matrix_input_file)},
      {"MATRIX_OUTPUT_FILE", word(o.matrix_output_file)},
      {"SEQUENCE_WEIGHTING", logical(o.sequence_weighting)},
      {"PSEUDO_COUNT_WEIGHT", real(o.pseudo_count_weight)},
      {"PSSM_SCORE_SWITCH", logical(o.pssm_score_switch)},
      {"PROFILE_SCORING", words_from(o.profile_scoring, {"PSSM", "MAT"})},
      {"PROFILE_COMBINATION", words_from(o.profile_combination, {"AVE", "MAX", "CC", "SUM"})},
      {"BACKGROUND_FILE", word(o.background_file)},
      {"GENERALIZED_RR_FILE", word(o.generalized_rr_file)},
      {"FIX_OFFSETS", real_list(o.fix_offsets)},
  };
  // Takes the place of the placeholder above: the vector is sized to N_FEATURES, and the value
  // must have exactly that many words.
  keys["FEATURE_WEIGHTS"] = [&o](const std::vector<std::string>& w, const std::string&) -> std::string {
    if (w.size() != N_FEATURES) return "6 numbers expected";
    o.feature_weights.assign(N_FEATURES, 0.0f);
    for (size_t k = 0; k < w.size(); ++k)
      if (!exact_real(w[k], o.feature_weights[k])) return "not a number: " + w[k];
    return "";
  };
  // Added after the table because one key fills two fields: the first word goes to the old suffix,
  // the second to the new one.
  keys["FIT_SUFFIXES"] = [&o](const std::vector<std::string>& w, const std::string&) -> std::string {
    if (w.size() != 2) return "2 values expected";
    o.fit_suffix_old = w[0];
    o.fit_suffix_new = w[1];
    return "";
  };
  // Added in the same way: five words, each of which must parse as an integer, in order.
  keys["OUTPUT_CONTROL"] = [&o](const std::vector<std::string>& w, const std::string&) -> std::string {
    if (w.size() != 5) return "5 integers expected";
    for (size_t k = 0; k < 5; ++k)
      if (!exact_int(w[k], o.output_control[k])) return "not an integer: " + w[k];
    return "";
  };
  // Records only keys that were found in the table, so a second occurrence of any valid key is
  // refused, even when it has the same value.
  std::set<std::string> seen;
  std::string rec;
  bool ok = true;
  // Ends at end of file or at the first bad line; the reading stops there, and that line is the
  // one reported.
  while (ok) {
    const int st = unit_read_record(SETTINGS_UNIT, rec);
    // A negative status means end of file, which ends the loop normally; a positive status is a
    // failed read.
    if (st < 0) break;
    ++line;
    if (st > 0) {
      why = "unreadable line";
      ok = false;
      break;
    }
    const std::string t(strip(rec));
    // Leading blanks are stripped first, so "   # note" is also a comment.
    if (t.empty() || t[0] == '#') continue;
    // Only the first "=" splits the line, so a value may itself contain "=".
    const size_t eq = t.find('=');
    if (eq == std::string::npos) {
      why = "no \"=\" after the key";
      ok = false;
      break;
    }
    // Only the key is upper-cased. For "gap_penalties = 4 6" the key becomes "GAP_PENALTIES" and
    // the value stays "4 6", which word_list splits into "4" and "6".
    const std::string key = upper(std::string(strip(std::string_view(t).substr(0, eq))));
    const std::string value(strip(std::string_view(t).substr(eq + 1)));
    const auto it = keys.find(key);
    if (it == keys.end()) {
      why = "unknown key " + key;
      ok = false;
    } else if (!seen.insert(key).second) {
      why = "key given twice: " + key;
      ok = false;
    } else {
      // An empty string from the parser means success; any other text is prefixed with the key,
      // e.g. "OVERHANG: one integer expected".
      why = it->second(word_list(value), value);
      if (!why.empty()) {
        why = key + ": " + why;
        ok = false;
      }
    }
  }
  // Reached after both a normal end of file and a break on error, so the unit is always closed
  // before returning.
  unit_close(SETTINGS_UNIT);
  // Exactly one of the two sources must be given: both set, or neither set, has equal emptiness
  // and is refused.
  if (ok && s.alignment_file.empty() == s.setup_codes.empty()) {
    why = "give either ALIGNMENT_FILE or SETUP_CODES";
    ok = false;
  }
  if (!ok) {
    // The line given is the last one read, which is the bad line for a parse error and the file's
    // last line for the source check above.
    wrtmsg(788, "talign_driver", Msg().S(1, path).I(1, line).S(2, why));
    return false;
  }
  // If "FIXED" is among the words, the whole option is cleared to an empty string, so any other
  // words given with it are dropped as well.
  if (has_keyword(s.options.align_what, "FIXED")) s.options.align_what = "";
  return true;
}

}  // namespace trv::ma
