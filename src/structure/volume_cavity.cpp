/*
 * Measures cavity volume with a probe over nsteps^3 shifted grids, each flooded from brick (1, 1,
 * 1) as in the plain volume. Before the flood, gaps narrower than the probe are bridged with
 * excluded bricks. In each trial, reset_cavity_trial clears the CavityWork and mark_cavity_bricks
 * places the atoms one by one. For each atom it lists the atom's surface bricks (push_border),
 * bridges gaps to nearby atoms' surface bricks (webknot) and settles shared bricks
 * (tidy_border_lists). Then come the flood, count_bricks and, with INNER-CAVITY,
 * cluster_cavity_bricks. append_border and forget_owner keep the border lists and the owners map,
 * keyed by brick index, in step.
 */
#include "structure/volume_cavity.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <span>
#include <string>

#include "data/orient.h"
#include "data/stats.h"
#include "shell/files.h"
#include "shell/formatter.h"
#include "shell/messages.h"
#include "shell/numbers.h"
#include "shell/output_files.h"
#include "shell/strings.h"
#include "shell/units.h"
#include "structure/cell_grid.h"

namespace trv {

namespace {

// Sides 0 to 5 are the face neighbours +x, +y, +z, -x, -y, -z, so side s and side (s + 3) % 6 are
// opposite. The side-flag bits use these same indices.
Brick step(const Brick& b, int side) {
  static constexpr int d[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  return {b.i + d[side][0], b.j + d[side][1], b.k + d[side][2]};
}

bool in_grid(const BrickGrid& g, const Brick& b) { return brick_in_grid(b.i, b.j, b.k, g.ni, g.nj, g.nk); }

float centre_distance(float g, const Brick& a, const Brick& b) {
  float ax, ay, az, bx, by, bz;
  brick_centre(a.i, a.j, a.k, g, ax, ay, az);
  brick_centre(b.i, b.j, b.k, g, bx, by, bz);
  return point_distance(ax, ay, az, bx, by, bz);
}

float atom_brick_distance(const CavityWork& w, int atom, const Brick& b) {
  float cx, cy, cz;
  brick_centre(b.i, b.j, b.k, w.g, cx, cy, cz);
  return point_distance(w.x[atom - 1], w.y[atom - 1], w.z[atom - 1], cx, cy, cz);
}

// Returns the neighbours of 1-based atom a from a compressed list: entries start[a - 1] up to
// start[a]. build_list sorts each slice, which is what lets in_list binary-search it.
std::span<const int> neighbours(const std::vector<int>& start, const std::vector<int>& list, int a) {
  return {list.data() + start[static_cast<size_t>(a - 1)],
          static_cast<size_t>(start[static_cast<size_t>(a)] - start[static_cast<size_t>(a - 1)])};
}

bool in_list(std::span<const int> list, int q) { return std::binary_search(list.begin(), list.end(), q); }

// Each listing of a brick by an atom has exactly one matching entry in owners, added here together
// with the list entry.
void append_border(CavityWork& w, int p, const Brick& b) {
  w.border[static_cast<size_t>(p - 1)].push_back(b);
  w.owners.emplace(w.index(b), p);
}

// Removes a single owner entry, the first one of atom q for this brick; entries of other atoms for
// the same brick stay.
void forget_owner(CavityWork& w, const Brick& b, int q) {
  auto [lo, hi] = w.owners.equal_range(w.index(b));
  for (auto it = lo; it != hi; ++it)
    if (it->second == q) {
      w.owners.erase(it);
      return;
    }
}

// Records of tidy_border_lists: the owner and the brick (a brick appears at
// most once in one atom's list, so the pair names the entry).
struct Owned {
  int atom;
  Brick brick;
};

// Each record's brick is found in its atom's list by value. Its owner entry is removed and the
// list entry replaced by the cleared Brick{}; with drop, the brick itself also becomes occupied
// (-1). Lists are compacted only after all records are handled. A record whose brick is no longer
// in its list matches nothing and is skipped.
void clear_entries(CavityWork& w, const std::vector<Owned>& records, bool drop) {
  for (const Owned& r : records) {
    auto& list = w.border[static_cast<size_t>(r.atom - 1)];
    for (Brick& e : list)
      if (e == r.brick) {
        forget_owner(w, e, r.atom);
        if (drop) w.value(e) = -1;
        e = Brick{};
        break;
      }
  }
  for (const Owned& r : records) compact_border_list(w, r.atom);
}

void build_list(const CavityWork& w, const CellGrid& cells, float cutoff, std::vector<int>& start,
                std::vector<int>& list) {
  // start gets natm + 1 offsets with start[0] = 0. Atom a's slice holds the atoms the cell grid
  // proposes within cutoff (inclusive), sorted ascending.
  start.assign(static_cast<size_t>(w.natm) + 1, 0);
  list.clear();
  std::vector<int> near;
  for (int a = 1; a <= w.natm; ++a) {
    near.clear();
    cells.for_each_near(static_cast<size_t>(a - 1), [&](int b) {
      if (point_distance(w.x[a - 1], w.y[a - 1], w.z[a - 1], w.x[b - 1], w.y[b - 1], w.z[b - 1]) <= cutoff)
        near.push_back(b);
    });
    std::sort(near.begin(), near.end());
    list.insert(list.end(), near.begin(), near.end());
    start[static_cast<size_t>(a)] = static_cast<int>(list.size());
  }
}

// Block number of a brick index along an axis of n bricks (1 to 9).
int block_of(int index, int n) { return std::min(9, index / std::max(1, n / 9) + 1); }

}  // namespace

void cavity_neighbour_lists(CavityWork& w, float short_cutoff, float long_cutoff) {
  CellGrid cells;
  const size_t n = static_cast<size_t>(w.natm);
  // One cell grid serves both lists. Its cells are as large as the longer cutoff, and at least
  // 0.1.
  const float edge = std::max({short_cutoff, long_cutoff, 0.1f});
  cells.build({w.x, n}, {w.y, n}, {w.z, n}, w.natm, {}, edge);
  build_list(w, cells, short_cutoff, w.short_start, w.short_list);
  build_list(w, cells, long_cutoff, w.long_start, w.long_list);
  // lazy_flags holds when the short cutoff does not exceed the long one, so every short-range
  // neighbour is also a long-range one. webknot relies on this to skip flag refreshes.
  w.lazy_flags = short_cutoff <= long_cutoff;
}

// Starts a trial with every brick 6, every side-flag byte 0, one empty border list per atom and no
// owners. The grid sizes must already be set, with grid.v pointing at ni*nj*nk bytes.
void reset_cavity_trial(CavityWork& w) {
  const size_t total = static_cast<size_t>(w.grid.ni) * w.grid.nj * w.grid.nk;
  std::fill(w.grid.v, w.grid.v + total, int8_t{6});
  w.side.assign(total, 0);
  w.border.assign(static_cast<size_t>(w.natm), {});
  w.owners.clear();
}

// Bricks in the grid's first layer, or in its last two layers, along any axis get flags 0. An
// interior brick gets SIDES_SET plus bit s for each side whose neighbour is open or outside the
// grid, e.g. SIDES_SET | 1 when only its +x neighbour is open. The flags are stored for the brick
// as well as returned, so later reads of w.flags see this refresh.
uint8_t brick_side_flags(CavityWork& w, const Brick& b) {
  const BrickGrid& g = w.grid;
  uint8_t f = 0;
  if (!(b.i == 1 || b.i >= g.ni - 1 || b.j == 1 || b.j >= g.nj - 1 || b.k == 1 || b.k >= g.nk - 1)) {
    f = SIDES_SET;
    for (int s = 0; s < 6; ++s) {
      const Brick n = step(b, s);
      if (!in_grid(g, n) || brick_is_open(w.value(n))) f = static_cast<uint8_t>(f | (1u << s));
    }
  }
  w.flags(b) = f;
  return f;
}

// Lists brick b for atom p unless some atom in p's short-range list already owns it. This keeps
// nearby atoms from listing the same brick twice.
void push_border(CavityWork& w, int p, const Brick& b) {
  const std::span<const int> near = neighbours(w.short_start, w.short_list, p);
  auto [lo, hi] = w.owners.equal_range(w.index(b));
  for (auto it = lo; it != hi; ++it)
    if (in_list(near, it->second)) return;
  append_border(w, p, b);
}

void push_border_nocheck(CavityWork& w, int p, const Brick& b) { append_border(w, p, b); }

// Two occupied bricks face each other along an axis when the lower one opens toward + and the
// higher one toward - on that axis; a side opens when its flag is 1 and the opposite side's flag
// is -1. Index differences along all facing axes are summed. a = (5, 5, 5) and b = (8, 5, 5),
// opening on +x and -x, give a separation of 3. Bricks equal on every facing axis give 0 and are
// refused.
bool facing_surface_bricks(CavityWork& w, const Brick& a, const Brick& b, bool gap) {
  if (!gap || !in_grid(w.grid, a) || !in_grid(w.grid, b)) return false;
  if (w.value(a) != -1 || w.value(b) != -1) return false;  // no side opens unless both are occupied
  const uint8_t fa = w.flags(a), fb = w.flags(b);
  auto opens = [](uint8_t f, int side) { return side_flag(f, side) == 1 && side_flag(f, (side + 3) % 6) == -1; };
  const int ia[3] = {a.i, a.j, a.k}, ib[3] = {b.i, b.j, b.k};
  int separation = 0;
  bool facing = false;
  for (int axis = 0; axis < 3; ++axis) {
    const bool along = (ia[axis] <= ib[axis] && opens(fa, axis) && opens(fb, axis + 3)) ||
                       (ib[axis] <= ia[axis] && opens(fa, axis + 3) && opens(fb, axis));
    if (along) {
      facing = true;
      separation += std::abs(ia[axis] - ib[axis]);
    }
  }
  return facing && separation > 0;
}

// Walks from the lower brick's centre toward the other centre in steps of g, along the axis of
// largest index difference (x first, then y, on ties). Each open inner brick it passes is
// collected. With g = 0.5, a = (5, 5, 5) and b = (8, 5, 5), the points fall at x = 2.75, 3.25 and
// 3.75, in bricks 6, 7 and 8. Brick 8 is b itself, which is occupied and so not collected.
void fill_gap_line(const CavityWork& w, const Brick& a, const Brick& b, std::vector<Brick>& bridge) {
  if (!w.inner(a) || !w.inner(b)) return;
  const float dx = static_cast<float>(std::abs(a.i - b.i)), dy = static_cast<float>(std::abs(a.j - b.j)),
              dz = static_cast<float>(std::abs(a.k - b.k));
  const float m = std::max({0.0f, dx, dy, dz});
  const int axis = dx == m ? 0 : dy == m ? 1 : 2;
  const int ia[3] = {a.i, a.j, a.k}, ib[3] = {b.i, b.j, b.k};
  const Brick& s = ia[axis] < ib[axis] ? a : b;  // equal indices: the start is b
  const Brick& e = ia[axis] < ib[axis] ? b : a;
  float cs[3], ce[3];
  brick_centre(s.i, s.j, s.k, w.g, cs[0], cs[1], cs[2]);
  brick_centre(e.i, e.j, e.k, w.g, ce[0], ce[1], ce[2]);
  const float d[3] = {ce[0] - cs[0], ce[1] - cs[1], ce[2] - cs[2]};
  float p[3] = {cs[0], cs[1], cs[2]};
  // The loop stops once the point reaches the far centre on the walking axis. If both bricks share
  // that index, it never runs.
  for (int t = 1; p[axis] < ce[axis]; ++t) {
    const float along = static_cast<float>(t) * w.g;
    const float inv = 1.0f / d[axis];
    for (int c = 0; c < 3; ++c) p[c] = along * d[c] * inv + cs[c];
    Brick q;
    brick_of_point(p[0], p[1], p[2], w.g, q.i, q.j, q.k);
    if (in_grid(w.grid, q) && brick_is_open(w.value(q)) && w.inner(q)) bridge.push_back(q);
  }
}

// Acts only from a brick that is occupied or not flagged as a surface brick. Each border brick d
// of each short-range neighbour is tested against b, provided d is still occupied and a surface
// brick after its flags are refreshed. A gap is a centre distance inside (0, 2 probe), or with
// shell inside (2 probe - g, 2 probe + g). Bricks that face each other across a gap have the line
// between them added to the bridge.
void webknot(CavityWork& w, int p, const Brick& b) {
  if (!(w.value(b) == -1 || !is_surface_brick(w.flags(b)))) return;
  std::vector<Brick> bridge;
  float bx, by, bz;
  brick_centre(b.i, b.j, b.k, w.g, bx, by, bz);
  const float two_p = 2.0f * w.probe;
  // Only bricks closer than the widest gap can be bridged.  The flags of the
  // others need no refresh when every short-range neighbour is a long-range
  // one: the atom's tidying recomputes them all before anything reads them.
  const float widest = w.shell ? w.g + two_p : two_p;
  // reach is measured in bricks. With g = 0.5 and a probe of 1.4 (no shell) it is 2.8 / 0.5 +
  // 0.001 = 5.601, so bricks 6 or more index steps away are skipped without computing a centre
  // distance.
  const double reach = static_cast<double>(widest) / w.g + 1e-3;
  const double reach2 = reach * reach;
  for (int q : neighbours(w.short_start, w.short_list, p)) {
    for (const Brick& d : w.border[static_cast<size_t>(q - 1)]) {
      if (w.lazy_flags) {
        const double di = d.i - b.i, dj = d.j - b.j, dk = d.k - b.k;
        if (di * di + dj * dj + dk * dk >= reach2 || w.value(d) != -1) continue;
      }
      const uint8_t f = brick_side_flags(w, d);
      if (w.value(d) != -1 || !is_surface_brick(f)) continue;
      float cx, cy, cz;
      brick_centre(d.i, d.j, d.k, w.g, cx, cy, cz);
      const float r = point_distance(cx, cy, cz, bx, by, bz);
      const bool gap = w.shell ? r < w.g + two_p && r > two_p - w.g && r > 0.0f : r < two_p && r > 0.0f;
      if (gap && facing_surface_bricks(w, b, d, gap)) fill_gap_line(w, b, d, bridge);
    }
  }
  // The bridge is applied only after the scan, because push_border extends p's own list, which the
  // scan may be reading. Bridge bricks that are not occupied become excluded, and those flagged as
  // surface are listed for p.
  for (const Brick& x : bridge) {
    if (!w.inner(x)) continue;
    if (w.value(x) != -1) mark_brick_excluded(w.value(x));
    if (is_surface_brick(brick_side_flags(w, x))) push_border(w, p, x);
  }
}

// e is the 1-based position in atom q's list. The entry is overwritten with the cleared Brick{}
// rather than erased, so other positions stay valid until compact_border_list. An entry already
// cleared has no owner entry left to forget.
void clear_border_entry(CavityWork& w, int q, int e) {
  Brick& entry = w.border[static_cast<size_t>(q - 1)][static_cast<size_t>(e - 1)];
  if (!entry.cleared()) forget_owner(w, entry, q);
  entry = Brick{};
}

// Does the same as clear_border_entry, but first makes the brick occupied (-1).
void drop_border_brick(CavityWork& w, int q, int e) {
  Brick& entry = w.border[static_cast<size_t>(q - 1)][static_cast<size_t>(e - 1)];
  if (!entry.cleared()) w.value(entry) = -1;
  clear_border_entry(w, q, e);
}

// Removes the cleared placeholders and keeps the remaining entries in order.
void compact_border_list(CavityWork& w, int q) {
  auto& list = w.border[static_cast<size_t>(q - 1)];
  list.erase(std::remove_if(list.begin(), list.end(), [](const Brick& b) { return b.cleared(); }), list.end());
}

// Runs after atom p's bricks have been marked. With distances of 1.2 from p and 1.5 from a
// long-range neighbour q for a shared brick, q's entry is recorded for clearing.
void tidy_border_lists(CavityWork& w, int p) {
  const std::span<const int> near = neighbours(w.long_start, w.long_list, p);
  std::vector<Owned> records;
  // A brick listed by p and by a long-range neighbour stays with the nearer
  // atom, with p on a tie.
  for (const Brick& b : w.border[static_cast<size_t>(p - 1)]) {
    const float dp = atom_brick_distance(w, p, b);
    auto [lo, hi] = w.owners.equal_range(w.index(b));
    for (auto it = lo; it != hi; ++it) {
      const int q = it->second;
      if (q == p || !in_list(near, q)) continue;
      if (dp <= atom_brick_distance(w, q, b)) records.push_back({q, b});
      else records.push_back({p, b});
    }
  }
  // Clearing waits until the scan of p's list and of the owner ranges has ended, because it erases
  // owner entries and rewrites list entries.
  clear_entries(w, records, false);
  // Bricks that no longer touch empty space leave the lists and count as
  // occupied.
  records.clear();
  // Only bricks with negative values, occupied or excluded, are tested, and each tested brick's
  // flags are refreshed first.
  for (int q : near)
    for (const Brick& b : w.border[static_cast<size_t>(q - 1)])
      if (w.value(b) < 0 && !is_surface_brick(brick_side_flags(w, b))) records.push_back({q, b});
  clear_entries(w, records, true);
}

// Atoms are processed in order, and each one sees the bricks that earlier atoms occupied. Within
// its bounding cube, inner bricks strictly closer than its radius become occupied. Any occupied
// brick there that is a surface brick after its flags are refreshed is listed for the atom and
// tried by webknot. tidy_border_lists then settles ownership before the next atom.
void mark_cavity_bricks(CavityWork& w, const float* radius) {
  const BrickGrid& g = w.grid;
  for (int e = 1; e <= w.natm; ++e) {
    const float r = radius[e - 1];
    const float x = w.x[e - 1], y = w.y[e - 1], z = w.z[e - 1];
    // The atom's list starts afresh, and its owner entries go with it so the map and the lists
    // stay in step.
    for (const Brick& b : w.border[static_cast<size_t>(e - 1)]) forget_owner(w, b, e);
    w.border[static_cast<size_t>(e - 1)].clear();
    int i1, j1, k1, i2, j2, k2;
    brick_of_point(x - r, y - r, z - r, w.g, i1, j1, k1);
    brick_of_point(x + r, y + r, z + r, w.g, i2, j2, k2);
    i1 = std::max(i1, 1); j1 = std::max(j1, 1); k1 = std::max(k1, 1);
    i2 = std::min(i2, g.ni); j2 = std::min(j2, g.nj); k2 = std::min(k2, g.nk);
    for (int i = i1; i <= i2; ++i)
      for (int j = j1; j <= j2; ++j)
        for (int k = k1; k <= k2; ++k) {
          const Brick b{i, j, k};
          // Occupation is marked before the flags are read, so a brick this atom has just occupied
          // is tested as a surface brick in the same pass.
          if (atom_brick_distance(w, e, b) < r && w.inner(b)) mark_brick_occupied(w.value(b));
          if (w.value(b) != -1) continue;
          if (is_surface_brick(brick_side_flags(w, b))) {
            push_border(w, e, b);
            webknot(w, e, b);
          }
        }
    tidy_border_lists(w, e);
  }
}

// Gathers the bricks still at 6 after the flood, with i outermost, and groups them into clusters.
// Bricks whose centres are at most `distance` apart are linked. A cluster is kept when it has at
// least max(1, min_size) members. out.ball holds positions in out.cavity, out.water[l] holds
// positions within out.ball[l], and out.clustered counts the members of kept clusters.
void cluster_cavity_bricks(const BrickGrid& grid, float g, float distance, int min_size, CavityClusters& out) {
  out = CavityClusters{};
  for (int i = 1; i <= grid.ni; ++i)
    for (int j = 1; j <= grid.nj; ++j)
      for (int k = 1; k <= grid.nk; ++k)
        if (grid.at(i, j, k) == 6) out.cavity.push_back({i, j, k});
  const int n = static_cast<int>(out.cavity.size());
  if (n == 0) return;
  // Position in `cavity` of each brick of the grid (-1: not a cavity brick).
  const int64_t total = static_cast<int64_t>(grid.ni) * grid.nj * grid.nk;
  std::vector<int32_t> where(static_cast<size_t>(total), -1);
  auto at = [&](const Brick& b) -> int32_t {
    if (!in_grid(grid, b)) return -1;
    return where[static_cast<size_t>((static_cast<int64_t>(b.k - 1) * grid.nj + (b.j - 1)) * grid.ni + (b.i - 1))];
  };
  for (int s = 0; s < n; ++s) {
    const Brick& b = out.cavity[static_cast<size_t>(s)];
    where[static_cast<size_t>((static_cast<int64_t>(b.k - 1) * grid.nj + (b.j - 1)) * grid.ni + (b.i - 1))] = s;
  }
  // Offsets that may link two bricks, in the order of the cavity list (x
  // outermost): scanning them from a brick meets its linked bricks in index
  // order.  The link itself is decided on the centres' distance.
  const int reach = static_cast<int>(distance / g) + 1;
  std::vector<Brick> offsets;
  for (int di = -reach; di <= reach; ++di)
    for (int dj = -reach; dj <= reach; ++dj)
      for (int dk = -reach; dk <= reach; ++dk) offsets.push_back({di, dj, dk});
  // Depth-first collection with an explicit stack of (brick, next offset).
  std::vector<char> visited(static_cast<size_t>(n), 0);
  std::vector<std::pair<int, size_t>> stack;
  std::vector<int> members;
  const int smallest = std::max(1, min_size);
  // The zero offset makes an unvisited starting brick its own first member. A start already taken
  // by an earlier cluster finds nothing new, because that cluster's search used up every brick
  // linked to it. The resulting empty member list then fails the minimum size of at least 1.
  for (int f = 0; f < n; ++f) {
    members.clear();
    stack.assign(1, {f, size_t{0}});
    while (!stack.empty()) {
      // next is held by reference, so when the search returns to a brick it resumes that brick's
      // offset scan where it stopped.
      auto& [s, next] = stack.back();
      const Brick& sb = out.cavity[static_cast<size_t>(s)];
      int found = -1;
      while (next < offsets.size()) {
        const Brick& o = offsets[next++];
        const Brick tb{sb.i + o.i, sb.j + o.j, sb.k + o.k};
        const int t = at(tb);
        if (t < 0 || visited[static_cast<size_t>(t)]) continue;
        if (centre_distance(g, tb, sb) <= distance) {
          found = t;
          break;
        }
      }
      if (found < 0) {
        stack.pop_back();
        continue;
      }
      visited[static_cast<size_t>(found)] = 1;
      members.push_back(found);
      stack.push_back({found, size_t{0}});
    }
    if (static_cast<int>(members.size()) >= smallest) out.ball.push_back(members);
  }
  // Water positions: members with at least five fellow members at `a` bricks
  // along the axes.
  const int a = static_cast<int>((0.5f * g + distance) * (1.0f / g));
  // cluster_of maps each cavity position to its kept cluster, or -1, so a probe brick counts only
  // when it lies in the same cluster.
  std::vector<int> cluster_of(static_cast<size_t>(n), -1);
  for (size_t l = 0; l < out.ball.size(); ++l)
    for (int s : out.ball[l]) cluster_of[static_cast<size_t>(s)] = static_cast<int>(l);
  out.water.resize(out.ball.size());
  for (size_t l = 0; l < out.ball.size(); ++l)
    for (size_t s = 0; s < out.ball[l].size(); ++s) {
      ++out.clustered;
      bool water = true;
      if (a > 0) {
        const Brick& b = out.cavity[static_cast<size_t>(out.ball[l][s])];
        int count = 0;
        for (int side = 0; side < 6; ++side) {
          Brick m = b;
          const int sign = side < 3 ? a : -a;
          (side % 3 == 0 ? m.i : side % 3 == 1 ? m.j : m.k) += sign;
          const int t = at(m);
          if (t >= 0 && cluster_of[static_cast<size_t>(t)] == static_cast<int>(l)) ++count;
        }
        water = count >= 5;
      }
      if (water) {
        ++out.waters;
        out.water[l].push_back(static_cast<int>(s));
      }
    }
}

namespace {

// Wraps the edit descriptors in parentheses and writes the label and the values as one record.
void text_line(int unit, std::string_view text, std::string_view format, Items values) {
  const WidenNumberFields wide;  // a volume of 100,000 A^3 or more keeps its digits
  unit_write_record(unit, std::string(text) + fmt_string(std::string("(") + std::string(format) + ")", values));
}

// Frame of the output records: the working copies less the translations the
// trials have applied so far.
struct Shift {
  double x = 0, y = 0, z = 0;
};

// Writes one ATOM record for a brick. The brick's centre is moved back by the accumulated shift
// into the frame of the atom records, and the three one-digit block numbers stand in for a residue
// number.
void write_brick(int unit, int serial, std::string_view resname, std::string_view chain, const int blocks[3],
                 const Brick& b, float g, const Shift& t) {
  float cx, cy, cz;
  brick_centre(b.i, b.j, b.k, g, cx, cy, cz);
  const float x = static_cast<float>(cx - t.x), y = static_cast<float>(cy - t.y), z = static_cast<float>(cz - t.z);
  fmt_write(unit, "(a6,a5,1x,a4,1x,a3,1x,a1,1x,3i1,4x,3f8.3)",
            {It(std::string_view("ATOM  ")), It(hybrid36_text(serial, 5)), It(std::string_view(" CA ")), It(resname),
             It(chain), It(blocks[0]), It(blocks[1]), It(blocks[2]), It(x), It(y), It(z)});
}

// The block digits go where write_brick puts the residue name, and the 1-based cluster number
// fills the four-character residue-number field.
void write_cluster_brick(int unit, int serial, std::string_view name, std::string_view chain, int cluster,
                         const BrickGrid& grid, const Brick& b, float g, const Shift& t) {
  float cx, cy, cz;
  brick_centre(b.i, b.j, b.k, g, cx, cy, cz);
  const float x = static_cast<float>(cx - t.x), y = static_cast<float>(cy - t.y), z = static_cast<float>(cz - t.z);
  const int bi = block_of(b.i, grid.ni), bj = block_of(b.j, grid.nj), bk = block_of(b.k, grid.nk);
  fmt_write(unit, "(a6,a5,1x,a4,1x,3i1,1x,a1,a4,4x,3f8.3)",
            {It(std::string_view("ATOM  ")), It(hybrid36_text(serial, 5)), It(name), It(bi), It(bj), It(bk), It(chain),
             It(hybrid36_text(cluster, 4)), It(x), It(y), It(z)});
}

// Sampled surface bricks; returns the surface-record count (SRF + EXC).
int64_t write_surface(int unit, CavityWork& w, const Shift& t) {
  const BrickGrid& g = w.grid;
  // Sampling step along each axis: s = int(0.5 / g), but at least 1. g = 0.25 gives 2, and g = 0.5
  // gives 1.
  const int s = std::max(1, static_cast<int>((1.0f / w.g) * 0.5f));
  // The grid is walked as 9 x 9 x 9 blocks, so records come out block by block with block digits 1
  // to 9. With ni = 100 and s = 1 the x blocks are 12 bricks wide, and the last is clipped at 100.
  const int bx = std::max(1, (g.ni / 9) * s + 1), by = std::max(1, (g.nj / 9) * s + 1),
            bz = std::max(1, (g.nk / 9) * s + 1);
  int sri = 0, srf = 0, exi = 0, exc = 0;
  for (int u = 1; u <= 9; ++u)
    for (int v = 1; v <= 9; ++v)
      for (int q = 1; q <= 9; ++q)
        for (int i = (u - 1) * bx + 1; i <= std::min(u * bx, g.ni); i += s)
          for (int j = (v - 1) * by + 1; j <= std::min(v * by, g.nj); j += s)
            for (int k = (q - 1) * bz + 1; k <= std::min(q * bz, g.nk); k += s) {
              const Brick b{i, j, k};
              if (!is_surface_brick(w.flags(b))) continue;
              const int8_t val = w.value(b);
              // Only surface-flagged bricks that are occupied (-1) or excluded (-2) are written.
              if (val != -1 && val != -2) continue;
              // A brick is inner when some face neighbour is cavity (6), i.e. was not reached by
              // the flood.
              bool inner = false;
              for (int side = 0; side < 6 && !inner; ++side) {
                const Brick n = step(b, side);
                inner = in_grid(g, n) && w.value(n) == 6;
              }
              const int blocks[3] = {u, v, q};
              // Each of the four kinds has its own serial counter: SRI/B and SRF/S for occupied
              // bricks, EXI/X and EXC/E for excluded ones. In each pair, the first kind is the one
              // touching cavity.
              if (val == -1) {
                if (inner) write_brick(unit, ++sri, "SRI", "B", blocks, b, w.g, t);
                else write_brick(unit, ++srf, "SRF", "S", blocks, b, w.g, t);
              } else {
                if (inner) write_brick(unit, ++exi, "EXI", "X", blocks, b, w.g, t);
                else write_brick(unit, ++exc, "EXC", "E", blocks, b, w.g, t);
              }
            }
  // Only the bricks that do not touch cavity are counted in the result.
  return static_cast<int64_t>(srf) + exc;
}

// Holds one trial's grid sizes, extent and counts. After the loop, the last trial's report also
// supplies the grid lines of the log.
struct TrialReport {
  int ni, nj, nk;
  float extent[3];
  int ntrials;
  BrickCounts counts;
  double border_total;
  int64_t clustered, waters, clusters;
};

// Reports one trial's counts. border is the border-list total less the excluded bricks. Relative
// volumes are percentages of at least one occupied brick. The excluded volume covers cavity and
// excluded bricks together.
void write_block_header(int unit, const CavityOptions& opt, const TrialReport& r) {
  const float g = opt.grid_unit;
  const double g3 = static_cast<double>(g) * g * g;
  const float occ = static_cast<float>(r.counts.occupied), cav = static_cast<float>(r.counts.cavity),
              exc = static_cast<float>(r.counts.excluded);
  const float border = static_cast<float>(r.border_total - static_cast<double>(r.counts.excluded));
  const float cav_v = static_cast<float>(static_cast<double>(r.counts.cavity) * g3);
  const float clu_v = static_cast<float>(static_cast<double>(r.clustered) * g3);
  const float wat_v = static_cast<float>(static_cast<double>(r.waters) * g3);
  const float rel = 100.0f * cav / std::max(occ, 1.0f);
  const float exc_v = static_cast<float>(static_cast<double>(r.counts.cavity + r.counts.excluded) * g3);
  const float rel_exc = 100.0f * (cav + exc) / std::max(occ, 1.0f);
  const float occ_v = static_cast<float>(static_cast<double>(r.counts.occupied) * g3);
  const int clustered = static_cast<int>(r.clustered), waters = static_cast<int>(r.waters),
            clusters = static_cast<int>(r.clusters);
  // Each block opens with a MODEL record carrying the trial count.
  fmt_write(unit, "(a,i10)", {It(std::string_view("MODEL    ")), It(r.ntrials)});
  const std::string_view pre = "REMARK: volume_c__> ";
  auto line = [&](std::string_view text, std::string_view format, Items values) {
    text_line(unit, std::string(pre) + std::string(text), format, values);
  };
  line("RADII_FACTOR                                : ", "f10.3", {It(opt.radii_factor)});
  line("PROBE_RADIUS                                : ", "f10.3", {It(opt.probe_radius)});
  line("CUT-OFF (short/long range)                  : ", "2f10.3", {It(opt.short_cutoff), It(opt.long_cutoff)});
  line("GRID_UNIT (ie, brick size) [A]              : ", "f10.3", {It(g)});
  line("NUMBER_OF_STEPS                             : ", "i10", {It(opt.nsteps)});
  line("Number of grid units                        : ", "3i10", {It(r.ni), It(r.nj), It(r.nk)});
  line("Entire grid size                            : ", "3f10.2", {It(r.extent[0]), It(r.extent[1]), It(r.extent[2])});
  line("Number of trials                            : ", "i10", {It(r.ntrials)});
  line("Average num. of protein bricks              : ", "f10.2", {It(occ)});
  line("Average num. of cavity bricks      (Chain I): ", "f10.2", {It(cav)});
  line("Average of border-surface bricks   (Chain S): ", "f10.2", {It(border)});
  line("Average of excluded-surface bricks (Chain E): ", "f10.2", {It(exc)});
  line("Av.num. of cavity bricks clustered (Chain J): ", "i10", {It(clustered)});
  line("Av.num. of intra-water positions   (Chain W): ", "i10", {It(waters)});
  line("Average num. of clusters of cavities        : ", "i10", {It(clusters)});
  line("Cavity volume                               : ", "f10.4", {It(cav_v)});
  line("Volume of clustered internal cavities       : ", "f10.4", {It(clu_v)});
  line("Volume of intra-water internal cavities     : ", "f10.4", {It(wat_v)});
  line("Relative cavity volume                      : ", "f10.4,a", {It(rel), It(std::string_view(" %"))});
  line("Excluded volume                             : ", "f10.4", {It(exc_v)});
  line("Relative excluded volume                    : ", "f10.4,a", {It(rel_exc), It(std::string_view(" %"))});
  line("Protein volume                              : ", "f10.4", {It(occ_v)});
}

}  // namespace

// Optional ATOM records show, for each trial, the atoms, the surface bricks, the cavity bricks,
// the clusters and the water positions. The log gets the means and standard errors over all
// trials. The result is 1 when the call refused, stopped or could not close its file, and 0
// otherwise.
int volume_cavity(const CavityOptions& opt, const float* x, const float* y, const float* z, int natm,
                  const int* atom_type, const float* type_radius, int ntypes, const CavityRecords& records) {
  const int log_unit = opt.log_unit, out_unit = opt.out_unit;
  const std::string_view out_file = opt.out_file, options = opt.options;
  // Settings are checked before anything is copied or opened, so a refusal writes only message
  // 940.
  if (opt.nsteps < 1) {
    wrtmsg(940, "volume_cavity", Msg().S(1, "NUMBER_OF_STEPS").S(2, std::to_string(opt.nsteps)));
    return 1;
  }
  if (!(opt.grid_unit > 0.0f)) {
    wrtmsg(940, "volume_cavity",
           Msg().S(1, "GRID_UNIT").S(2, std::string(trim(fmt_string("(g12.4)", {It(opt.grid_unit)})))));
    return 1;
  }
  // Working copies of the placed atoms; `original` keeps each one's model index.
  std::vector<float> wx, wy, wz, wr;
  std::vector<int> original;
  int unplaced = 0;
  for (int a = 0; a < natm; ++a) {
    if (is_undefined_real(x[a])) {
      ++unplaced;
      continue;
    }
    const int t = atom_type[a];
    wx.push_back(x[a]);
    wy.push_back(y[a]);
    wz.push_back(z[a]);
    wr.push_back(t >= 1 && t <= ntypes ? opt.radii_factor * type_radius[t - 1] : 0.0f);
    // original[p] keeps the 1-based model index of working atom p; the atom's output record uses
    // it to look up names and residues.
    original.push_back(a + 1);
  }
  if (unplaced > 0) wrtmsg(941, "volume_cavity", Msg().I(1, unplaced));
  const int n = static_cast<int>(wx.size());
  if (n == 0) {
    wrtmsg(450, "volume_cavity");
    return 1;
  }
  const float g = opt.grid_unit;
  // The margin is the largest radius plus one probe diameter on every side. Atoms then sit at
  // least margin + 1.05 g from the origin on each axis, so brick (1, 1, 1) stays empty for the
  // flood.
  const float margin = *std::max_element(wr.begin(), wr.end()) + 2.0f * opt.probe_radius;
  if (opt.orient) orient_model(log_unit, wx.data(), wy.data(), wz.data(), n);
  // The frame of every block: the coordinates as they are before the first trial.
  const std::vector<float> fx = wx, fy = wy, fz = wz;

  const bool sections = has_keyword(options, "CROSS-SECTIONS");
  const bool inner_cavity = has_keyword(options, "INNER-CAVITY");
  const bool surf = has_keyword(options, "SURF");
  // Any of the three options writes the output file, and all of them share out_unit.
  const bool file = sections || inner_cavity || surf;
  if (file && open_output(out_unit, strip_z_suffix(out_file)) != 0) return 1;

  CavityWork w;
  w.g = g;
  w.probe = opt.probe_radius;
  w.shell = opt.shell;
  w.natm = n;
  w.x = wx.data();
  w.y = wy.data();
  w.z = wz.data();
  // The minimum cluster size is counted in bricks. With g = 0.5 and a minimum volume of 10 A^3 it
  // is int(8 * 10) = 80.
  const int min_size = static_cast<int>((1.0f / (g * g * g)) * opt.min_cluster_volume);
  const int nsteps = opt.nsteps;
  const int ntrials = nsteps * nsteps * nsteps;
  double sum_cav = 0, sum_cav2 = 0, sum_occ = 0, sum_occ2 = 0, sum_exc = 0, sum_exc2 = 0, sum_clu = 0, sum_clu2 = 0,
         sum_surf = 0;
  Shift shift;
  std::vector<int8_t> storage;
  TrialReport last{};
  // array names the allocation in progress, so a std::bad_alloc from any step of a trial is
  // reported under that step's name.
  const char* array = "brick";
  try {
    // The neighbour lists are built once, before the first shift. The shifts move all atoms alike,
    // so the distances and the lists hold for every trial.
    cavity_neighbour_lists(w, opt.short_cutoff, opt.long_cutoff);
    for (int a = 1; a <= nsteps; ++a)
      for (int b = 1; b <= nsteps; ++b)
        for (int c = 1; c <= nsteps; ++c) {
          const float frac = 1.0f / static_cast<float>(nsteps);
          const float ox = g * (1.05f + static_cast<float>(a - 1) * frac);
          const float oy = g * (1.05f + static_cast<float>(b - 1) * frac);
          const float oz = g * (1.05f + static_cast<float>(c - 1) * frac);
          // As in volume, the cumulative shift puts every coordinate at least margin + ox from the
          // origin on its axis. shift keeps the running total so that records can undo it.
          const float tx = margin + ox - *std::min_element(wx.begin(), wx.end());
          const float ty = margin + oy - *std::min_element(wy.begin(), wy.end());
          const float tz = margin + oz - *std::min_element(wz.begin(), wz.end());
          for (int p = 0; p < n; ++p) {
            wx[static_cast<size_t>(p)] += tx;
            wy[static_cast<size_t>(p)] += ty;
            wz[static_cast<size_t>(p)] += tz;
          }
          shift.x += tx;
          shift.y += ty;
          shift.z += tz;
          BrickGrid& grid = w.grid;
          // A brick, its side flags and, for the clusters, its place in the
          // list of cavity bricks: six bytes a brick.
          if (!size_brick_grid(grid, 1.0f + (*std::max_element(wx.begin(), wx.end()) + margin + ox) / g,
                               1.0f + (*std::max_element(wy.begin(), wy.end()) + margin + oy) / g,
                               1.0f + (*std::max_element(wz.begin(), wz.end()) + margin + oz) / g, 6, g,
                               "volume_cavity")) {
            if (file) discard_output(out_unit);
            return 1;
          }
          const int64_t total = static_cast<int64_t>(grid.ni) * grid.nj * grid.nk;
          array = "brick";
          // The vector keeps its capacity when a later trial needs fewer bricks.
          storage.resize(static_cast<size_t>(total));
          grid.v = storage.data();
          array = "brick_side";
          // The order matters. The grid must be sized and its storage set before
          // reset_cavity_trial fills it, and every atom's bricks and bridges must be marked before
          // the flood.
          reset_cavity_trial(w);
          array = "border_indx";
          mark_cavity_bricks(w, wr.data());
          double border_total = 0;
          // border_total is the size of all border lists after the last atom has been tidied.
          for (const auto& list : w.border) border_total += static_cast<double>(list.size());
          array = "stackx";
          // A failed flood is turned into std::bad_alloc, so it takes the same exit and is
          // reported under "stackx".
          if (!flood_from_corner(grid)) throw std::bad_alloc();
          if (sections) write_cross_sections(out_unit, grid, a, b, c);
          const BrickCounts counts = count_bricks(grid);
          // Unlike the plain volume check, this sum includes the excluded bricks.
          if (counts.cavity + counts.occupied + counts.outside + counts.excluded != total) {
            unit_write_record(log_unit,
                              "volume___E> Internal error. Sum of cavity, occupied and empty bricks is not");
            const double v[5] = {static_cast<double>(counts.cavity), static_cast<double>(counts.occupied),
                                 static_cast<double>(counts.outside), static_cast<double>(counts.excluded),
                                 static_cast<double>(total)};
            fmt_write(log_unit, "(a,5f10.2)",
                      {It(std::string_view("            equal to the number of all bricks: ")), It(v[0]), It(v[1]),
                       It(v[2]), It(v[3]), It(v[4])});
          }
          CavityClusters clusters;
          array = "cavity";
          if (inner_cavity) cluster_cavity_bricks(grid, g, opt.cluster_distance, min_size, clusters);
          int64_t surface_records = 0;
          // last is overwritten every trial, so after the loop it describes the final trial.
          last = TrialReport{grid.ni,
                             grid.nj,
                             grid.nk,
                             {static_cast<float>(grid.ni) * g, static_cast<float>(grid.nj) * g,
                              static_cast<float>(grid.nk) * g},
                             ntrials,
                             counts,
                             border_total,
                             clusters.clustered,
                             clusters.waters,
                             static_cast<int64_t>(clusters.ball.size())};
          // Each trial writes one block: the header, then every placed atom at its frame
          // coordinates (chain P), then the sampled surface bricks, the cavity bricks (chain I),
          // the cluster members (J) and the water positions (W).
          if (surf || inner_cavity) {
            write_block_header(out_unit, opt, last);
            for (int p = 0; p < n; ++p) {
              const int atom = original[static_cast<size_t>(p)];
              // Without residue or name tables, or with a residue index outside 1 to nres, those
              // fields are left blank.
              const int res = records.residue_of_atom ? records.residue_of_atom[atom - 1] : 0;
              const bool has_res = res >= 1 && res <= records.nres;
              const std::string name = records.atom_name ? records.atom_name[atom - 1] : std::string();
              const std::string resname = has_res ? records.residue_name[res - 1] : std::string();
              const std::string resnum = has_res ? records.residue_number[res - 1] : std::string();
              fmt_write(out_unit, "(a6,a5,1x,a4,1x,a3,1x,a1,a5,3x,3f8.3)",
                        {It(std::string_view("ATOM  ")), It(hybrid36_text(atom, 5)), It(name, 4), It(resname, 3),
                         It(std::string_view("P")), It(resnum, 5), It(fx[static_cast<size_t>(p)]),
                         It(fy[static_cast<size_t>(p)]), It(fz[static_cast<size_t>(p)])});
            }
            if (surf) surface_records = write_surface(out_unit, w, shift);
            if (inner_cavity) {
              for (size_t s = 0; s < clusters.cavity.size(); ++s) {
                const Brick& br = clusters.cavity[s];
                const int blocks[3] = {block_of(br.i, grid.ni), block_of(br.j, grid.nj), block_of(br.k, grid.nk)};
                write_brick(out_unit, static_cast<int>(s) + 1, "CAV", "I", blocks, br, g, shift);
              }
              int member_serial = 0, water_serial = 0;
              for (size_t l = 0; l < clusters.ball.size(); ++l) {
                const auto& ball = clusters.ball[l];
                for (int s : ball)
                  write_cluster_brick(out_unit, ++member_serial, " CAV", "J", static_cast<int>(l) + 1, grid,
                                      clusters.cavity[static_cast<size_t>(s)], g, shift);
                // Water entries are positions within the cluster, so they go through ball to reach
                // the cavity list.
                for (int s : clusters.water[l])
                  write_cluster_brick(out_unit, ++water_serial, " CAW", "W", static_cast<int>(l) + 1, grid,
                                      clusters.cavity[static_cast<size_t>(ball[static_cast<size_t>(s)])], g,
                                      shift);
              }
            }
          }
          const double cv = static_cast<double>(counts.cavity), oc = static_cast<double>(counts.occupied),
                       ex = static_cast<double>(counts.excluded), cl = static_cast<double>(clusters.clustered);
          sum_cav += cv;
          sum_cav2 += cv * cv;
          sum_occ += oc;
          sum_occ2 += oc * oc;
          sum_exc += ex;
          sum_exc2 += ex * ex;
          sum_clu += cl;
          sum_clu2 += cl * cl;
          // sum_surf only grows in trials that write SURF records.
          sum_surf += static_cast<double>(surface_records);
        }
  } catch (const std::bad_alloc&) {
    // Any allocation failure in any trial ends the whole analysis. The output file is discarded
    // and no summary is logged.
    wrtmsg(215, "volume", Msg().sev(1).I(1, 2).S(1, array));
    if (file) discard_output(out_unit);
    return 1;
  }
  // The file is closed once, after all trials. A failed close still lets the log summary be
  // written, but it makes the result 1.
  const bool file_failed = file && close_output(out_unit) != 0;

  const double trials = static_cast<double>(ntrials);
  const double mean_cav = sum_cav / trials, mean_occ = sum_occ / trials;
  // Cavity and occupied statistics are computed in double, clustered and excluded ones in float.
  // Each error is sqrt((mean of squares - square of mean) / trials), clamped at 0.
  const double se_cav = std::sqrt(std::max(0.0, (sum_cav2 / trials - mean_cav * mean_cav) / trials));
  const double se_occ = std::sqrt(std::max(0.0, (sum_occ2 / trials - mean_occ * mean_occ) / trials));
  const float nt = static_cast<float>(ntrials);
  const float mean_clu = static_cast<float>(sum_clu) / nt, mean_exc = static_cast<float>(sum_exc) / nt;
  const float se_clu = std::sqrt(std::max(0.0f, (static_cast<float>(sum_clu2) / nt - mean_clu * mean_clu) / nt));
  const float se_exc = std::sqrt(std::max(0.0f, (static_cast<float>(sum_exc2) / nt - mean_exc * mean_exc) / nt));
  const float mean_surf = static_cast<float>(sum_surf) / nt;
  const double g3 = static_cast<double>(g) * g * g;
  const float g3f = g * g * g;
  const float mc = static_cast<float>(mean_cav), mo = static_cast<float>(mean_occ);
  const float cav_v = static_cast<float>(mean_cav * g3), cav_e = static_cast<float>(se_cav * g3);
  const float clu_v = mean_clu * g3f, clu_e = se_clu * g3f;
  // Relative volumes are percentages of at least one occupied brick.
  const float rel = static_cast<float>(100.0 * mean_cav / std::max(mean_occ, 1.0));
  // The excluded volume adds the mean cavity and excluded counts, and its error is the sum of
  // their two errors.
  const float exc_v = static_cast<float>((mean_cav + mean_exc) * g3);
  const float exc_e = static_cast<float>((se_cav + se_exc) * g3);
  const float rel_exc = static_cast<float>(100.0 * (mean_cav + mean_exc) / std::max(mean_occ, 1.0));
  const float occ_v = static_cast<float>(mean_occ * g3), occ_e = static_cast<float>(se_occ * g3);
  const std::string_view pct = " %";
  unit_write_record(log_unit, "");
  text_line(log_unit, "volume_c__> RADII_FACTOR                           : ", "f10.3", {It(opt.radii_factor)});
  text_line(log_unit, "volume_c__> PROBE_RADIUS                           : ", "f10.3", {It(opt.probe_radius)});
  text_line(log_unit, "volume_c__> CUT-OFF (short/long range)             : ", "2f10.3",
            {It(opt.short_cutoff), It(opt.long_cutoff)});
  text_line(log_unit, "volume_c__> GRID_UNIT (ie, brick size) [A]         : ", "f10.3", {It(g)});
  text_line(log_unit, "volume_c__> NUMBER_OF_STEPS                        : ", "i10", {It(nsteps)});
  // The grid sizes and extent come from the last trial.
  text_line(log_unit, "volume_c__> Number of grid units                   : ", "3i10",
            {It(last.ni), It(last.nj), It(last.nk)});
  text_line(log_unit, "volume_c__> Entire grid size                       : ", "3f10.2",
            {It(last.extent[0]), It(last.extent[1]), It(last.extent[2])});
  text_line(log_unit, "volume_c__> Number of trials                       : ", "i10", {It(ntrials)});
  text_line(log_unit, "volume_c__> Average num. of protein bricks         : ", "f10.2", {It(mo)});
  text_line(log_unit, "volume_c__> Average num. of cavity bricks          : ", "f10.2", {It(mc)});
  text_line(log_unit, "volume_c__> Average num. of int.cavity bricks      : ", "f10.2", {It(mean_clu)});
  text_line(log_unit, "volume_c__> Average of border-surface bricks       : ", "f10.2", {It(mean_surf)});
  text_line(log_unit, "volume_c__> Average of excluded-surface bricks     : ", "f10.2", {It(mean_exc)});
  text_line(log_unit, "volume_c__> Cavity volume, std.err. [A^3]          : ", "2f10.4", {It(cav_v), It(cav_e)});
  text_line(log_unit, "volume_c__> Clustered Cavity volume, std.err. [A^3]: ", "2f10.4", {It(clu_v), It(clu_e)});
  text_line(log_unit, "volume_c__> Relative cavity volume                 : ", "f10.4,a", {It(rel), It(pct)});
  text_line(log_unit, "volume_c__> Excluded volume, std.err. [A^3]        : ", "2f10.4", {It(exc_v), It(exc_e)});
  text_line(log_unit, "volume_c__> Relative excluded volume               : ", "f10.4,a", {It(rel_exc), It(pct)});
  text_line(log_unit, "volume_c__> Protein volume, std.err. [A^3]         : ", "2f10.4", {It(occ_v), It(occ_e)});
  return file_failed ? 1 : 0;
}

}  // namespace trv
