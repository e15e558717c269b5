// The search driver of one model and grid section, and the fitting command.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "density/em_maps.h"
#include "density/em_search.h"
#include "density/em_state.h"
#include "shell/formatter.h"
#include "shell/output_files.h"
#include "shell/platform.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv::em {

// Names the start-placement file by the section number alone, so section 3 gives "first_3.pdb"
// whichever model is being placed.
std::string start_file_name(int section) { return "first_" + std::to_string(section) + ".pdb"; }

// The file of one kept solution carries its rank, not its slot: model 2, section 1, rank 3 gives
// "best_prot2_1_3.pdb".
std::string solution_file_name(int model_number, int section, int rank) {
  return "best_prot" + std::to_string(model_number) + "_" + std::to_string(section) + "_" + std::to_string(rank) +
         ".pdb";
}

// Model 2 gives "bestCC_prot2", with no extension; runsearch appends to this file, which
// em_grid_search creates empty first.
std::string score_file_name(int model_number) { return "bestCC_prot" + std::to_string(model_number); }

// Builds one fixed-width ATOM record for 1-based atom number `atom`, taking its names, residue
// number and segment from the model's arrays at index atom-1; each coordinate takes eight
// characters with three decimals.
std::string atom_record(int model_number, int atom, double x, double y, double z) {
  const Model& md = model(model_number);
  const size_t a = static_cast<size_t>(atom - 1);
  return fmt_string("('ATOM',2X,I5,1X,A4,1X,A4,2X,A4,3X,3F8.3,6X,6X,6X,A4)",
                    {It(atom), It(md.atom_name[a], 4), It(md.res_name[a], 4), It(md.res_number[a], 4), It(x), It(y),
                     It(z), It(md.seg_id[a], 4)});
}

namespace {

// A model file whose coordinates all fit the PDB field (F8.3, as the
// readers take it); else the file is refused and the run stops (a field of
// stars would be written that no reader takes back).
void check_coordinates(const std::string& name, std::span<const double> values, std::string_view routine) {
  // F8.3 holds at most eight characters with three decimals, so the value must round into
  // -999.999..9999.999: 9999.9995 would print as 10000.000 and -1000.0 needs nine characters. A
  // NaN fails both comparisons and is refused too.
  for (const double v : values) {
    if (v > -999.9995 && v < 9999.9995) continue;
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", v);
    output_refused(name, std::string("the coordinate ") + text + " does not fit the PDB field (F8.3)");
    stop_fit(MSG_WRITE_FAILED, routine, Msg().S(1, name));
  }
}

// Opens the unit replacing any file of that name; a failed open stops the run with the
// write-failed message naming the file.
void open_new(int unit, const std::string& name, std::string_view routine) {
  if (open_unit(unit, name, "REPLACE", "SEQUENTIAL") != 0)
    stop_fit(MSG_WRITE_FAILED, routine, Msg().S(1, name));
}

// One record to the docking log, then to the log.
void dock_and_log(std::string_view format, Items items) { put_both(format, items); }

}  // namespace

