// Empty command actions.  An action that lands moves out of this file into
// its command's own source file (see actions.h); the empty codes stay here.
#include "commands/actions.h"

namespace trv {

void act52() {}
void act70() {}
void act82() {}
void act90() {}
void act108() {}
void act112() {}
void act122() {}

}  // namespace trv
