// The built-in control statements.  Interim: every routine but the end of run
// is empty until the built-in statements land.
#include "shell/builtins.h"

#include "shell/messages.h"
#include "shell/run.h"

namespace trv {

[[noreturn]] void act3() {
  wrtmsg(529, "act3");
  stop_normal();
}
void act5(std::string_view) {}
void act8() {}
void act9() {}
void act10() {}
void act12() {}
void act13() {}
void act14() {}
void act17() {}
void act18() {}
void act20() {}
void act21() {}
void act22() {}
void act23() {}
void act24() {}
void act25() {}
void act26() {}
void act27() {}
void act28() {}
void act29() {}
void act30() {}

}  // namespace trv
