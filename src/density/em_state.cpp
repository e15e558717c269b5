/*
 * Keeps the single fit state, the random source and the output helpers of the fit. Draws come
 * first from scripted values, then from a generator seeded once, from the clock when no seed was
 * set. Every write on a private unit goes through put or put_record, so a failed write ends the
 * fit through stop_fit, which discards the output of every private unit before the message and
 * exit status 1.
 */
#include "density/em_state.h"

#include <chrono>
#include <cmath>

#include "shell/files.h"
#include "shell/formatter.h"
#include "shell/output_files.h"
#include "shell/random.h"
#include "shell/run.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv::em {

State& state() {
  static State st;
  return st;
}

void reset_state() { state() = State(); }


int32_t seed_random(int32_t seed) {
  State& st = state();
  if (seed <= 0) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const long long us = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    // The clock count is in microseconds; the remainder plus 1 keeps the seed in 1..2000000000,
    // inside int32_t: 5000000123 us gives 1000000124.
    seed = static_cast<int32_t>(us % 2000000000LL) + 1;
  }
  st.seed_used = seed;
  st.rng_state = -seed;  // a negative state starts the generator afresh
  // Reseeding also restarts the scripted draws from the first one.
  st.scripted_pos = 0;
  return seed;
}

float uniform_draw() {
  State& st = state();
  if (st.scripted_pos < st.scripted.size()) return st.scripted[st.scripted_pos++];
  // A zero state with no seed used means never seeded; after seed_random the state is -seed, which
  // is never 0.
  if (st.rng_state == 0 && st.seed_used == 0) seed_random(0);
  return ran2(st.rng_state);
}

std::string fixed(std::string_view s, size_t len) {
  std::string out(s.substr(0, std::min(s.size(), len)));
  out.resize(len, ' ');
  return out;
}

void log_record(std::string_view record) { unit_write_record(6, record); }

int open_unit(int unit, std::string_view name, std::string_view status, std::string_view access) {
  const bool append = access == "APPEND";
  // Any other status and access use the plain opener; only REPLACE or APPEND open an output.
  if (status != "REPLACE" && !append) return openf5(unit, name, status, access, "FORMATTED", 0, 0);
  // Only APPEND reaches this with OLD: a missing file gives status 1 rather than a new file.
  if (status == "OLD" && !filexs(name)) return 1;
  OutputOptions o;
  o.msglev = 0;
  o.append = append;
  return open_output(unit, name, o);
}

void close_unit(int unit, std::string_view routine) {
  // The path is taken before closing, so the message can still name it.
  const std::string path = unit_path(unit);
  if (unit_close_output(unit) != 0) stop_fit(MSG_WRITE_FAILED, routine, Msg().S(1, path));
}

void open_docking_log(std::string_view name) {
  if (open_unit(DOCK_UNIT, name, "OLD", "APPEND") != 0)
    stop_fit(MSG_WRITE_FAILED, "dock", Msg().S(1, trim(name)));
}

void close_docking_log() { close_unit(DOCK_UNIT, "dock"); }

namespace {
constexpr int PRIVATE_UNITS[] = {MAP_UNIT, MODEL_UNIT, DOCK_UNIT, SCORE_UNIT, START_UNIT};
}

[[noreturn]] void stop_fit(int number, std::string_view routine, const Msg& args) {
  for (int u : PRIVATE_UNITS) unit_discard_output(u);
  Msg a = args;
  wrtmsg(number, routine, a.sev(1));
  finish(1);
}

[[noreturn]] void write_failed(int unit, std::string_view name, std::string_view routine, bool remove) {
  const std::string path = unit_path(unit);
  if (remove) unit_close_delete(unit);
  else unit_close(unit);
  stop_fit(MSG_WRITE_FAILED, routine, Msg().S(1, path.empty() ? std::string(name) : path));
}

}  // namespace trv::em

namespace trv::em {

void put(int unit, std::string_view format, Items items) {
  // The docking log is closed, not deleted, so it keeps the records already written.
  if (fmt_write(unit, format, items) != 0) write_failed(unit, "", "emit", unit != DOCK_UNIT);
}

void put_record(int unit, std::string_view record) {
  if (unit_write_record(unit, record) != 0) write_failed(unit, "", "emit", unit != DOCK_UNIT);
}

void put_both(std::string_view format, Items items) {
  const std::string text = fmt_string(format, items);
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    // Each line of the text is one record: a, newline, b gives the records a and b, and a final
    // newline adds a last empty record.
    const std::string_view rec = std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start);
    put_record(DOCK_UNIT, rec);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    log_record(std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

}  // namespace trv::em
