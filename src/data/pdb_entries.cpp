#include "data/pdb_entries.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "shell/files.h"
#include "shell/messages.h"
#include "shell/run.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv {

namespace {

bool ends_with_z(std::string_view s) { return s.size() >= 2 && s.substr(s.size() - 2) == ".Z"; }

// Bumped whenever `ipdbnam` stores entries.
int entry_list_generation = 0;

// First index of a 5-character entry code in the PDB-entry list, 0 when none.
// The code index is rebuilt whenever the list it was built for has changed.
int find_entry_code(const PdbEntryList& list, const std::string& code5) {
  static std::unordered_map<std::string, int> index;
  static const PdbEntryList* built_list = nullptr;
  static const std::string* built_for = nullptr;
  static int built_count = -1;
  static int built_generation = -1;
  const int n = list.pdblst.allocated ? std::min(list.count, list.pdblst.extent()) : 0;
  if (n <= 0) return 0;
  const std::string* base = list.pdblst.begin_ptr();
  if (built_list != &list || built_for != base || built_count != n || built_generation != entry_list_generation) {
    index.clear();
    for (int k = 1; k <= n; ++k) index.emplace(fixed_len(list.pdblst(k), PDB_CODE_LEN), k);  // first one wins
    built_list = &list;
    built_for = base;
    built_count = n;
    built_generation = entry_list_generation;
  }
  auto it = index.find(code5);
  return it == index.end() ? 0 : it->second;
}

// The root of an entry path would be empty (rootfn2 would stop): a blank
// path, a path ending in "/", or a file name beginning with "." after a "/".
bool root_is_empty(std::string_view path) {
  const std::string base = file_basename(path);
  return base.empty() || (base[0] == '.' && trim(path).find('/') != std::string_view::npos);
}

// A line the list cannot hold: an error naming the file and line, and the run
// ends.
[[noreturn]] void bad_entry_line(int unit, std::string_view file, int line, const std::string& why) {
  if (unit > 0) unit_close(unit);
  wrtmsg(857, "ipdbnam", Msg().sev(1).S(1, expand_env(strip(file))).I(1, line).S(2, why));
  stop_error();
}

// A comment line ("#" first) or a line of blanks, tabs or nothing (a trailing
// newline, say) holds no entry; both passes skip it.
bool skipped_line(std::string_view s) { return (!s.empty() && s[0] == '#') || count_words(s) == 0; }

}  // namespace

std::string pdbnam(std::string_view dirs, std::string_view code, int& status, int& compressed, int severity,
                   int verbose) {
  int notfound = 0;
  std::string fname = fullfn(dirs, code, PDB_EXTENSIONS, notfound, compressed, 0, verbose);
  if (notfound == 0) {
    status = 0;
    return fname;
  }
  const int k = find_entry_code(pdb_entry_list, fixed_len(code.substr(0, std::min<size_t>(code.size(), 4)), PDB_CODE_LEN));
  if (k > 0) {
    status = -1;
    const std::string path(trim(pdb_entry_list.pdbfil(k)));
    auto found = [&](const std::string& cand, int z) {
      compressed = z;
      fname = cand;
      if (verbose > 0) wrtmsg(216, "pdbnam", Msg().S(1, cand));
      return filexs(cand);
    };
    if (path.size() < 2) {
      if (found(path, 0)) return fname;
    } else if (ends_with_z(path)) {
      if (found(path, 1) || found(strip_z_suffix(path), 0)) return fname;
    } else {
      if (found(path, 0) || found(path + ".Z", 1)) return fname;
    }
  }
  if (severity >= 0)
    wrtmsg(217, "pdbnam", Msg().sev(severity).S(1, trim(code)).S(2, trim(dirs)).S(3, PDB_EXTENSIONS));
  status = 1;
  return "file-not-found";
}

void ipdbnam(int unit, std::string_view file, PdbEntryList& list, int pass) {
  int compressed = 0;
  if (openfz(unit, file, "OLD", "SEQUENTIAL", "FORMATTED", 4, 0, compressed) != 0) {
    list.count = 0;
    return;
  }
  std::string rec;
  if (pass != 0) {
    int n = 0, line = 0;
    while (unit_read_record(unit, rec) == 0) {
      ++line;
      if (skipped_line(rec)) continue;
      ++n;
    }
    unit_close(unit);
    list.count = n;
    return;
  }
  const int cap = list.pdbfil.allocated && list.pdblst.allocated
                      ? std::min(list.pdbfil.extent(), list.pdblst.extent())
                      : 0;
  int stored = 0, line = 0;
  std::vector<int> lines;  // the line of each stored entry
  while (unit_read_record(unit, rec) == 0) {
    ++line;
    if (skipped_line(rec)) continue;
    if (stored >= cap) {
      wrtmsg(219, "ipdbnam");
      continue;
    }
    ++stored;
    list.pdbfil(stored) = fixed_len(rec, PDB_PATH_LEN);
    lines.push_back(line);
  }
  unit_close(unit);
  if (stored != list.count) {
    wrtmsg(219, "ipdbnam");
    list.count = stored;
  }
  const auto line_of = [&](int k) {
    return static_cast<size_t>(k) <= lines.size() ? lines[static_cast<size_t>(k - 1)] : 0;
  };
  for (int k = 1; k <= list.count; ++k) {
    const std::string& path = list.pdbfil(k);
    if (root_is_empty(path))
      bad_entry_line(-1, file, line_of(k), "no file name in the path " + std::string(trim(path)));
    const std::string r = rootfn2(path);
    if (len_trim(r) < 4) wrtmsg(220, "ipdbnam", Msg().S(1, trim(path)));
    const std::string_view code = r.compare(0, 3, "pdb") == 0 ? std::string_view(r).substr(3) : std::string_view(r);
    list.pdblst(k) = fixed_len(code, PDB_CODE_LEN);
  }
  // A path given twice (a list joined to itself, say).  One code in two
  // places is allowed: the first entry wins.
  std::unordered_map<std::string, int> first;
  for (int k = 1; k <= list.count; ++k) {
    const auto [it, fresh] = first.emplace(std::string(trim(list.pdbfil(k))), k);
    if (!fresh)
      bad_entry_line(
          -1, file, line_of(k),
          "the path " + it->first + " is given again (first at line " + std::to_string(line_of(it->second)) + ")");
  }
  ++entry_list_generation;
}

}  // namespace trv
