// Readers of the residue topology library and of MODELS_LIB.
#include "libfiles/read_topology.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "data/residue_types.h"
#include "data/specs.h"
#include "libfiles/lib_io.h"
#include "data/atom_types.h"
#include "shell/alloc.h"
#include "shell/messages.h"
#include "shell/strings.h"

namespace trv {

namespace {

// Records longer than this are cut before they are split.
constexpr size_t MAX_RECORD = 16384;
// Word slots for one record.
constexpr int MAX_WORDS = 50;
constexpr size_t WORD_LEN = 20;

// Keyword rows of the library and of the DELE object word.
enum Keyword : int {
  // Values are the 1-based rows of KEYWORD_ROWS, since select_row returns row index plus one, so
  // the two must stay in the same order.
  KW_NONE = 0, KW_MASS, KW_DECL, KW_DEFA, KW_AUTO, KW_RESI, KW_GROU, KW_ATOM, KW_BOND, KW_ANGL, KW_DIHE, KW_IMPR,
  KW_DONO, KW_ACCE, KW_IC, KW_PATC, KW_PRES, KW_DELE, KW_END
};
constexpr std::array<std::string_view, 18> KEYWORD_ROWS = {
    "MASS", "DECL", "DEFA", "AUTO", "RESI", "GROU", "ATOM", "BOND", "ANGL THET", "DIHE PHI", "IMPR IMPH",
    "DONO", "ACCE", "IC BUILD BILD", "PATC", "PRES", "DELE", "END"};
// Rows of DELE_ROWS likewise. DO_BOND to DO_IMPR must keep the order of the deleted-list kinds,
// because their offset from DO_BOND is added to RTF_DELETED_BONDS.
enum DeleObject : int { DO_NONE = 0, DO_ATOM, DO_BOND, DO_ANGL, DO_DIHE, DO_IMPR, DO_DONO, DO_ACCE, DO_IC };
constexpr std::array<std::string_view, 8> DELE_ROWS = {"ATOM", "BOND", "ANGL THET", "DIHE PHI", "IMPR",
                                                       "DONO", "ACCE", "IC BUILD BILD"};

// The row whose words hold the first four characters of `word` (blank-padded,
// compared without trailing blanks) as a whole word; 0 when none.
template <size_t N>
int select_row(std::string_view word, const std::array<std::string_view, N>& rows) {
  // Example: "THETA" gives key "THET", a whole word of row 9, so KW_ANGL; "IC" matches row 14.
  const std::string key(trim(word.substr(0, std::min<size_t>(4, word.size()))));
  if (key.empty()) return 0;
  for (size_t i = 0; i < N; ++i)
    if (find_word(rows[i], key) > 0) return static_cast<int>(i + 1);
  return 0;
}

// " (file, line n)": where a complaint about a record points.
std::string where(std::string_view file, int line) {
  return " (" + std::string(trim(file)) + ", line " + std::to_string(line) + ")";
}


// Empties entry r's atoms, deleted atoms and every list, and sets both patches to no_patch. The
// defined flag, name and charge are left for the caller.
void clear_entry(ResidueTopologyLibrary& L, int r, std::string_view no_patch) {
  L.rtf_natoms(r) = 0;
  L.rtf_ndeleted_atoms(r) = 0;
  for (int k = 1; k <= RTF_NLISTS; ++k) rtf_list(L, k).n(r) = 0;
  L.rtf_first_patch(r) = fixed_len(no_patch, RTF_NAME_LEN);
  L.rtf_last_patch(r) = fixed_len(no_patch, RTF_NAME_LEN);
}

// A list item of a residue entry and the line that gave it: its names are
// checked against the entry's atoms when the file has been read.
struct ListItem {
  int entry, kind, item, line;
};

// An atom of the entry itself: a name without a neighbour prefix ("-", "+",
// "#") or a residue number ("2:"); a leading "*" marks an improper internal
// coordinate.
bool names_own_atom(std::string_view name) {
  // Examples: "-C" and "2:CA" give false; "*N" gives true, and its star is dropped by the caller.
  name = trim(name);
  if (name.empty() || name.find(':') != std::string_view::npos) return false;
  if (name[0] == '-' || name[0] == '+' || name[0] == '#') return false;
  return true;
}

// State shared by the list readers and the closing atom check: the library, the file name and the
// current line, which the main loop advances. It also holds the clamped limits and every list item
// stored so far.
struct Reader {
  ResidueTopologyLibrary& L;
  std::string_view file;
  int line = 0;
  int mrestyp, mapres, mcnsres, mattyp;
  std::vector<ListItem> items;

