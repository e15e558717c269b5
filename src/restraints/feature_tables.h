// Feature data tables (module kdt_routines): the feature definitions (the
// ini file of data items, precalculation kinds and levels, and the bin file
// of bin counts, modes and bounds), the table file in its text and binary
// forms, and the preparation of one table for the derivation of dihedral and
// binormal restraints (checks, strides, cell indices, structure data of the
// templates and their precalculated bins).
//
// Every preparation starts from zeroed definitions and table: nothing of an
// earlier preparation survives.  A problem that leaves the table unusable (a
// malformed record, more dimensions or cells than the table holds, cells
// unlike elements, a missing feature, a feature no classifier computes) is a
// level-4 message naming the file and line (404) after the reader's own
// message; the preparation then reports failure and its caller makes no
// restraints of that type.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "structure/getdata.h"

namespace trv {

constexpr int MAXFEAT = 78;      // feature numbers 1..78
constexpr int MAXRNG = 37;       // bins of one feature
constexpr int MAXDATAITEMS = 14; // structure data items 1..14
constexpr int MFEATCORR = 16;    // table dimensions
constexpr int MAXELEMS = 70000;  // table cells
constexpr int MAXPRECALC = 28;   // precalculation kinds
constexpr int FEATURE_NAME_LEN = 50;
constexpr int BIN_NAME_LEN = 5;

// The binning and data of every feature, indexed by feature number (element
// 0 unused), and what `irddata` derives for the prepared table.
struct FeatureDefinitions {
  std::array<int, MAXFEAT + 1> nbins{};          // the last bin is the undefined bin; 0: not defined
  std::array<int, MAXFEAT + 1> bin_mode{};       // 0 integer, 1 named, 2 explicit bounds, 3 regular
  std::array<int, MAXFEAT + 1> label_decimals{}; // decimals of mode-3 labels
  std::array<std::string, MAXFEAT + 1> name;     // 50 characters
  std::array<std::array<std::string, MAXRNG + 1>, MAXFEAT + 1> bin_name, bin_label;  // 5 characters
  std::array<std::array<float, MAXRNG + 1>, MAXFEAT + 1> lower{}, upper{};
  std::array<int, MAXFEAT + 1> nitems{};         // data items of each feature
  std::array<std::array<int, MAXDATAITEMS + 1>, MAXFEAT + 1> items{};
  std::array<int, MAXFEAT + 1> precalc_kind{};   // 1..28
  std::array<int, MAXFEAT + 1> level{};          // 1..5
  std::array<int, MAXFEAT + 1> ini4{}, ini5{};
  // Of the prepared table.
  std::array<int, MAXDATAITEMS + 1> item_flags{};  // 1 for every data item some feature needs
  int level_class = 1;
  bool fifth_flag = true;
  int table_mode = 1;  // 1 default, 2 side chain, 3 main chain, 4 all atoms
};

// One table as read (dimensions in file order, element 0 unused; the last
// dimension is the feature whose distribution the table gives).
struct FeatureTable {
  int ndim = 0;
  std::array<int, MFEATCORR + 1> feature{}, nbins{}, start{}, end{}, step{};
  std::array<std::string, MFEATCORR + 1> name;
  int nalignments = 0, header2 = 0, header3 = 0;
  float total = 0.0f;
  int nelems = 0;
  std::vector<float> values;  // values[c - 1] is cell c
  bool density = false;
  bool dummy = true;
};

// What the derivation works with (list positions 1..nfeat).
struct PreparedTable {
  bool ready = false;  // a table was prepared without a fatal problem
  int restraint_type = 0;
  int nfeat = 0, nindep = 0;
  std::array<int, MFEATCORR + 1> features{}, positions{};
  std::array<int, MFEATCORR + 1> used_start{}, used_end{}, used_step{};
  std::array<int, MFEATCORR + 1> stored_bins{}, used_bins{}, strides{};
  int ncells = 0;
  int ndep_bins = 0;  // used bins of the last dimension
  int residue_group = 0;  // the residue group of the residue-class features
};

FeatureDefinitions& feature_table_definitions();
extern FeatureTable feature_table;
extern PreparedTable prepared_table;

// ---- Definitions ------------------------------------------------------------

// The ini file: records up to and including the first whose first ten
// characters are dashes, then per feature 1..78 a title record, a record of
// five integers (item count, precalculation kind, level, values 4 and 5) and,
// when the count is at least 1, a record of the item numbers.  Returns 0, or
// 1 after message 270 and 404 for a missing, short or malformed record.
int rdini(int unit, std::string_view file_name, FeatureDefinitions& d);
// The bin file ("FEATURE n" sections to "END" or the end of the file), then
// the built-in features 1, 2, 66-69 (residue codes), 71, 72 (the `ngroup`
// classes of the residue group) and 43, 44 (the `mnch_letters` classes).  A
// feature number outside 1..78 (413) or more than 37 bins (223 "MAXRNG")
// skips the section.  Returns 0, or 1 after 270 and 404 for an unreadable
// record inside a section.
int rdbin(int unit, std::string_view file_name, FeatureDefinitions& d, int ngroup, std::string_view mnch_letters);
// Clears the definitions, reads the ini file and the bin file and sets the
// table mode from the two atom names (message 400).  Returns 0 or 1.
int initkdtd(int unit, std::string_view bin_file, std::string_view ini_file, std::string_view atom1,
             std::string_view atom2, int ngroup, std::string_view mnch_letters, FeatureDefinitions& d);
// The table mode of two atom names: 4 both hold "ALL", else 3 both "MNCH",
// else 2 both "SDCH", else 1.
int table_mode_of(std::string_view atom1, std::string_view atom2);
// Data item flags, fifth-value flag (message 401) and level class of the
// features `list[0..n-1]`.
void irddata(std::span<const int> list, int n, FeatureDefinitions& d);

// ---- Table file ------------------------------------------------------------

// Reads a table file in the text form ("FORMATTED", any case) or the binary
// form (any other word) into `t`, which starts zeroed.  Returns 0, or 1 when
// the table is unusable (270, 223 "MFEATCORR"/"MAXELEMS", each followed by
// 404 with the file and line).  Message 415 (total unlike its check value)
// lets the reading go on.
int rdkdt(int unit, std::string_view file_name, std::string_view form, FeatureTable& t);

// ---- Preparation -----------------------------------------------------------

// positions[i] = the first position (1-based) of find[i] in `list`; a
// feature missing from a non-empty list gets the list length and message 411,
// and the search stops.  Returns the number of features found.
int getind(std::span<const int> find, std::span<const int> list, std::span<int> positions);
// strides[p] by dimension (stride of dimension 1 is 1), cell count.
void table_strides(std::span<const int> stored_bins_by_position, std::span<const int> positions, int ndim,
                   std::span<int> strides, int& ncells);
// 1 + sum over dimensions of ((bin - start) / step) x stride, bins by position.
int table_cell_index(std::span<const int> bins_by_position, std::span<const int> strides, int ndim,
                     std::span<const int> positions, std::span<const int> starts, std::span<const int> steps);
// Checks, range defaults and strides of table `t` against the definitions
// (messages 403, 223, 405, 406, 408, 409, 410).  Returns 0, or 1 when the
// table cannot be indexed (more dimensions than 16, a missing feature,
// cells unlike elements).  Spans of the arrays are 1-based with element 0
// unused.
int initialize(FeatureTable& t, const FeatureDefinitions& d, PreparedTable& p);
// The next combination of k increasing numbers of 1..n (first call: 1..k);
// true when there is none.  No operation of the program calls it.
bool next_combination(std::span<int> comb, int k, int n, bool first);
// f = 1 / (1 + r / (x c)) and 1 - f for x > 1e-10, else 0 and 1.  No
// operation of the program calls it.
void saturation_fraction(float x, int c, float r, float& fraction, float& remainder);

// Features a classifier cannot compute for a template row (pair features,
// features nothing computes, unsupported ones); precalculation kinds likewise.
bool feature_refused(int f);
bool precalc_kind_refused(int k);

// Reads and checks the definitions and the table (the reading half of the
// preparation); `group` is the residue group of the residue-class features.
// Returns 0 or 1.
int initusekdt(int unit, std::string_view table_file, std::string_view bin_file, std::string_view ini_file,
               std::string_view atom1, std::string_view atom2, int group);

// The preparation for restraint type `type` (1..9) over the `n` entries of
// the alignment (the last the target, which becomes the model): the files of
// line `type` of the feature-table list, the checks of the restraint ranges,
// the templates' structure data (`s`, with the items the features need), their
// precalculated bins and the identity classes.  Returns 0, or 1 when no
// restraint of this type may be derived (the prepared table is then not
// ready).
int kdtrsr(int unit, int type, int n, std::string_view atom1, std::string_view atom2, int group,
           const GetdataSettings& s, int& naln);

}  // namespace trv
