// The record formatter: formatted, free-form and unformatted statements on
// units and on text in memory.
#include "shell/formatter.h"

#include <array>

#include <cmath>

#include <algorithm>
#include <bit>
#include <cstring>

#include "shell/format_impl.h"
#include "shell/strings.h"
#include "shell/units.h"

namespace trv {

using namespace fmt_detail;

namespace {

// ---------------------------------------------------------------- items

// Walks the elements of a statement's items in order.
struct Cursor {
  // Each item holds `count` elements at `ptr`; more() must run before kind() or get(), since it
  // steps over finished and empty items.
  const FmtItem* it;
  const FmtItem* end;
  size_t idx = 0;
  bool more() {
    while (it != end && idx >= it->count) {
      ++it;
      idx = 0;
    }
    return it != end;
  }
  void next() { ++idx; }
  ItemKind kind() const { return it->kind; }
  template <class T>
  T& get() const {
    // The caller picks T to match kind(); nothing here checks it.
    return static_cast<T*>(it->ptr)[idx];
  }
  // Declared length of the current text element.
  size_t text_len() const {
    if (it->kind == ItemKind::TextView) return get<std::string_view>().size();
    // A non-negative text_len is the declared length; a negative one means the string's own size.
    return it->text_len >= 0 ? static_cast<size_t>(it->text_len) : get<std::string>().size();
  }
  // The current text element's characters (without the padding to its length).
  std::string_view text() const {
    if (it->kind == ItemKind::TextView) return get<std::string_view>();
    return get<std::string>();
  }
};

bool is_text(ItemKind k) { return k == ItemKind::Text || k == ItemKind::TextView; }
bool is_real(ItemKind k) { return k == ItemKind::Real32 || k == ItemKind::Real64; }

// Appends the text element at its declared length: cut or padded with blanks.
void append_text(std::string& out, const Cursor& c, size_t from, size_t n) {
  std::string_view t = c.text();
  // A start past the text gives only blanks: "abc" from 1 for 5 gives "bc" and three blanks.
  size_t have = from < t.size() ? std::min(n, t.size() - from) : 0;
  if (have) out.append(t.data() + from, have);
  out.append(n - have, ' ');
}

// ---------------------------------------------------------------- output

enum class Sink { Unit, String, Internal };

// pos may lie past the record's end after X or T, or inside the record after a backward T; put and
// field fill any gap with blanks and overwrite characters already there.
struct Writer {
  Sink sink;
  int unit = 0;
  std::string* target = nullptr;  // String: the joined records; Internal: the record
  std::string& rec;
  std::string& tmp;
  size_t pos = 0;  // current column, 0-based
  int nrec = 0;
  int status = 0;