  // Appends the complete tuples of words[1..nwords-1] to list kind k of entry r.
  void add_name_tuples(std::span<const std::string> words, int nwords, int k, int r) {
    RtfNameList& list = rtf_list(L, k);
    const int tuple = list.tuple;
    // words[0] is the keyword, so the names are the nwords-1 words after it.
    const int given = nwords - 1;
    // A partial tuple at the end gives message 244 and is dropped: BOND with five names and tuple
    // 2 stores two bonds.
    if (given % tuple != 0)
      wrtmsg(244, "read_topology", Msg().I(1, nwords).S(1, where(file, line)));
    int groups = given / tuple;
    const int have = list.n(r);
    // One entry's list holds at most mcnsres tuples; only what fits is stored.
    if (have + groups > mcnsres) {
      wrtmsg(223, "read_topology", Msg().I(1, have + groups).I(2, mcnsres).S(1, "MCNSRES"));
      groups = std::max(0, mcnsres - have);
    }
    reserve_list_items(L, k, have + groups);
    for (int g = 0; g < groups; ++g) {
      for (int j = 1; j <= tuple; ++j)
        list.names(j, have + g + 1, r) = fixed_len(words[static_cast<size_t>(1 + g * tuple + j - 1)], RTF_LIST_NAME_LEN);
      // Each stored tuple is remembered with its line, for atoms_known.
      items.push_back({r, k, have + g + 1, line});
    }
    list.n(r) = have + groups;
  }

