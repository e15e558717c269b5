// Least-squares superposition and principal axes.
//
// Point sets, 3-vectors and index lists are laid out as in stats.h; rotation
// matrices as in geometry.h.  In every fit structure 1 is the reference and
// structure 2 moves: (r, t) maps structure 2 onto structure 1.
//
// Structures are passed as in the shared atom arrays: x, y, z with an atom
// count, atom names (names[a-1] is the name of atom a), the residue count and
// the first atom of each residue (first[r-1], 1-based atom index; the atoms
// of a residue are contiguous).  An alignment is two residue lists of length
// L (list[k-1] is the residue at position k, <= 0 for a gap).
#pragma once

#include <string>

namespace trv {

// Superposes structure 2 onto structure 1 on the atoms that the alignment
// makes equivalent, moves every atom of structure 2 by the fit and returns
// the fit's statistics and the per-position distance statistics (-999.0 at
// positions without a value).  Pass mode 0 pairs atoms by name with the
// control-atom test; non-zero pairs them by their own distance (refinement).
// Only atoms of structure 1 whose flag in flags1 is non-zero take part; the
// flag element may be bool, unsigned char or int.
template <class Flag>
void superpose_aligned_structures(
    int fit, const float* x1, const float* y1, const float* z1, float* x2, float* y2, float* z2,
    const std::string* names1, int natm1, const std::string* names2, int natm2, int nres1,
    int nres2, float& rms_before, float& rms_after, float r[9], float t[3], float c1[3],
    float c2[3], float& drms, const int* list1, const int* list2, int nalign, const int* first1,
    const int* first2, float* mean_dist, float* drms_pos, int& npairs, float pair_cut,
    float diff_cut, float near_cut, float& rms_cut, float& drms_cut, int& n_rms_cut,
    int& n_drms_cut, const Flag* flags1, int pass_mode, const std::string& control_name,
    float control_cut);

// Whether atom a1 of structure 1 and atom a2 of structure 2 (residues r1
// and r2) may form a pair.
bool is_equivalent_pair(int pass_mode, const float* x1, const float* y1, const float* z1,
                        int natm1, const float* x2, const float* y2, const float* z2, int natm2,
                        float pair_cut, int a1, int a2, const std::string* names1,
                        const std::string* names2, const int* first1, int r1, const int* first2,
                        int r2, const std::string& control_name, int nres1, int nres2,
                        float control_cut);

// Fit on one representative atom per aligned residue pair (map1/map2: atom of
// each residue, <= 0 for none).  Fewer than 3 usable pairs: message 296, the
// error status raised, nothing written or moved.
void fit2xyz(int fit, const float* x1, const float* y1, const float* z1, float* x2, float* y2,
             float* z2, const int* map1, const int* map2, int natm2, int nres1, int nres2,
             float& rms_before, float& rms_after, float r[9], float t[3], float c1[3], float c2[3],
             float& drms, const int* list1, const int* list2, int nalign, float& rms_cut,
             float& drms_cut, int& n_rms_cut, int& n_drms_cut, float cut);

// Fit of n point pairs: set 2's fitted copy goes to (xf, yf, zf).
void fit_xyz(int fit, const float* x1, const float* y1, const float* z1, const float* x2,
             const float* y2, const float* z2, float* xf, float* yf, float* zf, int n,
             float& rms_before, float& rms_after, float r[9], float t[3], float c1[3],
             float c2[3]);

void fit_rotation_translation(int n, const float* x1, const float* y1, const float* z1,
                              const float* x2, const float* y2, const float* z2, float* xf,
                              float* yf, float* zf, float r[9], float t[3]);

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