  void put(const char* s, size_t n) {
    if (pos > rec.size()) rec.append(pos - rec.size(), ' ');
    if (pos == rec.size()) {
      rec.append(s, n);
    } else {
      // For example, with rec "abcdef", pos 4 and "XYZ", "XY" overwrites "ef" and "Z" is appended.
      size_t over = std::min(n, rec.size() - pos);
      std::memcpy(rec.data() + pos, s, over);
      rec.append(s + over, n - over);
    }
    pos += n;
  }
  // Runs `edit(std::string&)`, which appends a field, at the current column.
  template <class F>
  void field(F&& edit) {
    // At the record's end the edit appends straight into rec; elsewhere it writes into tmp so that
    // put can overlay it.
    if (pos > rec.size()) rec.append(pos - rec.size(), ' ');
    if (pos == rec.size()) {
      edit(rec);
      pos = rec.size();
    } else {
      tmp.clear();
      edit(tmp);
      put(tmp.data(), tmp.size());
    }
  }
  void end_record() {
    switch (sink) {
      case Sink::Unit:
        // A failed unit write marks the statement failed, but the record is still counted and
        // cleared.
        if (unit_write_record(unit, rec)) status = 1;
        break;
      case Sink::String:
        // Records after the first are joined with a newline.
        if (nrec) target->push_back('\n');
        target->append(rec);
        break;
      case Sink::Internal:
        // Internal text holds one record: it is copied into target's existing length, cut with
        // status 1 when longer and padded with blanks when shorter; any second record only fails.
        if (nrec) {
          status = 1;
        } else {
          size_t n = target->size();
          if (rec.size() > n) status = 1;
          size_t k = std::min(n, rec.size());
          std::memcpy(target->data(), rec.data(), k);
          std::memset(target->data() + k, ' ', n - k);
        }
        break;
    }
    ++nrec;
    rec.clear();
    pos = 0;
  }
  // Ends the record and starts another; false when the sink takes no more.
  bool new_record() {
    end_record();
    if (sink == Sink::Internal) {
      status = 1;
      return false;
    }
    return true;
  }
};

void write_field(const Node& n, Cursor& c, Writer& w) {
  ItemKind k = c.kind();
  switch (n.op) {
    case Op::A:
      if (is_text(k)) {
        size_t len = c.text_len();
        // With no width the declared length is used; a narrower field gets the leftmost w
        // characters; a wider one is right-justified, so A8 on a length-3 text gives five blanks
        // and then the text.
        if (n.w < 0) {
          w.field([&](std::string& o) { append_text(o, c, 0, len); });
        } else if (static_cast<size_t>(n.w) < len) {
          w.field([&](std::string& o) { append_text(o, c, 0, static_cast<size_t>(n.w)); });
        } else {
          w.field([&](std::string& o) {
            o.append(static_cast<size_t>(n.w) - len, ' ');
            append_text(o, c, 0, len);
          });
        }
        return;
      }
      break;
    case Op::I:
      if (k == ItemKind::Int32) {
        w.field([&](std::string& o) { edit_int(o, c.get<int32_t>(), n.w, n.d); });
        return;
      }
      break;
    case Op::F:
    case Op::E:
    case Op::G:
      if (is_real(k)) {
        // A Real32 is widened to double, exactly, before editing.
        double x = k == ItemKind::Real32 ? static_cast<double>(c.get<float>()) : c.get<double>();
        if (n.op == Op::F) w.field([&](std::string& o) { edit_f(o, x, n.w, n.d); });
        else if (n.op == Op::E) w.field([&](std::string& o) { edit_e(o, x, n.w, n.d); });
        else w.field([&](std::string& o) { edit_g(o, x, n.w, n.d); });
        return;
      }
      break;
    case Op::L:
      if (k == ItemKind::Logical) {
        w.field([&](std::string& o) {
          // Lw gives w - 1 blanks and then T or F; the parser guarantees w >= 1.
          o.append(static_cast<size_t>(n.w) - 1, ' ');
          o.push_back(c.get<bool>() ? 'T' : 'F');
        });
        return;
      }
      break;
    default:
      break;
  }
  // An item of another kind than the field: asterisks, and a failed statement.
  w.status = 1;
  // An A without a width writes nothing here, though the status is still set.
  if (n.w > 0) w.field([&](std::string& o) { o.append(static_cast<size_t>(n.w), '*'); });
}

// A group being run: the index of its Open node and how many passes remain.
struct Frame {
  int open;
  int left;
};

bool is_field(Op op) { return op <= Op::L; }

// Runs the compiled nodes with pc as the program counter and st as the group stack; field nodes
// take one item per repeat, and the statement stops when items run out at a field or at End.
int run_write(std::string_view format, Items items, Writer& w) {
  const Format& f = compile_format(format);
  if (!f.ok) return 1;
  Cursor cur{items.begin(), items.end()};
  Frame st[MAX_DEPTH];
  int sp = 0;
  int pc = 0;
  const Node* nodes = f.nodes.data();
  const char* lits = f.lits.data();
  while (true) {
    const Node& n = nodes[pc];
    if (is_field(n.op)) {
      for (int r = 0; r < n.rep; ++r) {
        // Running out of items stops at once, even mid-record: with "('x',I3,'y')" and no items
        // only x is written.
        if (!cur.more()) goto done;
        write_field(n, cur, w);
        cur.next();
      }
      ++pc;
      continue;
    }
    switch (n.op) {
      case Op::Open:
        st[sp++] = Frame{pc, n.rep};
        ++pc;
        break;
      case Op::Close:
        // A group with rep 3 runs its body three times before pc moves past the Close.
        if (--st[sp - 1].left > 0) {
          pc = st[sp - 1].open + 1;
        } else {
          --sp;
          ++pc;
        }
        break;
      case Op::End:
        // Items are left: reversion needs a field in the revert part, or it would loop for ever
        // without consuming any, so that case fails instead.
        if (!cur.more()) goto done;
        if (!f.revert_has_field) {
          w.status = 1;
          goto done;
        }
        if (!w.new_record()) return w.status;
        pc = f.revert;
        // revert is a top-level Open, so no group encloses it and the stack empties; the group
        // then runs again with its full repeat count.
        sp = 0;
        break;
      case Op::Slash:
        if (!w.new_record()) return w.status;
        ++pc;
        break;
      case Op::X:
        w.pos += static_cast<size_t>(n.w);
        ++pc;
        break;
      case Op::T:
        // T's column is 1-based, so the next field starts at index w - 1.
        w.pos = static_cast<size_t>(n.w) - 1;
        ++pc;
        break;
      case Op::Lit:
        w.put(lits + n.lit_off, n.lit_len);
        ++pc;
        break;
      default:  // BN
        ++pc;
        break;
    }
  }
done:
  // The last record is always written, even when it is empty.
  w.end_record();
  return w.status;
}

// Per-thread scratch strings reused by every statement to keep their capacity; Writer and Reader
// hold references into them.
struct Buffers {
  std::string rec, tmp, in, bytes, quoted;
};
Buffers& buffers() {
  thread_local Buffers b;
  return b;
}

// ---------------------------------------------------------------- input

struct Reader {
  // Internal readers take their single record from text; unit readers read each record into buf.
  bool internal;
  int unit = 0;
  std::string_view text;
  std::string& buf;
  std::string_view rec;
  size_t pos = 0;
  int nrec = 0;