// Moves the model by minus (sx, sy, sz), writes its start file and start map, keeps the start
// placement as solution 1, runs the translation/rotation rounds from it, then writes the final
// map, one file per ranked solution and the best scores. The score argument is both written here
// and passed on to translate.
void runsearch(double sx, double sy, double sz, double& score, const PlacementSearch& search, int model_number,
               int section, std::string_view score_file) {
  const float p = search.p, step = search.step, q = search.q;
  const std::string_view docking_log = search.docking_log, format = search.format;
  const int mode = search.mode, function = search.function;
  State& st = state();
  Model& md = model(model_number);
  const int m = model_number;
  const int k = st.solutions_kept;
  const double shift[3] = {sx, sy, sz};

  // 1. The start placement.
  for (int a = 0; a < md.atom_count; ++a)
    for (int d = 0; d < 3; ++d) md.xyz[a][d] -= shift[d];
  // The centre moves with the atoms so that it stays their centre, and bounding_box runs after the
  // move so the box matches the shifted placement.
  for (int d = 0; d < 3; ++d) md.centre[d] -= shift[d];
  bounding_box(m);

  // 2. Start file.
  const std::string start = start_file_name(section);
  // Every coordinate is checked before the file is opened, so a refused placement never replaces
  // an existing start file with a partial one.
  for (int a = 0; a < md.atom_count; ++a) check_coordinates(start, md.xyz[a], "runsearch");
  open_new(START_UNIT, start, "runsearch");
  for (int a = 1; a <= md.atom_count; ++a)
    put_record(START_UNIT, atom_record(m, a, md.xyz[a - 1][0], md.xyz[a - 1][1], md.xyz[a - 1][2]));
  close_unit(START_UNIT, "runsearch");

  // 3-5. Start score and start map.
  md.work_xyz = md.xyz;
  // The working copy is set to the current placement before scoring, as in the section scan of
  // em_grid_search, so the start score is that of the shifted atoms.
  ccf_pdb2map(m, score, p, q, 2, function);
  convert2map(m, p, q, format, function);
  // write_grid writes output_map, so the model map is copied there first; the map is written under
  // the root "first".
  st.output_map = st.model_map;
  write_grid(m, format, "first");

  // 6. The start placement is solution 1.
  for (int j = 2; j <= k; ++j) {
    st.solution_scores[score_pos(m, j)] = 0.0;
    st.solution_ranks[score_pos(m, j)] = 0;
  }
  // Slot 1 always holds the start placement at rank 1 until the search ranks others above it.
  st.solution_scores[score_pos(m, 1)] = score;
  st.solution_ranks[score_pos(m, 1)] = 1;

  // 7. Docking log.
  open_docking_log(docking_log);
  dock_and_log("('dock   > The first center of mass of the protein on the grid (x, y, z):',F5.1,1X,F5.1,1X,F5.1)",
               {It(md.centre[0]), It(md.centre[1]), It(md.centre[2])});
  dock_and_log("('dock   > The first global score is:',F15.2)", {It(score)});
  dock_and_log("('dock   > Starting translation/rotation search')", {});
  close_docking_log();
  log_record("dock   > " + std::string(36, '='));

  // 8. Coordinates of solution 1.
  for (int a = 1; a <= md.atom_count; ++a) {
    // The store keeps floats, so each double coordinate is narrowed on the way in.
    const size_t pos = solution_atom_pos(m, 1, a);
    st.solution_x[pos] = static_cast<float>(md.work_xyz[a - 1][0]);
    st.solution_y[pos] = static_cast<float>(md.work_xyz[a - 1][1]);
    st.solution_z[pos] = static_cast<float>(md.work_xyz[a - 1][2]);
  }

  // 9. The search, from the start placement.
  md.best_xyz = md.xyz;
  md.orient_xyz = md.xyz;
  // Round 0 with search mode 0 is an extra call made only when the search word is not NONE (mode =
  // search code: NONE 0, RANDOM 1, EXHAUSTIVE 2).
  int round = 0;
  int first_flag = 1;
  double current = 0.0;
  if (mode != 0) {
    md.round_xyz = md.xyz;
    translate(p, step, docking_log, q, score, m, round, 0, current, first_flag, function);
  }
  // Runs search_rounds rounds, each starting from the current atoms copied to round_xyz; with
  // search_rounds 0 only the start placement and the optional round 0 are scored.
  while (round < st.search_rounds) {
    ++round;
    md.round_xyz = md.xyz;
    translate(p, step, docking_log, q, score, m, round, mode, current, first_flag, function);
  }

  // 10-11. The final placement: marks and map.
  md.work_xyz = md.best_xyz;
  // The final map is made from best_xyz, the placement the rounds kept as best, copied into the
  // working copy just above.
  ccf_pdb2map(m, score, p, q, 3, function);
  convert2map(m, p, q, format, function);
  st.output_map = st.model_map;
  write_grid(m, format, "final");

  // 12. Solution files, in slot order, named by their rank.
  for (int slot = 1; slot <= k; ++slot) {
    // Slots are visited in order but the file name uses the rank, so slot 1 ranked 2 writes
    // "..._2.pdb"; unranked slots write no file.
    const int rank = st.solution_ranks[score_pos(m, slot)];
    if (rank == 0) continue;
    const std::string name = solution_file_name(m, section, rank);
    // As for the start file, all coordinates of the solution are checked before its file is
    // opened.
    for (int a = 1; a <= md.atom_count; ++a) {
      const size_t pos = solution_atom_pos(m, slot, a);
      const double xyz[3] = {st.solution_x[pos], st.solution_y[pos], st.solution_z[pos]};
      check_coordinates(name, xyz, "runsearch");
    }
    open_new(SCORE_UNIT, name, "runsearch");
    for (int a = 1; a <= md.atom_count; ++a) {
      const size_t pos = solution_atom_pos(m, slot, a);
      put_record(SCORE_UNIT, atom_record(m, a, st.solution_x[pos], st.solution_y[pos], st.solution_z[pos]));
    }
    close_unit(SCORE_UNIT, "runsearch");
  }

  // 13. Best scores.
  if (open_unit(SCORE_UNIT, score_file, "OLD", "APPEND") != 0)
    stop_fit(MSG_WRITE_FAILED, "runsearch", Msg().S(1, trim(score_file)));
  // Each record goes first to the score file and then to the log; a failed write is reported
  // through write_failed before the log copy.
  auto both = [&](std::string_view format_text, Items items) {
    const std::string rec = fmt_string(format_text, items);
    if (unit_write_record(SCORE_UNIT, rec) != 0) write_failed(SCORE_UNIT, score_file, "runsearch", false);
    log_record(rec);
  };
  both("('Grid unit',I3)", {It(section)});
  both("('The best score(s):')", {});
  // Scores are listed by slot, 1..k, including empty slots, which show 0.
  for (int r = 1; r <= k; ++r) both("('Solution',I3,3X,F12.3)", {It(r), It(st.solution_scores[score_pos(m, r)])});
  close_unit(SCORE_UNIT, "runsearch");
}

