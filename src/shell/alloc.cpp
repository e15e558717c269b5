#include "shell/alloc.h"

#include "shell/messages.h"
#include "shell/run.h"

namespace trv {

void report_realloc_failure(int code, std::string_view routine, std::string_view array_name) {
  wrtmsg(215, routine, Msg().I(1, code).S(1, array_name));
  // An array left without storage must not be used: end the run.
  if (code == 2 || code == 4) finish(1);
}

}  // namespace trv
