// Density maps of the fit: X-PLOR map files, and the map-to-map comparisons
// and transforms.
//
// X-PLOR map file as written here (one record a line):
//   an empty line; (I8) the number of title lines, 1; the title
//   (A20,'written by Trv-EM'); (9I8) per axis n, 1, n (grid point i at i p);
//   (6E12.5) the cell n p, n p, n p, 90, 90, 90; "ZYX"; then per section
//   k = 1..n the index (I8) and the values of z index k, x fastest then y, six
//   a line (6E12.5); then (I8) -9999 and (2(E12.4,1X)) the mean and the
//   standard deviation.
// The reader honours the title count, takes the grid size from columns 1-8 of
// the grid line and stores the sections in file order, so files whose ranges
// run 0..n-1 read the same way.
#pragma once

#include <string_view>

namespace trv::em {

// Reads map `map_number` (1: main_map, others: further_maps) from an X-PLOR
// file; does nothing unless the format word is "xplor".  A file that cannot be
// opened, has another size or cannot be read stops the fit.
void read_grid(std::string_view format, std::string_view file, int map_number);
// Writes output_map as "<root>.<format>" (each word in 5 columns); logs the
// model named by `model_number`.  Does nothing more unless the format is
// "xplor".  Returns the file name written ("" when none).
std::string write_grid(int model_number, std::string_view format, std::string_view root);

// Uncalled map routines.
// Overlap of rotated_maps entry p with main_map over x 1..nx, y 1..ny, z 1..nz.
void ccf_map2map(int p, int nx, int ny, int nz, double& score);
// Overlap of main_map with output_map shifted by the model's map_offset.
void ccf_map2mapnew(int x1, int y1, int z1, int x2, int y2, int z2, double& score, int model_number);
// Sizes and clears rotated_maps (model count x nz x ny x nx) and writes one
// line per model to the file.
void map2map(int nx, int ny, int nz, int unused1, int unused2, std::string_view file);
// output_map := model_map turned by the Euler angles about the index origin
// and moved by -(dx, dy, dz).
void rotateandtranslatemap(int unused, double phi, double teta, double psi, double dx, double dy, double dz);
// rotated_maps entry p := further_maps entry p turned about the centre of the
// index box; the centring shift is returned.
void rotate_map(int p, int nx, int ny, int nz, double phi, double teta, double psi, double& ox, double& oy,
                double& oz);

}  // namespace trv::em
