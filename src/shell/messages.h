// Numbered messages and the run's error status.
//
// Every routine reports through `wrtmsg`: a message number, the reporting
// routine's name and typed values.  Text, level and stop flag come from the
// message file read at start-up (`rdmsg`).  The number check, the level lookup
// and the output switch are tested before anything is formatted, and the
// values are passed as cheap views, so a message that is off costs little.
//
//   wrtmsg(301, "rdpdb", Msg().I(1, nres).S(1, fname));
//   wrtmsg(225, "openf5", Msg().sev(severity).S(1, name));
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace trv {

// The typed values of one message.  Scalars I1-I5, R1-R4, S1-S4, L1-L4 and the
// arrays i1-i3, r1-r3, s1-s3, l1-l3; each slot records whether it was given.
struct Msg {
  bool has_sev = false;
  int severity = 0;
  unsigned char has_i = 0, has_r = 0, has_s = 0, has_l = 0;      // bit k-1: slot k given
  unsigned char has_ia = 0, has_ra = 0, has_sa = 0, has_la = 0;
  int ival[5]{};
  float rval[4]{};
  std::string_view sval[4];
  bool lval[4]{};
  std::span<const int> iarr[3];
  std::span<const float> rarr[3];
  std::span<const std::string> sarr[3];
  std::span<const bool> larr[3];

  Msg& sev(int s) { has_sev = true; severity = s; return *this; }
  Msg& I(int k, int v) { if (k >= 1 && k <= 5) { ival[k - 1] = v; has_i |= static_cast<unsigned char>(1u << (k - 1)); } return *this; }
  Msg& R(int k, double v) { if (k >= 1 && k <= 4) { rval[k - 1] = static_cast<float>(v); has_r |= static_cast<unsigned char>(1u << (k - 1)); } return *this; }
  Msg& S(int k, std::string_view v) { if (k >= 1 && k <= 4) { sval[k - 1] = v; has_s |= static_cast<unsigned char>(1u << (k - 1)); } return *this; }
  Msg& L(int k, bool v) { if (k >= 1 && k <= 4) { lval[k - 1] = v; has_l |= static_cast<unsigned char>(1u << (k - 1)); } return *this; }
  Msg& Ia(int k, std::span<const int> v) { if (k >= 1 && k <= 3) { iarr[k - 1] = v; has_ia |= static_cast<unsigned char>(1u << (k - 1)); } return *this; }
  Msg& Ra(int k, std::span<const float> v) { if (k >= 1 && k <= 3) { rarr[k - 1] = v; has_ra |= static_cast<unsigned char>(1u << (k - 1)); } return *this; }
  Msg& Sa(int k, std::span<const std::string> v) { if (k >= 1 && k <= 3) { sarr[k - 1] = v; has_sa |= static_cast<unsigned char>(1u << (k - 1)); } return *this; }
  Msg& La(int k, std::span<const bool> v) { if (k >= 1 && k <= 3) { larr[k - 1] = v; has_la |= static_cast<unsigned char>(1u << (k - 1)); } return *this; }
};

constexpr int MAX_MESSAGES = 1000;
constexpr int MESSAGE_POOL = 128000;

// The message table filled by `rdmsg`.
namespace message_table {
extern int level[MAX_MESSAGES + 1];    // 0: undefined
extern int stop_flag[MAX_MESSAGES + 1];
extern int start[MAX_MESSAGES + 1];    // 1-based position in the pool, 0 when undefined
extern int length[MAX_MESSAGES + 1];
extern std::string pool;               // texts, lines joined by a carriage return
}  // namespace message_table

// When set (the drivers set it), every error message and the line of a stop
// on error also go to standard error, not only to the log.
inline bool errors_to_stderr = false;

// Writes message `number` for `routine` on unit 6, then calls `recover`.
void wrtmsg(int number, std::string_view routine, const Msg& args = Msg());
// True when the output-control value of the message's level is on.
bool msg_on(int number);
// True when index is 1 to 5 and output-control value `index` is not 0.
bool msglevel_on(int index);
// Raises ERROR_STATUS to `severity`; ends the run when it reaches STOP_ON_ERROR;
// otherwise true when ERROR_STATUS is at least 1.
bool recover(int severity);
// While deferred, `recover` raises ERROR_STATUS but does not end the run: a
// pass that reports every fault of a script defers the stop, then calls
// `recover(0)`, which ends the run when the status has reached STOP_ON_ERROR.
void defer_error_stop(bool defer);
// ERROR_STATUS (0 before the variable exists).
int current_error_status();
// The number of messages so far that raised the error status: a step that
// must be undone when it met an error compares it before and after.
int errors_reported();
// Reads the message file into the message table.  Its own errors (also a file
// that cannot be opened) go to `out_unit` and end the run.  Returns 0.
int rdmsg(int out_unit, int unit, const std::string& file_name);

// The message line without writing it (routine prefix, number, marker, text
// with placeholders filled, continuation lines joined by '\n'); used by
// `wrtmsg` and by tests.
std::string format_message(int number, std::string_view routine, const Msg& args);

}  // namespace trv
