// Orientation of a set of atoms on its principal axes of inertia.
//
// `orient_model` moves the centre of the placed atoms to the origin and turns
// them so that the x axis is the axis of the largest moment of inertia (unit
// masses), z that of the smallest, in a right-handed frame: new = R . old, the
// rows of R being the inertia eigenvectors by decreasing eigenvalue.  Atoms
// whose x is undefined (-999.0) are neither used nor moved; with no placed atom
// nothing changes.  Used by the orientation command and, on private copies, by
// the volume and cavity analyses.
//
// `orthog` reports a rotation matrix whose determinant differs from 1 by more
// than 1e-4 (plain lines on the log unit, no error status) and always replaces
// it by the nearest orthogonal matrix, (R R^T)^(-1/2) R.
#pragma once

namespace trv {

void orient_model(int log_unit, float* x, float* y, float* z, int natm);

// r is 3 x 3, row i column j at r[i + 3 j] (column by column, as data/algebra.h).
void orthog(int log_unit, float r[9]);

}  // namespace trv
