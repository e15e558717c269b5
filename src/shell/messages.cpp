#include "shell/messages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>

#include "shell/files.h"
#include "shell/formatter.h"
#include "shell/run.h"
#include "shell/strings.h"
#include "shell/variables.h"
#include "shell/units.h"

namespace trv {

namespace message_table {
int level[MAX_MESSAGES + 1];
int stop_flag[MAX_MESSAGES + 1];
int start[MAX_MESSAGES + 1];
int length[MAX_MESSAGES + 1];
std::string pool;
}  // namespace message_table

namespace {

constexpr size_t LINE_BUFFER = 16384;

// Output-control value `index`; before the store exists every level is on.
int output_control(int index) {
  if (!int_var_defined(var::OUTPUT_CONTROL, index)) return 1;
  return ivar(var::OUTPUT_CONTROL, index);
}

const char* marker(int level) { return level == 4 ? "E> " : level == 3 ? "W> " : "_> "; }

// Values in messages: a number wider than its field widens it.
void append_int(std::string& out, int v) {
  const WidenNumberFields wide;
  out += fmt_string("(1x,i7)", {It(v)});
}
void append_real(std::string& out, float v) {
  const WidenNumberFields wide;
  out += fmt_string("(1x,f12.4)", {It(v)});
}
void append_text(std::string& out, std::string_view s) {
  out += ' ';
  out += trim(s);
}

void fill_placeholder(std::string& out, char type, int digit, const Msg& a) {
  const int k = digit - 1;
  auto given = [&](unsigned char mask, int max) { return k >= 0 && k < max && (mask & (1u << k)); };
  switch (type) {
    case 'I':
      if (given(a.has_i, 5)) append_int(out, a.ival[k]);
      else out.append(8, ' ');
      break;
    case 'R':
      if (given(a.has_r, 4)) append_real(out, a.rval[k]);
      else out.append(13, ' ');
      break;
    case 'S':
      if (given(a.has_s, 4)) append_text(out, a.sval[k]);
      break;
    case 'L':
      if (given(a.has_l, 4)) { out += ' '; out += a.lval[k] ? 'T' : 'F'; }
      else out.append(2, ' ');
      break;
    case 'i':
      if (given(a.has_ia, 3)) for (int v : a.iarr[k]) append_int(out, v);
      break;
    case 'r':
      if (given(a.has_ra, 3)) for (float v : a.rarr[k]) append_real(out, v);
      break;
    case 's':
      if (given(a.has_sa, 3)) for (const std::string& v : a.sarr[k]) append_text(out, v);
      break;
    case 'l':
      if (given(a.has_la, 3)) for (bool v : a.larr[k]) { out += ' '; out += v ? 'T' : 'F'; }
      break;
    default:
      break;  // "@" with any other letter writes nothing
  }
}

// Level of a message, or ends the run when the number or level is out of range.
int checked_level(int number) {
  if (number < 1 || number > MAX_MESSAGES) {
    unit_write_record(6, "wrtmsg____E> msg_index out of range" + fmt_string("(i7)", {It(number)}));
    stop_error();
  }
  int level = message_table::level[number];
  if (level < 1 || level > 4) {
    unit_write_record(6, "wrtmsg____E> msg_level out of range: " + fmt_string("(i6)", {It(level)}));
    unit_write_record(6, "             possibly because the message is undefined in messages.lib");
    stop_error();
  }
  return level;
}

int severity_for(int level, const Msg& a) {
  if (level != 4) return 0;
  return a.has_sev ? std::min(a.severity, 1) : 1;
}

}  // namespace

bool msglevel_on(int index) {
  if (index < 1 || index > 5) return false;
  return output_control(index) != 0;
}

bool msg_on(int number) {
  if (number < 1 || number > MAX_MESSAGES) return false;
  return msglevel_on(message_table::level[number]);
}

std::string format_message(int number, std::string_view routine, const Msg& a) {
  const bool known = number >= 1 && number <= MAX_MESSAGES;
  const int level = known ? message_table::level[number] : 0;
  std::string buf;
  buf.reserve(128);
  // Columns 1-7: the routine name, "_"-padded or cut.
  const std::string_view rt = trim(routine);
  buf.append(rt.data(), std::min<size_t>(rt.size(), 7));
  buf.resize(7, '_');
  // Columns 8-11: the number, leading blanks as "_".
  std::string num = std::to_string(number);
  if (num.size() < 4) buf.append(4 - num.size(), '_');
  buf += num;
  buf += marker(level);
  // The text with its placeholders.
  const int st = known ? message_table::start[number] : 0;
  const int len = known ? message_table::length[number] : 0;
  std::string_view text;
  if (st > 0 && len > 0) text = std::string_view(message_table::pool).substr(static_cast<size_t>(st - 1), static_cast<size_t>(len));
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '@') {
      if (i + 2 < text.size()) {
        fill_placeholder(buf, text[i + 1], text[i + 2] - '0', a);
        i += 2;
      } else {
        // An "@" among the last two characters: nothing to replace, drop the rest.
        break;
      }
      continue;
    }
    buf += text[i];
  }
  if (buf.size() > LINE_BUFFER) buf.resize(LINE_BUFFER);
  // Trailing blanks off; then a continuation line at every carriage return.
  buf.resize(static_cast<size_t>(len_trim(buf)));
  std::string out;
  out.reserve(buf.size() + 16);
  for (char c : buf) {
    if (c == '\r') out += "\n              ";
    else out += c;
  }
  return out;
}

namespace {
int error_messages = 0;
}  // namespace

