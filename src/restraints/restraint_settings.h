// Settings that the restraint derivation command passes to its
// template-derived restraint routines (the second is also read by the
// structure-data writing command).
#pragma once

namespace trv {

struct TemplateRestraintSettings {
  float value1 = 6.0f;
  int value2 = 0;
  int value3 = 0;
  int value4 = 1;
  int value5 = 1;
};

inline TemplateRestraintSettings template_restraint_settings;

}  // namespace trv
