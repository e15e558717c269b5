// Restraint violation measures: where the model's feature value of one
// restraint sits relative to the restraint's minima.
//
//   restr  `rsrmin`    the local minimum (mean of the mode nearest the feature)
//   viol   `vmin`      the feature's difference from it
//   rviol  `rvmin`     that difference in standard deviations
//   RESTR  `rsrheavy`  the best value (mean of the heaviest mode)
//   VIOL   `vheavy`    the feature's difference from it
//   RVIOL  `rvheavy`   that difference in standard deviations
//
// Spline restraints have no mean among their parameters: their minimum and
// width come from a scan of the energy profile.  Nothing here changes any
// data; a value that would divide by zero is 0.0.
#pragma once

#include "restraints/features.h"
#include "restraints/forms.h"

namespace trv {

float vmin(const RestraintView& r, const AtomView& m, const SwitchingSettings& sw);
float vheavy(const RestraintView& r, const AtomView& m, const SwitchingSettings& sw);
float rvmin(const RestraintView& r, const AtomView& m, const SwitchingSettings& sw);
float rvheavy(const RestraintView& r, const AtomView& m, const SwitchingSettings& sw);
float rsrmin(const RestraintView& r, const AtomView& m, const SwitchingSettings& sw);
float rsrheavy(const RestraintView& r, const AtomView& m, const SwitchingSettings& sw);

// rvheavy > cut (strictly, signed).
bool heavy_violation_exceeds(float cut, const RestraintView& r, const AtomView& m, const SwitchingSettings& sw);
// The second mean of the nearest (local) and of the heaviest binormal mode.
float binormal_local_minimum_second(const RestraintView& r, const AtomView& m);
float binormal_best_value_second(int n, const float* p, int np);
// The deviation of the feature from the mean of multi-Gaussian mode k in
// units of its standard deviation (wrapped for angles and dihedrals).
float mode_relative_deviation(int k, const RestraintView& r, const AtomView& m);

// Spline restraints: the feature value of lowest energy (coarse scan of the
// grid, then 20 finer steps around it), its energy, and a Gaussian-equivalent
// width from the energy rise 6 fine steps to each side.
void profile_scan(int n, int ftype, const float* p, float& mean, float& emin, float& width);
float profile_minimum(int n, int ftype, const float* p);
float profile_deviation(const RestraintView& r, const AtomView& m);
float profile_relative_deviation(const RestraintView& r, const AtomView& m);

// Mode choice of forms 4 and 9 (1-based mode numbers; the first of equals).
int gaussian_nearest_mode(int n, int ftype, const float* p, float v);
int gaussian_heaviest_mode(int n, const float* p);
int binormal_nearest_mode(int n, const float* p, const float* v);
int binormal_heaviest_mode(int n, const float* p);
// The candidate minima of a cosine restraint: c_i = (2 pi (i - 1) - phase)/n,
// shifted by pi/n when the force constant is negative; the nearest to v.
float cosine_local_minimum(int n, const float* p, float v, float* diff = nullptr);

// Small helpers kept with the analysers (no caller in the program).
void scale_value(float& a, float f);
void scale_second(float* pair, float f);
void scale_pair(float* pair, float f);
void scale_array(float* a, int n, float f);
void scale_array_twin(float* a, int n, float f);
int identity_value(int i);
double cosine_lowest_energy(int n, const float* p);
int gaussian_farthest_mode(int n, int ftype, const float* p, float v);
int binormal_farthest_mode(int n, const float* p, const float* v);
double multi_gaussian_lowest_energy(int n, int ftype, const float* p);
double binormal_lowest_energy(int n, const float* p);
float normal_density(float x, float m, float s);
float mixture_density(int n, const float* w, float x, const float* m, const float* s);

}  // namespace trv