  // The first name of a residue entry's bonds, angles, dihedrals, impropers
  // or internal coordinates that is no atom of the entry: message 822 naming
  // its line; false then.
  bool atoms_known() {
    for (const ListItem& it : items) {
      if (it.kind > RTF_IMPROPERS && it.kind != RTF_ICS) continue;
      // Patches and entries no longer defined are not checked.
      if (!L.rtf_defined(it.entry) || L.rtf_is_patch(it.entry)) continue;
      const RtfNameList& list = rtf_list(L, it.kind);
      if (it.item > list.n(it.entry)) continue;  // the entry was defined again
      for (int j = 1; j <= list.tuple; ++j) {
        std::string_view name = trim(list.names(j, it.item, it.entry));
        // Neighbour and numbered names are not checked; a leading "*" is dropped before the
        // search.
        if (!names_own_atom(name)) continue;
        if (name[0] == '*') name.remove_prefix(1);
        const std::string atom = fixed_len(name, RTF_NAME_LEN);
        bool found = false;
        for (int a = 1; a <= L.rtf_natoms(it.entry) && !found; ++a) found = L.rtf_atom_name(a, it.entry) == atom;
        if (!found) {
          refuse_library_read(
              "read_topology", file, it.line,
              "atom " + std::string(name) + " is not an atom of residue " + std::string(trim(L.rtf_name(it.entry))));
          // Stops at the first unknown atom, with one refusal.
          return false;
        }
      }
    }
    return true;
  }
};

}  // namespace

int read_topology(int unit, std::string_view file_name, bool append, ResidueTopologyLibrary& L, int ntypes,
                  int mrestyp, int mapres, int mcnsres, int mattyp, std::string_view no_patch,
                  std::string_view title_mark, std::string_view comment_mark) {
  allocate_topology_library(L);
  // Limits above the compiled maxima are lowered to them.
  mrestyp = std::min(mrestyp, MRESTYP);
  mapres = std::min(mapres, MAPRES);
  mcnsres = std::min(mcnsres, MCNSRES);
  mattyp = std::min(mattyp, MATTYP);

  // 1. A fresh library, or one more file on top of it.
  if (!append || L.rtf_read_count == 0) {
    L.rtf_read_count = 1;
    // The entry count starts at ntypes, clamped to 0..mrestyp, and every entry is undefined and
    // cleared. Appending keeps every entry instead, so defining one again gives message 241.
    L.rtf_nentries = std::clamp(ntypes, 0, mrestyp);
    L.rtf_auto_angles = false;
    L.rtf_auto_dihedrals = false;
    for (int r = 1; r <= mrestyp; ++r) {
      L.rtf_defined(r) = false;
      clear_entry(L, r, no_patch);
    }
  } else {
    ++L.rtf_read_count;
  }

  // 2. Defaults of this file; no current entry.
  std::string default_first = fixed_len(no_patch, RTF_NAME_LEN);
  // Patch defaults reset on each call, appending or not, so they hold for one file only.
  std::string default_last = default_first;
  // 0 means no current entry; the entry records are then ignored.
  int cur = 0;
  bool entry_seen = false;  // a RESI or PRES record has been read

  LibFile f = open_library(unit, file_name);
  Reader rd{L, file_name, 0, mrestyp, mapres, mcnsres, mattyp, {}};
  int entries = 0;
  // Set once a record is refused (822 naming the file and line): the read
  // ends there.  A number field that is not a finite number (or a required
  // one that is missing) is refused.
  bool refused = false;
  // Once a record is refused, later number reads do nothing, so only one refusal is reported.
  auto number = [&](std::string_view word, bool required, float& x) {
    if (refused) return;
    if (!library_real("read_topology", file_name, rd.line, word, required, x)) {
      refused = true;
    } else if (!(std::fabs(x) <= LIBRARY_NUMBER_LIMIT)) {
      refuse_library_read("read_topology", file_name, rd.line, "a number beyond 99999: " + std::string(trim(word)));
      refused = true;
    }
  };
  // Empty marks fall back to "*" and "!".
  const char title = title_mark.empty() ? '*' : title_mark[0];
  const char comment = comment_mark.empty() ? '!' : comment_mark[0];
  std::array<std::string, MAX_WORDS> w;
  std::string rec;
  while (!refused && read_line(f, rec)) {
    ++rd.line;
    if (rec.size() > MAX_RECORD) rec.resize(MAX_RECORD);
    if (!rec.empty() && rec[0] == title) continue;
    const size_t bang = rec.find(comment);
    // Text from the comment mark on is dropped; the comment mark may stand anywhere, the title
    // mark only in column 1.
    const std::string_view text = std::string_view(rec).substr(0, bang == std::string::npos ? rec.size() : bang);
    for (auto& s : w) s.clear();
    const int nw = split_words(text, w, WORD_LEN);
    if (nw == 0) continue;
    const int kw = select_row(w[0], KEYWORD_ROWS);
    if (kw == KW_NONE) {
      // Message 238 quotes the first two words in at most 40 characters, and the record is
      // skipped.
      const std::string joined = fixed_len(w[0] + " " + w[1], 40);
      wrtmsg(238, "read_topology", Msg().S(1, std::string(trim(joined)) + where(file_name, rd.line)));
      continue;
    }
    // END stops the read; later lines are not read.
    if (kw == KW_END) break;
    if (kw == KW_RESI || kw == KW_PRES) entry_seen = true;
    // A record of a residue or patch entry before the file's first RESI or
    // PRES belongs to no entry: the file is no topology library.  (After a
    // RESI or PRES that could not be taken, 223 or 240, its records are
    // skipped.)
    if (!entry_seen && (kw == KW_ATOM || kw == KW_BOND || kw == KW_ANGL || kw == KW_DIHE || kw == KW_IMPR ||
                        kw == KW_IC || kw == KW_PATC || kw == KW_DELE)) {
      refuse_library_read("read_topology", file_name, rd.line,
                          "the record " + std::string(trim(w[0])) + " comes before any RESI or PRES");
      refused = true;
      break;
    }
    switch (kw) {
      case KW_MASS: {
        // MASS takes the type from the third word and the mass from the fourth: "MASS 1 H 1.008"
        // stores 1.008 for type H.
        const int t = atom_type_index(w[2]);
        if (t > mattyp) {
          wrtmsg(223, "read_topology", Msg().I(1, t).I(2, mattyp).S(1, "MATTYP"));
        } else if (t == 0) {
          wrtmsg(231, "read_topology", Msg().S(1, w[2] + where(file_name, rd.line)));
        } else {
          number(w[3], true, L.rtf_mass(t));
          if (!refused && L.rtf_mass(t) < 0.0f) {
            refuse_library_read("read_topology", file_name, rd.line, "a negative mass");
            refused = true;
          }
        }
        break;
      }
      case KW_DEFA:
        // Any word containing FIRS or LAST sets that default from the word after it, as in "DEFA
        // FIRS NTER LAST CTER". The defaults apply to entries read later in this file.
        for (int k = 0; k + 1 < nw; ++k) {
          if (w[k].find("FIRS") != std::string::npos) default_first = fixed_len(w[k + 1], RTF_NAME_LEN);
          if (w[k].find("LAST") != std::string::npos) default_last = fixed_len(w[k + 1], RTF_NAME_LEN);
        }
        break;
      case KW_AUTO: {
        // Words 2 and 3, as four-character keys, are searched for in each row text: "AUTO ANGLES
        // DIHE" sets both flags. Each AUTO record sets both flags anew.
        auto occurs = [&](std::string_view in) {
          for (int k = 1; k <= 2; ++k) {
            if (k >= nw) break;
            const std::string key = fixed_len(w[static_cast<size_t>(k)], 4);
            if (std::string_view(in).find(key) != std::string_view::npos) return true;
          }
          return false;
        };
        L.rtf_auto_angles = occurs("ANGL THET    ");
        L.rtf_auto_dihedrals = occurs("DIHE PHI     ");
        break;
      }
      case KW_RESI:
      case KW_PRES: {
        // Cleared first, so the records of an entry that cannot be taken are ignored.
        cur = 0;
        const int r = restyp_from_name4(fixed_len(w[1], 4));
        if (r > mrestyp) {
          wrtmsg(223, "read_topology", Msg().I(1, r).I(2, mrestyp).S(1, "MRESTYP"));
          break;
        }
        if (r == 0) {
          wrtmsg(240, "read_topology", Msg().S(1, std::string(trim(fixed_len(w[1], 20))) + where(file_name, rd.line)));
          break;
        }
        // A redefinition gives message 241 and drops the old atoms, lists and patches.
        if (L.rtf_defined(r)) {
          wrtmsg(241, "read_topology", Msg().S(1, w[1] + where(file_name, rd.line)));
          clear_entry(L, r, no_patch);
        }
        cur = r;
        // Counts each RESI or PRES taken, redefinitions included.
        ++entries;
        L.rtf_defined(r) = true;
        L.rtf_is_patch(r) = kw == KW_PRES;
        L.rtf_name(r) = fixed_len(w[1], RTF_NAME_LEN);
        // The charge may be missing (not required).
        number(w[2], false, L.rtf_charge(r));
        L.rtf_first_patch(r) = default_first;
        L.rtf_last_patch(r) = default_last;
        break;
      }
      case KW_ATOM: {
        if (cur == 0) break;
        // One entry names each of its atoms once: a second atom of one name
        // would give every residue of the type two atoms no routine tells
        // apart.
        const std::string name = fixed_len(w[1], RTF_NAME_LEN);
        bool repeated = false;
        for (int b = 1; b <= L.rtf_natoms(cur) && !repeated; ++b) repeated = L.rtf_atom_name(b, cur) == name;
        if (repeated) {
          refuse_library_read(
              "read_topology", file_name, rd.line,
              "atom " + std::string(trim(name)) + " is given twice in residue " + std::string(trim(L.rtf_name(cur))));
          refused = true;
          break;
        }
        const int a = L.rtf_natoms(cur) + 1;
        // A full entry skips the atom with message 223.
        if (a > mapres) {
          wrtmsg(223, "read_topology", Msg().I(1, a).I(2, mapres).S(1, "MAPRES"));
          break;
        }
        L.rtf_natoms(cur) = a;
        L.rtf_atom_name(a, cur) = fixed_len(w[1], RTF_NAME_LEN);
        L.rtf_atom_type(a, cur) = fixed_len(w[2], RTF_NAME_LEN);
        L.rtf_atom_charge(a, cur) = 0.0f;
        number(w[3], true, L.rtf_atom_charge(a, cur));
        // An unknown atom type is reported with message 231, but the atom is kept.
        if (atom_type_index(L.rtf_atom_type(a, cur)) == 0)
          wrtmsg(231, "read_topology", Msg().S(1, w[2] + where(file_name, rd.line)));
        break;
      }
      case KW_BOND:
      case KW_ANGL:
      case KW_DIHE:
      case KW_IMPR:
        if (cur == 0) break;
        // The list kinds from RTF_BONDS on must follow the keyword order BOND, ANGL, DIHE, IMPR.
        rd.add_name_tuples(w, nw, RTF_BONDS + (kw - KW_BOND), cur);
        break;
      case KW_IC: {
        if (cur == 0) break;
        RtfNameList& ic = L.rtf_ic_atoms;
        const int i = ic.n(cur) + 1;
        if (i > mcnsres) {
          wrtmsg(223, "read_topology", Msg().I(1, i).I(2, mcnsres).S(1, "MCNSRES"));
          break;
        }
        reserve_list_items(L, RTF_ICS, i);
        ic.n(cur) = i;
        // IC names are words 2 to 5; its RTF_IC_VALUES values are the words after them, each
        // required.
        for (int j = 1; j <= 4; ++j) ic.names(j, i, cur) = fixed_len(w[static_cast<size_t>(j)], RTF_LIST_NAME_LEN);
        rd.items.push_back({cur, RTF_ICS, i, rd.line});
        for (int j = 1; j <= RTF_IC_VALUES; ++j) {
          // Zeroed, so values after a refused one, which number no longer reads, are 0.
          L.rtf_ic_values(j, i, cur) = 0.0f;
          number(w[static_cast<size_t>(4 + j)], true, L.rtf_ic_values(j, i, cur));
        }
        // The first and the last value are bond lengths (0: taken from the
        // parameters).
        if (!refused && (L.rtf_ic_values(1, i, cur) < 0.0f || L.rtf_ic_values(RTF_IC_VALUES, i, cur) < 0.0f)) {
          refuse_library_read("read_topology", file_name, rd.line, "a negative bond length");
          refused = true;
        }
        break;
      }
      case KW_PATC:
        if (cur == 0) break;
        // The same scan as DEFA, but it sets the current entry's patches only.
        for (int k = 0; k + 1 < nw; ++k) {
          if (w[k].find("FIRS") != std::string::npos) L.rtf_first_patch(cur) = fixed_len(w[k + 1], RTF_NAME_LEN);
          if (w[k].find("LAST") != std::string::npos) L.rtf_last_patch(cur) = fixed_len(w[k + 1], RTF_NAME_LEN);
        }
        break;
      case KW_DELE: {
        if (cur == 0) break;
        // Fewer than three words gives message 244, but the record is still processed.
        if (nw < 3) wrtmsg(244, "read_topology", Msg().I(1, nw).S(1, where(file_name, rd.line)));
        const int obj = select_row(w[1], DELE_ROWS);
        if (obj == DO_NONE) {
          wrtmsg(243, "read_topology", Msg().S(1, std::string(trim(rec)) + where(file_name, rd.line)));
          break;
        }
        if (obj == DO_ATOM) {
          const int a = L.rtf_ndeleted_atoms(cur) + 1;
          if (a > mapres) {
            wrtmsg(223, "read_topology", Msg().I(1, a).I(2, mapres).S(1, "MAPRES"));
            break;
          }
          L.rtf_ndeleted_atoms(cur) = a;
          L.rtf_deleted_atom(a, cur) = fixed_len(w[2], RTF_LIST_NAME_LEN);
        } else if (obj <= DO_IMPR) {
          // Passing the words from the object word on puts that word in the keyword slot. "DELE
          // BOND C N" gives words BOND, C, N with count 3, so one deleted bond C-N.
          rd.add_name_tuples(std::span<const std::string>(w).subspan(1), std::max(nw - 1, 1),
                             RTF_DELETED_BONDS + (obj - DO_BOND), cur);
        }
        break;
      }
      default:  // DECL, GROU, DONO, ACCE
        break;
    }
  }
  close_library(f);
  // List atom names are checked only when the file was read without a refusal; a failure is
  // reported, and the entries stay.
  if (!refused) rd.atoms_known();
  return entries;
}

// Reads per-model atom types over the topology library's residue atoms. Each ATOM line gives, for
// the next atom of the current residue, one type word per model.
void rdmodtop(int unit, std::string_view file_name, ResidueTopologyLibrary& L, int mrestyp, int mapres, int maxmod) {
  allocate_topology_library(L);
  mrestyp = std::min(mrestyp, MRESTYP);
  mapres = std::min(mapres, MAPRES);
  maxmod = std::min(maxmod, MAXMOD);

  // 1. Every model starts as the full topology.
  for (int r = 1; r <= mrestyp; ++r) {
    // 0 until a residue of the file sets it.
    L.topology_model_rows(r) = 0;
    const int n = std::min(L.rtf_natoms(r), mapres);
    for (int m = 1; m <= maxmod; ++m)
      for (int a = 1; a <= n; ++a) L.topology_model_types(a, r, m) = L.rtf_atom_type(a, r);
  }
  L.topology_model_count = 0;

  LibFile f = open_library(unit, file_name);
  int cur = 0, rows = 0, line = 0, cur_line = 0;
  std::string cur_name;
  auto finish_residue = [&] {
    if (cur == 0) return;
    // Rows beyond mapres are not stored; fewer rows than topology atoms give message 503.
    L.topology_model_rows(cur) = std::min(rows, mapres);
    if (rows < L.rtf_natoms(cur))
      wrtmsg(503, "rdmodtop",
             Msg().I(1, L.rtf_natoms(cur)).I(2, rows).S(1, cur_name).S(2, where(file_name, cur_line)));
  };
  std::array<std::string, MAXMOD> w;
  std::string rec;
  while (read_line(f, rec)) {
    ++line;
    const std::string head = head_of(rec, 4);
    if (head == "RESI" || head == "PRES") {
      finish_residue();
      cur = 0;
      rows = 0;
      // The residue name is the first four characters from column 6.
      cur_name = head_of(rec.size() > 5 ? std::string_view(rec).substr(5) : std::string_view(), 4);
      cur_line = line;
      const int r = restyp_from_name4(cur_name);
      // An unknown or too large residue gives message 260 and leaves no current residue, so its
      // ATOM lines give message 502.
      if (r == 0 || r > mrestyp)
        wrtmsg(260, "rdmodtop", Msg().S(1, std::string(trim(cur_name)) + where(file_name, line)).I(1, 0));
      else
        cur = r;
    } else if (head == "ATOM") {
      if (cur == 0) {
        wrtmsg(502, "rdmodtop", Msg().S(1, where(file_name, line)));
        continue;
      }
      ++rows;
      // Rows beyond mapres are counted but not stored.
      if (rows > mapres) continue;
      for (auto& s : w) s.clear();
      // Splits the text after column 4 into at most maxmod four-character words; word k is this
      // row's type in model k, so "ATOM CT2 CT3" sets models 1 and 2 of that atom.
      const int nw = split_words(rec.size() > 4 ? std::string_view(rec).substr(4) : std::string_view(),
                                 std::span<std::string>(w.data(), static_cast<size_t>(maxmod)), 4);
      for (int k = 1; k <= nw; ++k) L.topology_model_types(rows, cur, k) = fixed_len(w[static_cast<size_t>(k - 1)], 4);
      // The model count is the most words on any ATOM line.
      L.topology_model_count = std::max(L.topology_model_count, nw);
    }
  }
  // The last residue has no later RESI or PRES to close it.
  finish_residue();
  close_library(f);
}

}  // namespace trv