  // 0, -1 at the end of the data, 1 when the record cannot be read.
  int next_record() {
    pos = 0;
    if (internal) {
      // Only the first call yields the text; every later call reports the end of the data.
      if (nrec++) {
        rec = {};
        return -1;
      }
      rec = text;
      return 0;
    }
    int st = unit_read_record(unit, buf);
    rec = buf;
    if (st) {
      rec = {};
      // A negative unit status is the end of the data (-1); any positive status is a read failure
      // (1).
      return st < 0 ? -1 : 1;
    }
    ++nrec;
    return 0;
  }
  // Up to w characters of the record from the current column (fewer at its end).
  std::string_view take(size_t w) {
    std::string_view f = pos < rec.size() ? rec.substr(pos, w) : std::string_view();
    // pos advances by w even past the record, so later fields there come back empty; the number
    // parsers read an empty field as zero, and a logical field fails.
    pos += w;
    return f;
  }
};

// Accepts optional blanks and one point before a T or F in either case, and ignores what follows:
// ".TRUE." and " f" both read, while a blank field fails.
int read_logical(std::string_view f, bool& v) {
  size_t i = 0;
  while (i < f.size() && f[i] == ' ') ++i;
  if (i < f.size() && f[i] == '.') ++i;
  if (i < f.size()) {
    char c = f[i];
    if (c == 'T' || c == 't') {
      v = true;
      return 0;
    }
    if (c == 'F' || c == 'f') {
      v = false;
      return 0;
    }
  }
  return 1;
}

// Sets a text item to the field `f` (of w columns, blanks past its end).
void read_text(Cursor& c, std::string_view f, size_t w) {
  std::string& s = c.get<std::string>();
  size_t len = c.text_len();
  s.assign(len, ' ');
  if (w >= len) {
    // The rightmost len columns of the field.
    size_t start = w - len;
    // With length 4, w 6 and field "abcdef" this gives "cdef"; a field cut short by the record's
    // end, "abcd", gives "cd" and two blanks, as if it were padded.
    if (start < f.size()) std::memcpy(s.data(), f.data() + start, f.size() - start);
  } else {
    // A narrower field fills the leftmost columns, and blanks stay after it.
    std::memcpy(s.data(), f.data(), std::min(f.size(), w));
  }
}

int read_field(const Node& n, Cursor& c, Reader& r) {
  ItemKind k = c.kind();
  switch (n.op) {
    case Op::A: {
      // Only a Text item can receive characters; a TextView item fails.
      if (k != ItemKind::Text) break;
      size_t w = n.w < 0 ? c.text_len() : static_cast<size_t>(n.w);
      read_text(c, r.take(w), w);
      return 0;
    }
    case Op::I:
      if (k != ItemKind::Int32) break;
      return parse_int(r.take(static_cast<size_t>(n.w)), c.get<int32_t>());
    case Op::F:
    case Op::E:
    case Op::G:
      if (k == ItemKind::Real32) return parse_real(r.take(static_cast<size_t>(n.w)), n.d, c.get<float>());
      if (k == ItemKind::Real64) return parse_real(r.take(static_cast<size_t>(n.w)), n.d, c.get<double>());
      break;
    case Op::L:
      if (k != ItemKind::Logical) break;
      return read_logical(r.take(static_cast<size_t>(n.w)), c.get<bool>());
    default:
      break;
  }
  return 1;
}

// Mirrors run_write: the first record is read before any node, a failed record read ends the
// statement with its status, and running out of items returns 0, leaving the rest of the record
// unread.
int run_read(std::string_view format, Items items, Reader& r) {
  const Format& f = compile_format(format);
  if (!f.ok) return 1;
  int st = r.next_record();
  if (st) return st;
  Cursor cur{items.begin(), items.end()};
  Frame stack[MAX_DEPTH];
  int sp = 0;
  int pc = 0;
  const Node* nodes = f.nodes.data();
  while (true) {
    const Node& n = nodes[pc];
    if (is_field(n.op)) {
      for (int k = 0; k < n.rep; ++k) {
        if (!cur.more()) return 0;
        if ((st = read_field(n, cur, r))) return st;
        cur.next();
      }
      ++pc;
      continue;
    }
    switch (n.op) {
      case Op::Open:
        stack[sp++] = Frame{pc, n.rep};
        ++pc;
        break;
      case Op::Close:
        if (--stack[sp - 1].left > 0) {
          pc = stack[sp - 1].open + 1;
        } else {
          --sp;
          ++pc;
        }
        break;
      case Op::End:
        if (!cur.more()) return 0;
        // Unlike the writer, a revert part without fields fails at once with 1.
        if (!f.revert_has_field) return 1;
        if ((st = r.next_record())) return st;
        pc = f.revert;
        sp = 0;
        break;
      case Op::Slash:
        if ((st = r.next_record())) return st;
        ++pc;
        break;
      case Op::X:
        r.pos += static_cast<size_t>(n.w);
        ++pc;
        break;
      case Op::T:
        r.pos = static_cast<size_t>(n.w) - 1;
        ++pc;
        break;
      case Op::Lit:  // nothing to read: its columns are passed over
        r.pos += n.lit_len;
        ++pc;
        break;
      default:  // BN: blanks are always ignored
        ++pc;
        break;
    }
  }
}

// ---------------------------------------------------------------- free form

constexpr size_t FREE_RECORD = 80;

// Records built here start with one blank column and grow by direct appends to rec, bypassing put,
// so pos is set only before a record ends.
struct FreeWriter {
  Writer& w;
  void start() {
    w.rec.assign(1, ' ');
  }
  void next_record() {
    w.pos = w.rec.size();
    w.end_record();
    start();
  }
  // A number or logical: a blank before it unless the record is fresh.
  void value(std::string_view t) {
    size_t sep = w.rec.size() > 1 ? 1 : 0;
    // For example, a 75-column record and an 11-column value give 75 + 1 + 11 > 80, so the value
    // starts a fresh record; a value too long for any record is still written whole.
    if (sep && w.rec.size() + sep + t.size() > FREE_RECORD) {
      next_record();
      sep = 0;
    }
    if (sep) w.rec.push_back(' ');
    w.rec.append(t);
  }
  void text(const Cursor& c) {
    size_t len = c.text_len();
    // Text gets no separating blank; it moves to a fresh record only when the current one already
    // holds something, and is then split at record ends, so 200 columns on fresh records go 79, 79
    // and 42.
    if (w.rec.size() > 1 && w.rec.size() + len > FREE_RECORD) next_record();
    size_t from = 0;
    while (true) {
      size_t room = FREE_RECORD - w.rec.size();
      size_t n = std::min(room, len - from);
      append_text(w.rec, c, from, n);
      from += n;
      if (from >= len) break;
      next_record();
    }
  }
};

int run_free_write(Items items, Writer& w) {
  FreeWriter fw{w};
  fw.start();
  Cursor c{items.begin(), items.end()};
  std::string& t = w.tmp;
  for (; c.more(); c.next()) {
    t.clear();
    switch (c.kind()) {
      // Integers, reals and doubles use the fixed fields I11, G14.7 and G23.15 (with D), both G
      // fields allowing three-digit exponents; logicals are a single letter.
      case ItemKind::Int32:
        edit_int(t, c.get<int32_t>(), 11, -1);
        break;
      case ItemKind::Real32:
        edit_g(t, static_cast<double>(c.get<float>()), 14, 7, 'E', true);
        break;
      case ItemKind::Real64:
        edit_g(t, c.get<double>(), 23, 15, 'D', true);
        break;
      case ItemKind::Logical:
        t.push_back(c.get<bool>() ? 'T' : 'F');
        break;
      case ItemKind::Text:
      case ItemKind::TextView:
        fw.text(c);
        // Text is placed by fw.text, so the value step is skipped.
        continue;
    }
    fw.value(t);
  }
  w.pos = w.rec.size();
  w.end_record();
  return w.status;
}

struct FreeValue {
  // A Null value leaves its items unchanged, a Slash ends the read, and rep is the r* count.
  enum Kind { Null, Slash, Plain, Quoted } kind = Null;
  std::string_view text;
  long rep = 1;
};

struct FreeReader {
  Reader& r;
  std::string& quoted;
  // This is true after a value, so the next comma only separates it: "1,,2" gives 1, a null value,
  // then 2.
  bool after_value = false;

