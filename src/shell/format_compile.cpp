// Compiling format texts into descriptor lists, and the cache of compiled formats.
#include <algorithm>
#include <functional>
#include <unordered_map>

#include "shell/format_impl.h"

namespace trv::fmt_detail {

namespace {

// Only ASCII a to z are shifted, so descriptor letters match in either case.
unsigned char upper(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') ? static_cast<unsigned char>(u - 32) : u;
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Every read skips blanks first, so blanks between tokens, even between the digits of a number,
// are ignored; literals read the text directly and keep their blanks.
struct Parser {
  std::string_view s;
  size_t i = 0;

  void skip() {
    while (i < s.size() && s[i] == ' ') ++i;
  }
  bool at_end() {
    skip();
    return i >= s.size();
  }
  char peek() {
    skip();
    return i < s.size() ? s[i] : '\0';
  }
  // An unsigned number (blanks inside are ignored).  -1 when none; -2 when too large.
  int number(int limit) {
    skip();
    if (i >= s.size() || !is_digit(s[i])) return -1;
    long long v = 0;
    bool big = false;
    while (true) {
      skip();
      if (i >= s.size() || !is_digit(s[i])) break;
      v = v * 10 + (s[i] - '0');
      // The value is pinned at the limit and flagged, but the remaining digits are still consumed:
      // with limit 1000000, "1234567" gives -2.
      if (v > limit) big = true, v = limit;
      ++i;
    }
    return big ? -2 : static_cast<int>(v);
  }
};

// Parses `text`; fills `f` and sets f.ok.
void build(std::string_view text, Format& f) {
  Parser p{text};
  f.nodes.clear();
  f.lits.clear();
  f.ok = false;
  // Every early return below leaves ok false.
  if (p.peek() != '(') return;
  ++p.i;
  // An item may follow anything but another item, a comma only an item or a slash, and ")"
  // anything but a comma; "/" is accepted in every state.
  enum { ExpectItem, AfterComma, AfterItem, AfterSlash } state = ExpectItem;
  // Open lists: the index of their Open node, the work of one pass over their
  // contents so far and whether they hold a field.
  int stack[MAX_DEPTH];
  long long work[MAX_DEPTH + 1] = {};
  bool fields[MAX_DEPTH + 1] = {};
  int depth = 0;
  // The last top-level Open; it stays -1 when there is none, which makes node 0 the revert point.
  int revert = -1;
  auto can_start_item = [&] { return state != AfterItem; };

  while (true) {
    if (p.at_end()) return;  // no final ")"
    char c = p.peek();
    if (c == ')') {
      if (state == AfterComma) return;
      ++p.i;
      if (depth == 0) {
        f.nodes.push_back(Node{Op::End});
        break;  // anything after the final ")" has no effect
      }
      int open = stack[--depth];
      // A list without fields runs all its repeats even when the items are
      // done: refuse one that would run for ever in practice.
      long long w = (work[depth + 1] + 1) * f.nodes[open].rep;
      // The +1 counts the Close step: "1000000(10X)" gives (1 + 1) * 1000000 and is accepted,
      // while a repeat of 10000000 gives 20000000 and fails.
      if (!fields[depth + 1] && w > MAX_IDLE_WORK) return;
      // Clamping keeps the totals of enclosing lists bounded, even for lists with fields, which
      // are never refused.
      work[depth] += std::min(w, MAX_IDLE_WORK);
      fields[depth] = fields[depth] || fields[depth + 1];
      Node n{Op::Close};
      n.link = open;
      // The Open learns the index its Close is about to take, so the two nodes point at each
      // other.
      f.nodes[open].link = static_cast<int>(f.nodes.size());
      f.nodes.push_back(n);
      state = AfterItem;
      continue;
    }
    if (c == ',') {
      if (state != AfterItem && state != AfterSlash) return;
      ++p.i;
      state = AfterComma;
      continue;
    }
    if (c == '/') {
      ++p.i;
      f.nodes.push_back(Node{Op::Slash});
      work[depth] += 1;
      state = AfterSlash;
      continue;
    }
    if (!can_start_item()) return;
    // A doubled quote stands for one quote ('it''s' gives it's); an unclosed literal fails.
    if (c == '\'' || c == '"') {
      char q = c;
      ++p.i;
      Node n{Op::Lit};
      n.lit_off = static_cast<uint32_t>(f.lits.size());
      bool closed = false;
      while (p.i < text.size()) {
        if (text[p.i] == q) {
          if (p.i + 1 < text.size() && text[p.i + 1] == q) {
            f.lits.push_back(q);
            p.i += 2;
            continue;
          }
          ++p.i;
          closed = true;
          break;
        }
        f.lits.push_back(text[p.i++]);
      }
      if (!closed) return;
      n.lit_len = static_cast<uint32_t>(f.lits.size()) - n.lit_off;
      f.nodes.push_back(n);
      work[depth] += 1 + n.lit_len;
      state = AfterItem;
      continue;
    }
    // -1 means no count, taken as a repeat of 1; a count of 0 or one above MAX_REPEAT fails.
    int rep = p.number(MAX_REPEAT);
    if (rep == -2 || rep == 0) return;
    bool has_rep = rep > 0;
    if (!has_rep) rep = 1;
    c = p.peek();
    if (c == '(') {
      ++p.i;
      if (depth == MAX_DEPTH) return;
      Node n{Op::Open};
      n.rep = rep;
      // Each top-level Open overwrites this, so reversion restarts at the last group of the outer
      // list.
      if (depth == 0) revert = static_cast<int>(f.nodes.size());
      stack[depth++] = static_cast<int>(f.nodes.size());
      work[depth] = 0;
      fields[depth] = false;
      f.nodes.push_back(n);
      state = ExpectItem;
      continue;
    }
    if (c == '\0') return;
    ++p.i;
    Node n{Op::End};
    n.rep = rep;
    switch (upper(c)) {
      case 'A':
        n.op = Op::A;
        // The width of A is optional and stays -1 when absent; 0 or an oversized width fails.
        n.w = p.number(MAX_WIDTH);
        if (n.w == -2 || n.w == 0) return;
        break;
      case 'I':
      case 'L':
        n.op = upper(c) == 'I' ? Op::I : Op::L;
        n.w = p.number(MAX_WIDTH);
        if (n.w < 1) return;
        if (n.op == Op::I && p.peek() == '.') {
          ++p.i;
          n.d = p.number(MAX_WIDTH);
          if (n.d < 0) return;
        }
        break;
      case 'F':
      case 'E':
      case 'G':
        n.op = upper(c) == 'F' ? Op::F : upper(c) == 'E' ? Op::E : Op::G;
        n.w = p.number(MAX_WIDTH);
        // F, E and G need a positive width and a point followed by a decimal count.
        if (n.w < 1 || p.peek() != '.') return;
        ++p.i;
        n.d = p.number(MAX_DECIMALS);
        if (n.d < 0) return;
        break;
      case 'X':
        // nX: the count is the number before the letter.
        n.op = Op::X;
        n.w = rep;
        n.rep = 1;
        break;
      case 'T':
        // T takes no count before its letter; its column is the 1-based number after it.
        if (has_rep) return;
        n.op = Op::T;
        n.w = p.number(MAX_WIDTH);
        if (n.w < 1) return;
        break;
      case 'B':
        if (has_rep || upper(p.peek()) != 'N') return;
        ++p.i;
        n.op = Op::BN;
        break;
      default:
        return;
    }
    f.nodes.push_back(n);
    work[depth] += 1;
    // The field ops A to L come first in Op, so this marks lists that consume items.
    if (n.op <= Op::L) fields[depth] = true;
    state = AfterItem;
  }
  // revert_has_field tells the runners whether reversion from this node can ever consume an item.
  f.revert = revert < 0 ? 0 : revert;
  for (size_t k = static_cast<size_t>(f.revert); k < f.nodes.size(); ++k) {
    Op op = f.nodes[k].op;
    if (op == Op::A || op == Op::I || op == Op::F || op == Op::E || op == Op::G || op == Op::L)
      f.revert_has_field = true;
  }
  f.ok = true;
}

struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct Cache {
  // The transparent hash and equal_to<> let find take a string_view without building a
  // std::string.
  std::unordered_map<std::string, Format, TextHash, std::equal_to<>> map;
  std::string last_text;
  const Format* last = nullptr;
};

}  // namespace

// The cache is per thread and its entries are never removed, so the returned reference lasts for
// the thread's life; unordered_map keeps element references across rehashing, which also keeps
// `last` valid. A malformed text is cached too, with ok false.
const Format& compile_format(std::string_view text) {
  thread_local Cache cache;
  // Repeated use of the same text skips hashing by comparing it with the last text.
  if (cache.last && text == cache.last_text) return *cache.last;
  auto it = cache.map.find(text);
  if (it == cache.map.end()) {
    it = cache.map.emplace(std::string(text), Format{}).first;
    build(text, it->second);
  }
  cache.last_text.assign(text);
  cache.last = &it->second;
  return it->second;
}

}  // namespace trv::fmt_detail