namespace {

// A grid section's centre cell (1-based indices along x, y, z) and the score of the model placed
// there.
struct SectionScore {
  int32_t index[3];
  double score;
};

// The callers treat results below 1 as a word not in the table.
int lookup(std::string_view value, const std::vector<std::string>& table) {
  return find_word_in_list(strip(value), table);
}

[[noreturn]] void bad_option(std::string_view what, std::string_view value) {
  stop_fit(MSG_BAD_OPTION, "em_grid_search", Msg().S(1, what).S(2, strip(value)));
}

}  // namespace

// Checks every setting, resets the shared state, derives the angular step, reads the target map
// and the models, sizes the solution store, seeds the random source, then places each model: the
// first by the region rule, later ones by the occupancy rule.
void em_grid_search(FitSettings& settings) {
  const std::string_view map_file = settings.map_file, map_format = settings.map_format, order_word = settings.order;
  const std::string_view region_word = settings.region, search_word = settings.search, filter_word = settings.filter;
  const std::string_view docking_log = settings.docking_log, function_word = settings.density_function;
  const int grid_size = settings.grid_size, model_count = settings.model_count, rounds = settings.rounds;
  const int solutions_kept = settings.solutions_kept;
  const float* threshold = settings.threshold;
  const float grid_step = settings.grid_step, resolution = settings.resolution, temperature = settings.temperature;
  float& angular_step = settings.angular_step;
  const std::span<const std::string> model_files = settings.model_files;
  const int32_t seed = settings.seed;
  State& st = state();
  const int n = grid_size;
  const float p = grid_step;
  const float q = resolution;

  // Settings and option words.
  static const std::vector<std::string> FILTERS = {"NONE", "THRESHOLD", "THRESHOLD2", "SQUARE"};
  static const std::vector<std::string> REGIONS = {"CENTER", "ENTIRE", "SPECIFIC"};
  static const std::vector<std::string> SEARCHES = {"NONE", "RANDOM", "EXHAUSTIVE"};
  static const std::vector<std::string> ORDERS = {"INPUT", "SIZE"};
  static const std::vector<std::string> FUNCTIONS = {"SPHERE", "GAUSS", "HYBRID", "GAUSS_NORM", "TRACE"};
  // Filter and search subtract 1 so that their first word is code 0 (NONE 0, THRESHOLD 1); region,
  // order and function keep 1-based codes.
  const int filter = lookup(filter_word, FILTERS) - 1;
  const int region = lookup(region_word, REGIONS);
  const int search = lookup(search_word, SEARCHES) - 1;
  const int order = lookup(order_word, ORDERS);
  const int function = lookup(function_word, FUNCTIONS);
  if (filter < 0) bad_option("filter", filter_word);
  if (region < 1) bad_option("region", region_word);
  if (search < 0) bad_option("search", search_word);
  if (order < 1) bad_option("order", order_word);
  if (function < 1) bad_option("density function", function_word);
  if (strip(map_format) != "xplor") bad_option("map format", map_format);
  // Written as a negated test so that a NaN temperature is refused too.
  if (!(temperature > 0.0f)) stop_fit(MSG_BAD_TEMPERATURE, "em_grid_search", Msg().R(1, temperature));
  auto bad_setting = [](std::string_view what, double value) {
    stop_fit(MSG_BAD_SETTING, "em_grid_search", Msg().S(1, what).R(1, value));
  };
  // With n = 1024 the grid holds 2^30 cells per map.
  if (n < 1 || n > 1024) bad_setting("grid size", n);
  // The count must match the number of model files exactly.
  if (model_count < 1 || model_count != static_cast<int>(model_files.size())) bad_setting("model count", model_count);
  if (solutions_kept < 1) bad_setting("solutions kept", solutions_kept);
  if (rounds < 0) bad_setting("search rounds", rounds);
  if (!(p > 0.0f) || !std::isfinite(p)) bad_setting("grid step", p);
  if (!(q > 0.0f) || !std::isfinite(q)) bad_setting("resolution", q);

  // The scripted values survive reset_state: they are moved out, the state cleared, and moved
  // back.
  std::vector<float> scripted = std::move(st.scripted);
  reset_state();
  st.scripted = std::move(scripted);
  st.n = n;
  st.grid_step = p;
  st.model_count = model_count;
  st.filter_code = filter;
  // Only the first threshold element is kept.
  st.filter_threshold = threshold[0];
  st.search_rounds = rounds;
  st.solutions_kept = solutions_kept;
  st.mc_temperature = temperature;

  // Angular step.
  if (!(angular_step > 0.0f) || angular_step > 90.0f) {
    if (q > static_cast<float>(n))
      stop_fit(MSG_BAD_STEP, "em_grid_search", Msg().R(1, angular_step).R(2, q).I(1, n));
    angular_step = 2.0f * std::asin(q / static_cast<float>(n));
    const float degrees = angular_step * 57.29578f;
    fmt_write(6,
              "('read_data> Warning: search step size must be larger than 0 and smaller than 90. It will be set "
              "to',1X,F7.1)",
              {It(degrees)});
  } else {
    // A valid step is taken as degrees and converted to radians (0.0055555557 is 1/180): 30
    // degrees becomes 0.5236. angular_step is a reference, so the caller's settings now hold
    // radians.
    angular_step = angular_step * 3.1415927f * 0.0055555557f;
  }
  const float step = angular_step;

  // The grid and the target map.
  const size_t cells = static_cast<size_t>(n) * n * n;
  // A grid too large to allocate ends the run with a message instead of an exception.
  try {
    st.main_map.assign(cells, 0.0);
    st.occupancy_mask.assign(cells, 0);
  } catch (const std::bad_alloc&) {
    free_write(6, {It(std::string_view("read_data> Error allocating memory to the grid"))});
    stop_fit(MSG_NO_MEMORY, "em_grid_search", Msg().S(1, "the grid"));
  }
  // Map 1 is read into main_map, whose size read_grid checks against n.
  read_grid(map_format, map_file, 1);

  // Models and the solution store.
  st.largest_atom_count = 0;
  read_pdb(st.largest_atom_count, order, model_files);
  {
    // The store of kept solutions must fit in memory: a count beyond it is a
    // setting out of range, not an allocation to attempt.
    const double bytes = static_cast<double>(model_count) * solutions_kept *
                         (3.0 * sizeof(float) * std::max(st.largest_atom_count, 1) + sizeof(int) + sizeof(double));
    // Per slot the store needs three floats per atom of the largest model, a rank and a score: 5
    // models, 10 slots and 10000 atoms need 50 x 120012 = 6000600 bytes. More than half the
    // physical memory is refused; an unknown memory size (<= 0) skips the check.
    const int64_t memory = physical_memory_bytes();
    if (memory > 0 && bytes > static_cast<double>(memory) / 2) bad_setting("solutions kept", solutions_kept);
  }
  try {
    // Each model has solutions_kept slots and each slot room for largest_atom_count atoms.
    const size_t slots = static_cast<size_t>(model_count) * solutions_kept;
    const size_t coords = slots * static_cast<size_t>(st.largest_atom_count);
    st.solution_x.assign(coords, 0.0f);
    st.solution_y.assign(coords, 0.0f);
    st.solution_z.assign(coords, 0.0f);
    st.solution_ranks.assign(slots, 0);
    st.solution_scores.assign(slots, 0.0);
  } catch (const std::bad_alloc&) {
    free_write(6, {It(std::string_view("dock_pdb> Error allocating memory for the coordinates of the docked models"))});
    stop_fit(MSG_NO_MEMORY, "em_grid_search", Msg().S(1, "the solutions"));
  }

  // The docking log, with the seed of the random source.
  const int32_t used_seed = seed_random(seed);
  // The docking log is created anew here, replacing any old one, before the seed is recorded in
  // it.
  if (open_unit(DOCK_UNIT, docking_log, "REPLACE", "SEQUENTIAL") != 0)
    stop_fit(MSG_WRITE_FAILED, "em_grid_search", Msg().S(1, trim(docking_log)));
  close_docking_log();
  wrtmsg(MSG_SEED, "em_grid_search", Msg().I(1, used_seed));
  open_docking_log(docking_log);
  put(DOCK_UNIT, "('dock   > Random seed:',I11)", {It(used_seed)});
  close_docking_log();

  // The search mode passed on is the search code, so NONE gives mode 0.
  const PlacementSearch placement{.p = p,
                                   .step = step,
                                   .q = q,
                                   .docking_log = docking_log,
                                   .mode = search,
                                   .function = function,
                                   .format = map_format};
  double score = 0.0;
  for (int m = 1; m <= model_count; ++m) {
    Model& md = model(m);
    open_docking_log(docking_log);
    dock_and_log("('dock   > Docking protein no.',I2,': ',A50,/,'dock   > " + std::string(69, '=') + "')",
                 {It(m), It(md.file_name, 80)});
    close_docking_log();
    // The score file is created empty, replacing any old one, because runsearch opens it as an
    // existing file to append.
    const std::string score_file = score_file_name(m);
    open_new(SCORE_UNIT, score_file, "em_grid_search");
    close_unit(SCORE_UNIT, "em_grid_search");

    // The grid's centre in length units with 1-based cells: n = 64, p = 2 gives 65.0.
    const double half = 0.5 * (n + 1.0) * p;
    // For models after the first the model is first moved so its centre sits at the grid centre;
    // the region word is not used for them, as the continue below shows.
    if (m >= 2) {
      // Occupancy rule: at the grid centre unless it overlaps a model placed
      // before.  The centre moves with the atoms (the rotations turn about it).
      for (int d = 0; d < 3; ++d) {
        const double s = md.centre[d] - half;
        for (int a = 0; a < md.atom_count; ++a) md.xyz[a][d] -= s;
      }
      centre_of_mass(m);
      int steps = 0;
      while (true) {
        bool overlap = false;
        for (int a = 0; a < md.atom_count && !overlap; ++a) {
          // Only atoms whose cell lies inside the grid can overlap; an atom outside never counts.
          const int i = grid_index(md.xyz[a][0], p), j = grid_index(md.xyz[a][1], p), k = grid_index(md.xyz[a][2], p);
          overlap = inside(i, j, k, n) && st.occupancy_mask[grid_pos(i, j, k, n)] == 1;
        }
        if (!overlap) break;
        // After n steps the overlap is reported and the model is left where it is.
        if (steps == n) {
          wrtmsg(MSG_OVERLAP_LIMIT, "em_grid_search", Msg().I(1, m).I(2, n));
          break;
        }
        ++steps;
        // runsearch is called only after an overlap was found; it moves the atoms by -1 on each
        // axis, and the loop below moves them by a further -1 before the next test.
        runsearch(1.0, 1.0, 1.0, score, placement, m, 1, score_file);
        for (int a = 0; a < md.atom_count; ++a)
          for (int d = 0; d < 3; ++d) md.xyz[a][d] -= 1.0;
        centre_of_mass(m);
      }
      continue;
    }
    // CENTER (1) moves the centre to the grid centre; SPECIFIC (3) keeps the input placement with
    // a zero shift; ENTIRE scans grid sections.
    if (region == 1) {
      runsearch(md.centre[0] - half, md.centre[1] - half, md.centre[2] - half, score, placement, m, 1, score_file);
    } else if (region == 3) {
      runsearch(0.0, 0.0, 0.0, score, placement, m, 1, score_file);
    } else {
      bounding_box(m);
      md.extent = std::max({md.box_max[0] - md.box_min[0], md.box_max[1] - md.box_min[1], md.box_max[2] - md.box_min[2]});
      int w = n;
      if (md.extent > 0.0) {
        // w sections per axis: n = 64, p = 2 and extent 40 give 128/40 = 3.2, so w = 3 and b = 21
        // cells per section, with centre cells 10, 31 and 52 on each axis.
        const double ratio = static_cast<double>(n) * p / md.extent;
        w = ratio >= n ? n : static_cast<int>(std::lround(ratio));
      }
      // A model wider than the grid gives a ratio below 0.5, which rounds to 0; the clamp makes it
      // one section.
      w = std::clamp(w, 1, n);
      const int b = n / w;
      const size_t sections = static_cast<size_t>(w) * w * w;
      std::vector<SectionScore> list;
      try {
        list.assign(sections, SectionScore{{0, 0, 0}, 0.0});
      } catch (const std::bad_alloc&) {
        free_write(6, {It(std::string_view("read_data> Error allocating memory"))});
        stop_fit(MSG_NO_MEMORY, "em_grid_search", Msg().S(1, "the section list"));
      }
      log_record("INIT   > Initial scores in the entire grid");
      log_record("INIT   > " + std::string(33, '-'));
      for (int i = 0; i < w; ++i)
        for (int j = 0; j < w; ++j)
          for (int l = 0; l < w; ++l) {
            const int idx[3] = {i * b + b / 2, j * b + b / 2, l * b + b / 2};
            for (int a = 0; a < md.atom_count; ++a)
              for (int d = 0; d < 3; ++d) md.work_xyz[a][d] = md.xyz[a][d] - (md.centre[d] - p * static_cast<float>(idx[d]));
            double s = 0.0;
            ccf_pdb2map(m, s, p, q, 2, function);
            // Keeps the list sorted by falling score: the new score goes before the first entry it
            // equals or exceeds, later entries move down one and the last drops out. Entries start
            // at 0, so a negative score is never inserted.
            for (size_t e = 0; e < sections; ++e)
              if (s >= list[e].score) {
                for (size_t f = sections - 1; f > e; --f) list[f] = list[f - 1];
                list[e] = SectionScore{{idx[0], idx[1], idx[2]}, s};
                break;
              }
          }
      log_record("INIT   > Initial posistive scores in the entire grid");
      log_record("INIT   > " + std::string(43, '-'));
      // Only positive scores are printed.
      for (const SectionScore& e : list)
        if (e.score > 0.0) fmt_write(6, "('INIT   > ',F12.3)", {It(e.score)});
      // Sections are searched best first and the scan stops at the first zero score; the list
      // position s becomes the section number in the file names.
      for (size_t s = 1; s <= sections && list[s - 1].score != 0.0; ++s) {
        const SectionScore& e = list[s - 1];
        const int sn = static_cast<int>(s);
        open_docking_log(docking_log);
        dock_and_log("('dock   > Start docking in grid section no.',I2,/,'dock   > " + std::string(34, '=') + "')",
                     {It(sn)});
        dock_and_log("('dock   > The center of the section is:',I3,I3,I3)",
                     {It(e.index[0]), It(e.index[1]), It(e.index[2])});
        close_docking_log();
        // Subtracting centre - p idx in runsearch puts the model's centre at p idx, the section
        // centre scored above.
        runsearch(md.centre[0] - p * static_cast<float>(e.index[0]), md.centre[1] - p * static_cast<float>(e.index[1]),
                  md.centre[2] - p * static_cast<float>(e.index[2]), score, placement, m, sn, score_file);
        // The input coordinates are restored before the next section, so each section starts from
        // the same input placement.
        if (s < sections) {
          md.xyz = md.input_xyz;
          centre_of_mass(m);
        }
      }
    }
  }
}

}  // namespace trv::em