int errors_reported() { return error_messages; }

void wrtmsg(int number, std::string_view routine, const Msg& args) {
  const int level = checked_level(number);
  const int severity = severity_for(level, args);
  if (severity >= 1) ++error_messages;
  if (level == 4 && errors_to_stderr) {
    const std::string text = format_message(number, routine, args) + "\n";
    std::fputs(text.c_str(), stderr);
  }
  if (msglevel_on(level)) {
    std::string line = format_message(number, routine, args);
    size_t p = 0;
    for (;;) {
      size_t q = line.find('\n', p);
      unit_write_record(6, std::string_view(line).substr(p, q == std::string::npos ? std::string::npos : q - p));
      if (q == std::string::npos) break;
      p = q + 1;
    }
  }
  recover(severity);
}

namespace {
bool stop_deferred = false;
}  // namespace

void defer_error_stop(bool defer) { stop_deferred = defer; }

int current_error_status() { return int_var_defined(var::ERROR_STATUS) ? ivar(var::ERROR_STATUS) : 0; }

bool recover(int severity) {
  // Before the store exists (or in a test without it) the status cannot be kept.
  if (!int_var_defined(var::ERROR_STATUS) || !int_var_defined(var::STOP_ON_ERROR)) return severity >= 1;
  int& status = ivar(var::ERROR_STATUS);
  status = std::max(status, severity);
  const int stop = ivar(var::STOP_ON_ERROR);
  if (status >= stop && !stop_deferred) {
    unit_write_record(6, "recover____E> ERROR_STATUS >= STOP_ON_ERROR: " + fmt_string("(2i8)", {It(status), It(stop)}));
    stop_error();
  }
  return status >= 1;
}

int rdmsg(int out_unit, int unit, const std::string& file_name) {
  using namespace message_table;
  std::fill(std::begin(level), std::end(level), 0);
  std::fill(std::begin(stop_flag), std::end(stop_flag), 0);
  std::fill(std::begin(start), std::end(start), 0);
  std::fill(std::begin(length), std::end(length), 0);
  // The pool grows as the texts are read (at most MESSAGE_POOL characters).
  pool.clear();
  // Without its messages the run cannot report anything: a message file that
  // cannot be read ends the run here.
  // Environment references in the name are replaced first.  Only a regular
  // file is read (a link is followed): a device such as /dev/zero or a pipe
  // would be read without end, or wait for a writer that never comes.
  const std::string path = expand_env(file_name);
  struct stat st;
  const bool there = stat(path.c_str(), &st) == 0, regular = there && S_ISREG(st.st_mode);
  if (!regular || unit_open(unit, path, UnitStatus::Old, UnitAccess::Sequential, true) != 0) {
    unit_write_record(out_unit, "rdmsg_______E> Cannot open the message file: " + file_name +
                                    (there && !regular ? " (not a regular file)" : ""));
    stop_error();
  }
  // The texts are no longer than the file.
  pool.reserve(static_cast<size_t>(std::clamp<long long>(st.st_size, 0, MESSAGE_POOL)));
  auto fatal = [&](const std::string& line) {
    unit_close(unit);
    unit_write_record(out_unit, line);
    stop_error();
  };
  int used = 0;      // characters of the pool in use
  int current = 0;   // message whose text is being read, 0 between messages
  int num = 0, lev = 0, stp = 0;
  auto close_message = [&]() {
    if (current == 0) return;
    if (used > start[current] - 1) {
      // Length up to, not including, the last carriage return.
      length[current] = used - start[current];
      used -= 1;  // that carriage return is the next free position
      pool.resize(static_cast<size_t>(used));
    } else {
      length[current] = 0;
    }
    current = 0;
  };
  std::string rec;
  while (unit_read_record(unit, rec) == 0) {
    if (rec.size() > 128) rec.resize(128);
    const size_t tn = static_cast<size_t>(len_trim(rec));
    const bool blank = tn == 0;
    if (current != 0) {
      if (blank) { close_message(); continue; }
      int need = used + static_cast<int>(tn) + 1;
      if (need > MESSAGE_POOL)
        fatal("rdmsg_______E> Too many characters in the message lib: " +
              fmt_string("(2i6)", {It(need - 1), It(MESSAGE_POOL)}));
      pool.append(rec, 0, tn);
      pool += '\r';
      used += static_cast<int>(tn) + 1;
      continue;
    }
    if (rec.size() >= 2 && rec[0] == 'M' && rec[1] == ' ') {
      // Missing or unreadable values keep those of the previous header.
      int a = num, b = lev, c = stp;
      free_read_internal(std::string_view(rec).substr(2), {It(a), It(b), It(c)});
      num = a; lev = b; stp = c;
      if (num < 1 || num > MAX_MESSAGES)
        fatal("rdmsg_______E> Message index out of range: " + fmt_string("(i6)", {It(num)}));
      if (lev < 1 || lev > 4)
        fatal("rdmsg_______E> Message level out of range: " + fmt_string("(2i6)", {It(num), It(lev)}));
      if (stp < 0 || stp > 1)
        fatal("rdmsg_______E> Message ISTOP out of range: " + fmt_string("(2i6)", {It(num), It(stp)}));
      level[num] = lev;
      stop_flag[num] = stp;
      start[num] = used + 1;
      length[num] = 0;
      current = num;
    }
    // Comments and any other line between messages are ignored.
  }
  close_message();
  unit_close(unit);
  pool.resize(static_cast<size_t>(std::max(used, 0)));
  return 0;
}

}  // namespace trv
