// Least-squares superposition and principal axes.
//
// Point sets, 3-vectors and index lists are laid out as in stats.h; rotation
// matrices as in geometry.h.  In every fit structure 1 is the reference and
// structure 2 moves: (r, t) maps structure 2 onto structure 1.
//
// Structures are passed as views (structure_view.h): coordinates, atom
// names, the residue count and the first atom of each residue.  An alignment
// is two residue lists of length L (list[k-1] is the residue at position k,
// <= 0 for a gap).
#pragma once

#include <string>

#include "data/structure_view.h"

namespace trv {

// n points as three coordinate arrays (point i is x[i], y[i], z[i]).
template <class Real>
struct Xyz {
  Real* x = nullptr;
  Real* y = nullptr;
  Real* z = nullptr;
};

// The residue pairs of an alignment: positions 1..n, list1[k-1] and
// list2[k-1] the residues of structures 1 and 2 (<= 0 for a gap).
struct AlignedResidues {
  const int* list1 = nullptr;
  const int* list2 = nullptr;
  int n = 0;
};

// Which atoms pair and the cut-offs of the statistics.  Pass mode 0 pairs
// atoms by name, residue pairs first passing the control-atom test (the
// atoms named control_name of both residues within control_cut; a blank
// name passes every pair); non-zero pairs them by their own distance
// (within pair_cut: refinement).  pair_cut also bounds the RMS deviation
// after the fit, diff_cut the distance differences of the distance RMS;
// near_cut the distances of the per-position distance RMS (negative: none).
struct SuperposeCriteria {
  int pass_mode = 0;
  float pair_cut = 0.0f, diff_cut = 0.0f, near_cut = 0.0f;
  std::string control_name;
  float control_cut = 0.0f;
};

// What a fit gives: the RMS deviation of the pairs before and after it, the
// rotation r (column by column) and translation t that map structure 2 onto
// structure 1, the centroids of both pair sets, the distance RMS, and the RMS
// deviation and distance RMS within the cut-offs with their pair counts.
struct FitResult {
  float rms_before = 0.0f, rms_after = 0.0f;
  float r[9]{}, t[3]{}, c1[3]{}, c2[3]{};
  float drms = 0.0f;
  float rms_cut = 0.0f, drms_cut = 0.0f;
  int n_rms_cut = 0, n_drms_cut = 0;
  int npairs = 0;  // atom pairs of the fit (superpose_aligned_structures)

  // A result whose fit is the identity until a fit is done.
  static FitResult identity() {
    FitResult f;
    f.r[0] = f.r[4] = f.r[8] = 1.0f;
    return f;
  }
};

// Superposes structure 2 onto structure 1 on the atoms that the alignment
// makes equivalent, moves every atom of structure 2 by the fit and returns
// the fit's statistics and the per-position distance statistics mean_dist
// and drms_pos (L elements; -999.0 at positions without a value).  Only
// atoms of structure 1 whose flag in flags1 is non-zero take part; the flag
// element may be bool, unsigned char or int.  Reads x, y, z, atmnam, iatmr1,
// natm and nres of both structures.
template <class Flag>
void superpose_aligned_structures(int fit, const StructureView& s1, const StructureRef& s2,
                                  const AlignedResidues& aln, const Flag* flags1, const SuperposeCriteria& c,
                                  FitResult& f, float* mean_dist, float* drms_pos);

// Whether atom a1 of structure 1 and atom a2 of structure 2 (residues r1
// and r2) may form a pair.
bool is_equivalent_pair(const SuperposeCriteria& c, const StructureView& s1, const StructureView& s2, int a1,
                        int r1, int a2, int r2);

// Fit on one representative atom per aligned residue pair (map1/map2: atom of
// each residue, <= 0 for none); fit != 0 moves the defined atoms of structure
// 2.  Reads x, y, z and nres of both structures and natm of structure 2;
// `cut` bounds both statistics within the cut-off (npairs is not written).
// Fewer than 3 usable pairs: message 296, the error status raised, nothing
// written or moved.
void fit2xyz(int fit, const StructureView& s1, const StructureRef& s2, const int* map1, const int* map2,
             const AlignedResidues& aln, float cut, FitResult& f);

// Fit of n point pairs: set 2's fitted copy goes to `fitted`; writes
// rms_before, rms_after, r, t, c1 and c2 of f.
void fit_xyz(int fit, Xyz<const float> p1, Xyz<const float> p2, Xyz<float> fitted, int n, FitResult& f);

void fit_rotation_translation(int n, Xyz<const float> p1, Xyz<const float> p2, Xyz<float> fitted, float r[9],
                              float t[3]);

// The rotation minimising sum |set1(i) - R set2(i)|^2 over two centred sets
// (quaternion method); the identity for n <= 2.
void getrot(const float* x1, const float* y1, const float* z1, const float* x2, const float* y2,
            const float* z2, int n, float r[9]);

// Principal axis of n points: the caller's points are left centred; ends
// holds the projections of the first and the last point on the axis line.
void principal_axis(float* x, float* y, float* z, int n, float axis[3], float ends[6],
                    float centroid[3]);
// The same, false instead of the end of the run when there is no point or the
// two projections coincide (the axis is then unnormalised).
bool principal_axis_if_defined(float* x, float* y, float* z, int n, float axis[3], float ends[6],
                               float centroid[3]);

// Inertia tensor with unit masses (3 x 3, column by column); zero for n <= 0.
void inertia_tensor(const float* x, const float* y, const float* z, int n, float inertia[9]);

}  // namespace trv