  static bool ends_value(char c) { return c == ' ' || c == ',' || c == '/'; }

  // The next value of the statement: 0, or the status of a failed record read
  // (or 1 for a bad repeat count).
  int next(FreeValue& v) {
    while (true) {
      while (r.pos < r.rec.size() && r.rec[r.pos] == ' ') ++r.pos;
      if (r.pos >= r.rec.size()) {
        // The end of a record separates like a blank.
        if (int st = r.next_record()) return st;
        continue;
      }
      char c = r.rec[r.pos];
      if (c == ',') {
        ++r.pos;
        if (after_value) {
          after_value = false;
          continue;
        }
        v.kind = FreeValue::Null;
        v.rep = 1;
        return 0;
      }
      if (c == '/') {
        ++r.pos;
        v.kind = FreeValue::Slash;
        return 0;
      }
      break;
    }
    std::string_view rec = r.rec;
    after_value = true;
    v.rep = 1;
    size_t q = r.pos;
    while (q < rec.size() && rec[q] >= '0' && rec[q] <= '9') ++q;
    // An r* prefix: "3*5" gives three fives, and "2*" before a separator or the record's end gives
    // two nulls; a count of zero or one over 10^9 fails.
    if (q > r.pos && q < rec.size() && rec[q] == '*') {
      long n = 0;
      for (size_t k = r.pos; k < q; ++k) {
        n = n * 10 + (rec[k] - '0');
        if (n > 1000000000L) return 1;
      }
      if (n == 0) return 1;
      v.rep = n;
      r.pos = q + 1;
      if (r.pos >= rec.size() || ends_value(rec[r.pos])) {
        v.kind = FreeValue::Null;  // r* alone: r null values
        return 0;
      }
    }
    char c = rec[r.pos];
    if (c == '\'' || c == '"') {
      // Quoted: the quote doubled inside stands for itself; an unclosed quote
      // ends at the end of the record.
      quoted.clear();
      size_t k = r.pos + 1;
      while (k < rec.size()) {
        if (rec[k] == c) {
          if (k + 1 < rec.size() && rec[k + 1] == c) {
            quoted.push_back(c);
            k += 2;
            continue;
          }
          ++k;
          break;
        }
        quoted.push_back(rec[k++]);
      }
      r.pos = k;
      v.kind = FreeValue::Quoted;
      // v.text views the shared quoted buffer, so it lasts only until the next quoted value is
      // read.
      v.text = quoted;
      return 0;
    }
    // A plain value ends at a blank, a comma, a slash or the record's end.
    size_t start = r.pos;
    while (r.pos < rec.size() && !ends_value(rec[r.pos])) ++r.pos;
    v.kind = FreeValue::Plain;
    v.text = rec.substr(start, r.pos - start);
    return 0;
  }
};

int free_assign(const FreeValue& v, Cursor& c) {
  bool plain = v.kind == FreeValue::Plain;
  switch (c.kind()) {
    case ItemKind::Int32:
      // Numbers and logicals come only from plain values; a null never gets here, and a quoted
      // value fails.
      return plain ? parse_int(v.text, c.get<int32_t>()) : 1;
    case ItemKind::Real32:
      return plain ? parse_real(v.text, 0, c.get<float>()) : 1;
    case ItemKind::Real64:
      return plain ? parse_real(v.text, 0, c.get<double>()) : 1;
    case ItemKind::Logical:
      return plain ? read_logical(v.text, c.get<bool>()) : 1;
    case ItemKind::Text: {
      std::string& s = c.get<std::string>();
      size_t len = c.text_len();
      // Text takes plain or quoted values, cut or padded with blanks to its declared length.
      size_t n = std::min(len, v.text.size());
      s.assign(v.text.data(), n);
      s.append(len - n, ' ');
      return 0;
    }
    case ItemKind::TextView:
      break;
  }
  return 1;
}

int run_free_read(Items items, Reader& r) {
  int st = r.next_record();
  if (st) return st;
  FreeReader fr{r, buffers().quoted};
  FreeValue v;
  long pending = 0;
  Cursor c{items.begin(), items.end()};
  // pending counts the repeats left of v, one per item: "3*7" on four items gives the first three
  // items 7 and reads a new value for the fourth. Values left when the items run out are ignored.
  for (; c.more(); c.next(), --pending) {
    if (pending == 0) {
      if ((st = fr.next(v))) return st;
      if (v.kind == FreeValue::Slash) return 0;
      pending = v.rep;
    }
    // A null skips the item, leaving its value as it was.
    if (v.kind != FreeValue::Null && (st = free_assign(v, c))) return st;
  }
  return 0;
}

// ---------------------------------------------------------------- unformatted

template <class U>
void put_le(std::string& b, U u) {
  // Byte k holds bits 8k to 8k+7, least significant first, on any host: 0x01020304 gives the bytes
  // 04 03 02 01.
  for (size_t k = 0; k < sizeof(U); ++k) b.push_back(static_cast<char>((u >> (8 * k)) & 0xff));
}
template <class U>
U get_le(const char* p) {
  U u = 0;
  // The unsigned char cast keeps bytes above 0x7f from sign-extending.
  for (size_t k = 0; k < sizeof(U); ++k) u |= static_cast<U>(static_cast<unsigned char>(p[k])) << (8 * k);
  return u;
}

}  // namespace

// ---------------------------------------------------------------- interface

int fmt_write(int unit, std::string_view format, Items items) {
  Buffers& b = buffers();
  b.rec.clear();
  Writer w{Sink::Unit, unit, nullptr, b.rec, b.tmp};
  // Reports on the log widen a number that overflows its field.
  const bool was = widen_numbers;
  // The previous setting is restored after the statement, so the caller's setting is kept.
  widen_numbers = was || unit == 6;
  const int st = run_write(format, items, w);
  widen_numbers = was;
  return st;
}

// Scoped setters: each sets its flag for its lifetime and restores the earlier value, so nested
// uses unwind correctly.
WidenNumberFields::WidenNumberFields() : was_(widen_numbers) { widen_numbers = true; }
WidenNumberFields::~WidenNumberFields() { widen_numbers = was_; }
SeparateNumberFields::SeparateNumberFields() : was_(separate_numbers) { separate_numbers = true; }
SeparateNumberFields::~SeparateNumberFields() { separate_numbers = was_; }

std::string fmt_string(std::string_view format, Items items) {
  std::string out;
  Buffers& b = buffers();
  b.rec.clear();
  Writer w{Sink::String, 0, &out, b.rec, b.tmp};
  // The status is dropped; the records come back joined by newlines.
  run_write(format, items, w);
  return out;
}

int fmt_write_internal(std::string& rec, std::string_view format, Items items) {
  Buffers& b = buffers();
  b.rec.clear();
  // rec must already have the record's length: it is overwritten and padded, never resized.
  Writer w{Sink::Internal, 0, &rec, b.rec, b.tmp};
  return run_write(format, items, w);
}

int fmt_read(int unit, std::string_view format, Items items) {
  Reader r{false, unit, {}, buffers().in, {}};
  return run_read(format, items, r);
}

int fmt_read_internal(std::string_view rec, std::string_view format, Items items) {
  Reader r{true, 0, rec, buffers().in, {}};
  return run_read(format, items, r);
}

int free_write(int unit, Items items) {
  Buffers& b = buffers();
  b.rec.clear();
  Writer w{Sink::Unit, unit, nullptr, b.rec, b.tmp};
  return run_free_write(items, w);
}

std::string free_string(Items items) {
  std::string out;
  Buffers& b = buffers();
  b.rec.clear();
  Writer w{Sink::String, 0, &out, b.rec, b.tmp};
  run_free_write(items, w);
  return out;
}

int free_read(int unit, Items items) {
  Reader r{false, unit, {}, buffers().in, {}};
  return run_free_read(items, r);
}

int free_read_internal(std::string_view text, Items items) {
  Reader r{true, 0, text, buffers().in, {}};
  return run_free_read(items, r);
}

int unf_write(int unit, Items items) {
  std::string& b = buffers().bytes;
  b.clear();
  // Int32, Real32 and Logical items take 4 little-endian bytes, Real64 items 8, and text its
  // declared length, all in one unformatted record.
  for (Cursor c{items.begin(), items.end()}; c.more(); c.next()) {
    switch (c.kind()) {
      case ItemKind::Int32:
        put_le(b, static_cast<uint32_t>(c.get<int32_t>()));
        break;
      case ItemKind::Real32:
        put_le(b, std::bit_cast<uint32_t>(c.get<float>()));
        break;
      case ItemKind::Real64:
        put_le(b, std::bit_cast<uint64_t>(c.get<double>()));
        break;
      case ItemKind::Logical:
        put_le(b, static_cast<uint32_t>(c.get<bool>() ? 1 : 0));
        break;
      case ItemKind::Text:
      case ItemKind::TextView:
        append_text(b, c, 0, c.text_len());
        break;
    }
  }
  if (b.size() > 0xffffffffu) return 1;
  return unit_write_unformatted(unit, b.data(), static_cast<uint32_t>(b.size()));
}

int unf_read(int unit, Items items) {
  std::string& b = buffers().bytes;
  int st = unit_read_unformatted(unit, b);
  if (st) return st < 0 ? -1 : 1;
  size_t at = 0;
  for (Cursor c{items.begin(), items.end()}; c.more(); c.next()) {
    size_t need;
    switch (c.kind()) {
      case ItemKind::Real64: need = 8; break;
      case ItemKind::Text: need = c.text_len(); break;
      // A TextView item cannot receive bytes, so it fails the read.
      case ItemKind::TextView: return 1;
      default: need = 4; break;
    }
    // Bytes left after the last item are ignored.
    if (b.size() - at < need) return 1;  // the record is shorter than the items
    const char* p = b.data() + at;
    switch (c.kind()) {
      case ItemKind::Int32: c.get<int32_t>() = static_cast<int32_t>(get_le<uint32_t>(p)); break;
      case ItemKind::Real32: c.get<float>() = std::bit_cast<float>(get_le<uint32_t>(p)); break;
      case ItemKind::Real64: c.get<double>() = std::bit_cast<double>(get_le<uint64_t>(p)); break;
      case ItemKind::Logical: c.get<bool>() = get_le<uint32_t>(p) != 0; break;
      case ItemKind::Text: c.get<std::string>().assign(p, need); break;
      case ItemKind::TextView: break;
    }
    at += need;
  }
  return 0;
}

namespace {

// 10^k for k in -MAX_POWER..MAX_POWER, computed once (the writers check every
// number they write against its field).
constexpr int MAX_POWER = 40;
double power_of_ten(int k) {
  // The table is built on first use; the static initialisation runs once even with several
  // threads.
  static const std::array<double, 2 * MAX_POWER + 1> table = [] {
    std::array<double, 2 * MAX_POWER + 1> t{};
    for (int i = -MAX_POWER; i <= MAX_POWER; ++i) t[static_cast<size_t>(i + MAX_POWER)] = std::pow(10.0, i);
    return t;
  }();
  // Outside -40 to 40 the power is computed on each call.
  return k >= -MAX_POWER && k <= MAX_POWER ? table[static_cast<size_t>(k + MAX_POWER)] : std::pow(10.0, k);
}

}  // namespace

int read_real_field(std::string_view field, int decimals, float& value) { return parse_real(field, decimals, value); }
int read_unbroken_real_field(std::string_view field, int decimals, float& value, bool& blank) {
  return parse_unbroken_real(field, decimals, value, blank);
}

void append_text_field(std::string& out, std::string_view text, int width) {
  // A negative width counts as 0; longer text keeps its leftmost w characters and shorter text is
  // right-justified, so "ab" in 5 gives three blanks and then ab.
  const size_t w = static_cast<size_t>(std::max(width, 0));
  if (w < text.size()) {
    out.append(text.data(), w);
  } else {
    out.append(w - text.size(), ' ');
    out.append(text);
  }
}
void append_int_field(std::string& out, int32_t value, int width) { edit_int(out, value, width, -1); }
void append_fixed_field(std::string& out, double value, int width, int decimals) {
  edit_f(out, value, width, decimals);
}

namespace {

constexpr std::string_view BASE36_UPPER = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view BASE36_LOWER = "0123456789abcdefghijklmnopqrstuvwxyz";

int64_t int_power(int64_t base, int n) {
  int64_t p = 1;
  // There is no overflow check; with a width of at most 9, the largest power used, 36^8, fits.
  for (int k = 0; k < n; ++k) p *= base;
  return p;
}

}  // namespace

std::string hybrid36_text(int64_t value, int width) {
  // Decimals cover 1 - 10^(w-1) to 10^w - 1 and are right-justified: for w 5, that is -9999 to
  // 99999.
  if (width < 1 || width > 9) return {};
  const int64_t decimal_top = int_power(10, width);
  const int64_t lowest = 1 - int_power(10, width - 1);
  if (value >= lowest && value < decimal_top) {
    std::string s = std::to_string(value);
    return std::string(static_cast<size_t>(width) - s.size(), ' ') + s;
  }
  if (value < lowest) return {};
  // Each letter block counts 26 * 36^(w-1) values: its numbers run from
  // "A00.." (10 * 36^(w-1)) to "ZZ..." in base 36.
  const int64_t block = 26 * int_power(36, width - 1), offset = 10 * int_power(36, width - 1);
  // For w 5, block is 26 * 1679616 = 43670016 and offset is 16796160, so 100000 becomes "A0000"
  // and 100000 + block becomes "a0000"; anything past two blocks or below the decimal range gives
  // an empty string.
  int64_t v = value - decimal_top;
  std::string_view digits = BASE36_UPPER;
  if (v >= block) {
    v -= block;
    digits = BASE36_LOWER;
  }
  if (v >= block) return {};
  v += offset;
  std::string s(static_cast<size_t>(width), '0');
  for (int k = width - 1; k >= 0; --k) {
    s[static_cast<size_t>(k)] = digits[static_cast<size_t>(v % 36)];
    v /= 36;
  }
  return s;
}

void append_hybrid36_field(std::string& out, int64_t value, int width) {
  const std::string s = hybrid36_text(value, width);
  // A value hybrid36_text cannot write becomes w asterisks.
  out += s.empty() ? std::string(static_cast<size_t>(std::max(width, 0)), '*') : s;
}

int read_hybrid36_field(std::string_view field, int64_t& value) {
  const std::string_view t = strip(field);
  const int width = static_cast<int>(field.size());
  // width is the whole field's size, blanks included; a field outside 1 to 9 columns or whose
  // stripped text is empty fails.
  if (t.empty() || width < 1 || width > 9) return 1;
  const char c = t[0];
  const bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z';
  if (!upper && !lower) {
    int32_t v = 0;
    // Without a leading letter the text is a decimal integer with no blank inside.
    if (t.find(' ') != std::string_view::npos || fmt_detail::parse_int(t, v) != 0) return 1;
    value = v;
    return 0;
  }
  // A letter form fills its field.
  if (static_cast<int>(t.size()) != width) return 1;
  // The first letter picks the case; the digits 0 to 9 are in both tables, but a letter of the
  // other case fails.
  const std::string_view digits = upper ? BASE36_UPPER : BASE36_LOWER;
  int64_t v = 0;
  for (char d : t) {
    const size_t k = digits.find(d);
    if (k == std::string_view::npos) return 1;
    v = v * 36 + static_cast<int64_t>(k);
  }
  const int64_t block = 26 * int_power(36, width - 1), offset = 10 * int_power(36, width - 1);
  // Inverts hybrid36_text: "A0000" in 5 columns gives 16796160 - 16796160 + 100000 = 100000.
  value = v - offset + int_power(10, width) + (lower ? block : 0);
  return 0;
}

bool fits_fixed_field(double value, int width, int decimals) {
  if (!std::isfinite(value) || decimals < 0) return false;
  const int digits = width - decimals - 1;  // columns before the point
  if (digits < 1) return false;
  // Tells whether a value, rounded half away from zero, fits Fw.d: for w 6 and d 2, digits is 3
  // and half 0.005, so the value must lie strictly between -99.995 and 999.995; 999.995 would
  // round to 1000.00.
  const double half = 0.5 * power_of_ten(-decimals);
  // A positive number may use every column before the point; a negative one
  // leaves one for its sign (a magnitude below 1 is written without its 0).
  const double top = power_of_ten(digits) - half;
  // With one column before the point only a magnitude below 1 can carry a minus: F4.2 accepts
  // values down to just above -0.995, written as -.99.
  const double bottom = digits >= 2 ? -(power_of_ten(digits - 1) - half) : -(1.0 - half);
  return value < top && value > bottom;
}

}  // namespace trv
