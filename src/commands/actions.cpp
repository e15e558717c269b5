// The actions of the reserved codes, which do nothing.
#include "commands/actions.h"

namespace trv {

void reserved_52_action() {}
void reserved_70_action() {}
void reserved_82_action() {}
void reserved_90_action() {}
void reserved_108_action() {}
void reserved_112_action() {}
void reserved_122_action() {}

}  // namespace trv
