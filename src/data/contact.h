// The distance cut-off of the dynamic non-bonded pair list.
#pragma once

namespace trv {

// The cut-off itself when it is defined (not one of the undefined reals);
// otherwise the largest of 0.0 and those of c1..c4 whose flag is set.
float contact_cutoff(float cutoff, float c1, float c2, float c3, float c4, bool f1, bool f2, bool f3,
                     bool f4);

}  // namespace trv
