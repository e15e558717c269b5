// The restraint derivation command: one call derives the restraints of one
// type, named by a keyword among 30, appends them to the restraint set and
// to the selection, and reports the counts.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace trv {

// The 30 restraint-type keywords in table order (index 1..30).
extern const char* const RESTRAINT_TYPE_WORDS[30];

// The index (1..30) of the keyword that equals `type` as a whole word,
// ignoring case and surrounding blanks; 0 when none does.
int restraint_type_index(std::string_view type);

// The settings of one derivation, in the order the command binding passes
// them.
struct MakeRestraintsArgs {
  std::vector<int> used;                 // command-used marks, element c - 1 for code c
  std::vector<std::string> codes;        // alignment codes (t = their number)
  std::string dirs;                      // atom-file directories
  std::vector<std::string> atom_files;   // atom files of the entries
  int t = 0;                             // entries taking part: templates 1..t-1, target t
  bool water = false, hetero = false, hydrogen = false;
  int residue_group = 1;
  std::vector<std::string> table_atoms;  // atom names of the feature-table preparation
  std::string type;                      // restraint type keyword
  std::vector<std::string> atom_specs;   // SHEET: the first paired atoms
  bool add = false;                      // keep the restraints already present
  int span_lo = 0, span_hi = 99999;      // residue span range of the pair generators
  int distance_group = 9;
  std::string weighting;                 // "LOCAL": local template weighting
  int sd_model = 1;
  float max_distance = 10.0f;
  float cutoff = 0.01f;
  bool spline = false;
  bool span_signed = false;
  float radii_factor = 0.8f;
  int atom_model = 1;
  int nonbonded_sel_atoms = 1;
  bool intersegment = true;
  float contact_shell = 4.0f;
  std::vector<std::string> residues;     // ALPHA, STRAND: the residue range
  std::vector<float> user;               // USER_DISTANCE: record and parameters
  bool library_only = false;
  float spline_step = 0.5f;
  int spline_min_points = 5;
  float spline_width = 5.0f;
  int binormal_context = 1;
  int acc_column = 1;
  float sd_coef[2] = {0.0f, 1.0f};
  float gap_coef[3] = {0.0f, 0.0f, 0.0f};
  int sheet_pairing = 1;
  float lj_switch[2] = {6.5f, 7.5f};
  float coulomb_switch[2] = {6.5f, 7.5f};
  bool excluded_sources[4] = {true, true, true, true};
  int min_selected = 1;                  // least selected atoms of a term
};

// The derivation (messages 417, 422, 423 and the per-group counts).
void make_restraints(const MakeRestraintsArgs& a);

}  // namespace trv
