// Interim message writer; the full writer replaces it.
#include "shell/messages.h"

#include "shell/units.h"

namespace trv {

namespace message_table {
int level[MAX_MESSAGES + 1];
int stop_flag[MAX_MESSAGES + 1];
int start[MAX_MESSAGES + 1];
int length[MAX_MESSAGES + 1];
std::string pool;
}  // namespace message_table

std::string format_message(int number, std::string_view routine, const Msg&) {
  return std::string(routine) + " message " + std::to_string(number);
}
void wrtmsg(int number, std::string_view routine, const Msg& args) {
  unit_write_record(6, format_message(number, routine, args));
}
bool msg_on(int) { return true; }
bool msglevel_on(int) { return true; }
bool recover(int) { return false; }
int rdmsg(int, int, const std::string&) { return 0; }

}  // namespace trv
