/*
 * Defines the segment tables of the model and the second model.
 */
#include "data/model_segments.h"

namespace trv {

ModelSegments model_segments;
ModelSegments second_model_segments;

}  // namespace trv
