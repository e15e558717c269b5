// Template statistics: the numeric building blocks of template-derived
// restraints.  For one restraint the generators fill one row of template
// properties per template; these routines turn the rows into bin
// probabilities, template weights and the standard deviations of distance
// components.  Plain functions of their arguments; no state.
#pragma once

#include <array>
#include <span>

#include "libfiles/restraint_libs.h"

namespace trv {

// Columns of one row of the template property table (1-based; element 0 unused).
enum : int {
  PROP_VALUE = 1,       // the template's value of the feature (a distance: angstroms)
  PROP_ACCESS = 2,      // residue accessibility (mean over the restraint's residues)
  PROP_IDENTITY = 3,    // sequence identity fraction with the target
  PROP_GAP = 4,         // aligned positions to the nearest gap (mean over the residues)
  PROP_LOCAL = 5,       // local similarity (mean over the residues)
  PROP_GAP1 = 6,        // gap distance of the first residue
  PROP_GAP2 = 7         // gap distance of the second residue
};
constexpr int N_PROPERTY_COLUMNS = 7;
using TemplateRow = std::array<float, N_PROPERTY_COLUMNS + 1>;

// Standard-deviation models of distance restraints.
constexpr int SD_MODEL_CONSTANT = 7;  // the offset P1 alone
constexpr int N_SD_MODELS = 7;

// A prepared feature table as `getpdf` reads it: `ndim` dimensions, the last
// one the dependent feature; per dimension d (0-based here) its first bin,
// bin step, cell stride, last bin and the position (1-based) of its bin in the
// bin tuple; the cell values (cell c at cells[c - 1]).
struct PdfTableView {
  int ndim = 0;
  std::span<const int> start, step, stride, end, position;
  std::span<const float> cells;
};

// The case one probability row belongs to: a template residue aligned to a
// model residue (indices as the classifiers read them).
struct PdfCase {
  int template_entry = 0;   // alignment entry of the template
  int template_residue = 0; // its residue
  int target_entry = 0;     // alignment entry of the target (the model)
  int model_residue = 0;    // the model residue
  int position = 0;         // alignment position of both
};

// Bins of the independent features of `table` for `c` into the bin tuple
// (1-based positions, `bins[p - 1]`); `out_of_range` set when a bin falls
// outside its dimension and the classification stopped there.
using PdfClassifier = void (*)(const PdfCase& c, const PdfTableView& table, std::span<int> bins, bool& out_of_range);

// The least classifier: a table whose only dimension is the dependent
// feature needs nothing; an independent dimension gives message 202 under
// "updtstat" and keeps the bin the caller put there.  (The feature-table
// classifiers replace it.)
void updtstat_least(const PdfCase& c, const PdfTableView& table, std::span<int> bins, bool& out_of_range);

// One row of bin probabilities: the template slot's probabilities of the B
// bins of the dependent feature, normalised over the bins whose reference
// weight is at least 1e-6 (others 0).  Messages under "getpdf": 389 (the
// classification left the table: the row becomes uniform over the possible
// bins), 390 (a cell outside the table: that bin gets 0), 391 (B differs
// from `expected`; the B bins stay), 392 (no possible bin), 393 (sum below
// 1e-4: uniform over the possible bins).  `row` receives min(B, row.size())
// values and is zeroed first.  `classify` nullptr: `updtstat_least`.
void getpdf(const PdfCase& c, std::span<const float> reference_weights, const PdfTableView& table,
            std::span<int> bins, std::span<float> row, int expected, PdfClassifier classify = nullptr);

// dest(i) = sum_j weight(j) prob(j, i) (double accumulation), prob(j, i) at
// probs[(j - 1) * ld + i - 1]; with no template, the defaults.
void weighted_pdf_sum(std::span<float> dest, std::span<const float> weights, std::span<const float> probs,
                      int ntemplates, int ld, std::span<const float> defaults, int nbins);

// Global template weights from the identity fractions s: t = s + 3.2646539 s^2,
// normalised (messages 395, 396 under "wghts1").  Nothing for no template.
void wghts1(std::span<const float> s, std::span<float> w);
// Local weights from the local similarities s: t = exp(-4.983197 s^1.799637)
// + 0.033123, normalised (messages 395, 396 under "wghts1l").
void wghts1l(std::span<const float> s, std::span<float> w);

// The polynomial of `stdev`: constant, linear, then (while coefficients
// remain) quadratic and cubic terms of x(1..n) in lexical order, double
// accumulation.  A count K matching no degree gives message 399 under
// "stdev"; the value then sums the terms of the K coefficients given (never
// more).
double stdev(std::span<const float> x, int n, std::span<const float> a, int k);

// True when the distance model m can be evaluated with these parameter
// sets: 7, or 1..6 with set m present and its feature count within 3 (models
// 1, 2) or 4 (models 3 to 6).
bool sd_model_usable(int m, const NumericParameterSets& sets);

// One standard deviation per row into out[0..rows.size()-1]: model m (see
// the header of the file), offset/scale p1, p2, gap terms q1..q3; at least
// 0.001.  An unusable model gives message 235 under "stdevs" once and the
// floor 0.001 for every row.
void stdevs(std::span<const TemplateRow> rows, std::span<float> out, int m, const NumericParameterSets& sets,
            float p1, float p2, float q1, float q2, float q3);

// True when some value is not above `limit` (false for none).
bool any_value_not_above(std::span<const float> values, float limit);

// The count test of feature tables (no operation calls it); kind 2 or 3,
// others message 394 under "usepdf" and false.
bool usepdf(int kind, int a, int b, int c, int d, int e, int f, int g, int h);

}  // namespace trv
