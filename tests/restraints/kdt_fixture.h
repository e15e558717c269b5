// Small feature-definition and feature-table files for the tests of the
// feature tables: an ini file of all 78 features, bin files and tables in
// the text form.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace kdt_test {

// One feature of the ini file: item numbers, precalculation kind, level,
// values 4 and 5.
struct IniFeature {
  std::vector<int> items;
  int kind = 5;
  int level = 1;
  int v4 = 0, v5 = 0;
};

// Header, the dashes and one section per feature 1..78 (features not given
// have no items, kind 5, level 1).
inline std::string ini_text(const std::map<int, IniFeature>& given) {
  std::string s = "Feature definitions of the tests\n# item kind level v4 v5\n----------\n";
  for (int f = 1; f <= 78; ++f) {
    auto it = given.find(f);
    const IniFeature g = it == given.end() ? IniFeature() : it->second;
    s += "feature " + std::to_string(f) + "\n";
    s += " " + std::to_string(g.items.size()) + " " + std::to_string(g.kind) + " " + std::to_string(g.level) + " " +
         std::to_string(g.v4) + " " + std::to_string(g.v5) + "\n";
    if (!g.items.empty()) {
      for (int i : g.items) s += " " + std::to_string(i);
      s += "\n";
    }
  }
  return s;
}

// One dimension of a table: feature, bins, start, end, step.
struct Dim {
  int feature, nbins, start = 0, end = 0, step = 0;
};

inline std::string right(const std::string& s, size_t w) { return s.size() >= w ? s : std::string(w - s.size(), ' ') + s; }
inline std::string left(const std::string& s, size_t w) { return s.size() >= w ? s : s + std::string(w - s.size(), ' '); }

// A text table: program record, feature list, ranges, header values, cells.
// `nelems` < 0: as many as `values`.
inline std::string table_text(const std::vector<Dim>& dims, const std::vector<float>& values, int nelems = -1,
                              bool fake = false, bool pdf = true, float total = 100.0f, float check = 100.0f) {
  std::string s = std::string("OUTPUT OF PROGRAM: ") + (fake ? "FAKE" : "tests") + "\n";
  s += "  #  FEATURE NBINS NAME\n";
  for (size_t i = 0; i < dims.size(); ++i)
    s += right(std::to_string(i + 1), 6) + right(std::to_string(dims[i].feature), 6) +
         right(std::to_string(dims[i].nbins), 6) + " " + left("", 10) + "feature " + std::to_string(dims[i].feature) +
         "\n";
  s += "\n";
  s += "  # ISTART   IEND  ISTEP  NBINS\n";
  for (size_t i = 0; i < dims.size(); ++i)
    s += " " + std::to_string(i + 1) + " " + std::to_string(dims[i].start) + " " + std::to_string(dims[i].end) + " " +
         std::to_string(dims[i].step) + " " + std::to_string(dims[i].nbins) + "\n";
  s += left("Number of alignments", 44) + right("7", 10) + "\n";
  s += left("Header value 2", 45) + right("3", 10) + "\n";
  s += left("Header value 3", 45) + right("4", 10) + "\n";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%10.1f", static_cast<double>(total));
  s += left("Total", 45) + buf + "\n";
  std::snprintf(buf, sizeof buf, "%10.1f", static_cast<double>(check));
  s += left("Check", 45) + buf + "\n";
  const int n = nelems < 0 ? static_cast<int>(values.size()) : nelems;
  std::snprintf(buf, sizeof buf, "%9d", n);
  s += std::string("KDT TABLE START:") + buf + "\n";
  for (float v : values) {
    std::snprintf(buf, sizeof buf, " %.7g\n", static_cast<double>(v));
    s += buf;
  }
  s += std::string("KDT TABLE END:") + (pdf ? " PDF" : "") + "\n";
  return s;
}

}  // namespace kdt_test
