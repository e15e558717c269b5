// Editing single numbers: output of I, F, E and G fields and input of numbers.
//
// Rounding: every value is rounded from its exact binary value, and a value
// that lies exactly half-way between two candidates is rounded away from zero
// (0.125 in F5.2 gives .13, 2.5 in F3.0 gives 3.).  std::to_chars gives the
// correctly rounded digits with ties to even; exact ties are recognised from
// the binary representation and then rounded away from zero by hand.
//
// Zero and small values in F fields: a rounded magnitude from 0.1 up to 1 is
// written without a zero before the point (.500); a smaller magnitude, zero
// included, gets a zero before the point (0.05, 0.00) when the field has room
// for it, and is written without it otherwise.  A value that rounds to zero is
// written without a minus sign.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "shell/format_impl.h"

namespace trv::fmt_detail {

namespace {

constexpr size_t NUMBUF = 1200;  // 309 integer digits, the point and MAX_DECIMALS decimals

void stars(std::string& out, int w) { out.append(static_cast<size_t>(w), '*'); }

// Right-justifies `text` (with an optional minus sign) in w columns; asterisks
// when it does not fit.
bool place(std::string& out, int w, bool neg, const char* text, size_t len) {
  size_t need = len + (neg ? 1 : 0);
  if (need > static_cast<size_t>(w) && widen_numbers && w > 0) w = static_cast<int>(need) + 1;
  if (need == static_cast<size_t>(w) && separate_numbers && !out.empty() && out.back() != ' ') ++w;
  if (need > static_cast<size_t>(w)) {
    stars(out, w);
    return false;
  }
  out.append(static_cast<size_t>(w) - need, ' ');
  if (neg) out.push_back('-');
  out.append(text, len);
  return true;
}

bool special(std::string& out, double x, int w) {
  const char* t = std::isnan(x) ? "NaN" : (x < 0 ? "-Inf" : "Inf");
  return place(out, w, false, t, std::strlen(t));
}

// x = odd * 2^s for finite non-zero x: returns s and the odd part.
int low_bit(double ax, uint64_t& odd) {
  uint64_t bits = std::bit_cast<uint64_t>(ax);
  int be = static_cast<int>((bits >> 52) & 0x7ff);
  uint64_t m = bits & ((uint64_t{1} << 52) - 1);
  if (be) m |= uint64_t{1} << 52;
  int e = (be ? be : 1) - 1075;  // ax = m * 2^e
  int tz = std::countr_zero(m);
  odd = m >> tz;
  return e + tz;
}

// Adds one unit in the last digit of the digit string [b, e) (points skipped).
// Returns true when a carry runs out of the leftmost digit.
bool increment(char* b, char* e) {
  for (char* p = e; p != b;) {
    --p;
    if (*p == '.') continue;
    if (*p == '9') {
      *p = '0';
      continue;
    }
    ++*p;
    return false;
  }
  return true;
}

#ifdef __SIZEOF_INT128__
constexpr uint64_t POW10[10] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// The common case of fixed_digits, in exact integer arithmetic: |x| below 2^32
// and at most 9 decimals.  ax = m * 2^e, so ax * 10^d = m * 10^d / 2^-e.
size_t fixed_digits_small(double ax, int d, char* buf) {
  uint64_t bits = std::bit_cast<uint64_t>(ax);
  int be = static_cast<int>((bits >> 52) & 0x7ff);
  uint64_t m = bits & ((uint64_t{1} << 52) - 1);
  if (be) m |= uint64_t{1} << 52;
  int shift = 1075 - (be ? be : 1);  // > 20 since ax < 2^32
  uint64_t q = 0;
  if (shift < 128) {
    unsigned __int128 p = static_cast<unsigned __int128>(m) * POW10[d];
    unsigned __int128 rem = p & ((static_cast<unsigned __int128>(1) << shift) - 1);
    q = static_cast<uint64_t>(p >> shift);
    if (rem >= (static_cast<unsigned __int128>(1) << (shift - 1))) ++q;  // halves away from zero
  }
  uint64_t ip = q / POW10[d], fp = q % POW10[d];
  char* e = std::to_chars(buf, buf + 24, ip).ptr;
  if (d > 0) {
    *e++ = '.';
    char* f = e + d;
    for (char* c = f; c != e;) {
      *--c = static_cast<char>('0' + fp % 10);
      fp /= 10;
    }
    e = f;
  }
  return static_cast<size_t>(e - buf);
}
#endif

// |x| rounded to d decimals, half away from zero: "III.FFF" (d > 0) or "III".
size_t fixed_digits(double ax, int d, char* buf) {
#ifdef __SIZEOF_INT128__
  if (d <= 9 && ax < 4294967296.0) return fixed_digits_small(ax, d, buf);
#endif
  char* b = buf + 1;  // room for a carry digit
  uint64_t odd;
  if (ax != 0 && low_bit(ax, odd) == -(d + 1)) {
    // Exactly half-way: the expansion ends in a 5 at decimal d + 1.
    char* e = std::to_chars(b, buf + NUMBUF, ax, std::chars_format::fixed, d + 1).ptr;
    --e;                  // drop the 5
    if (d == 0) --e;      // and the point
    if (increment(b, e)) {
      *--b = '1';
    }
    std::memmove(buf, b, static_cast<size_t>(e - b));
    return static_cast<size_t>(e - b);
  }
  char* e = std::to_chars(buf, buf + NUMBUF, ax, std::chars_format::fixed, d).ptr;
  return static_cast<size_t>(e - buf);
}

// |x| (> 0) rounded to n significant digits, half away from zero:
// n digits in `dig` and the exponent p with |x| ~ 0.d1d2...dn * 10^p.
void sig_digits(double ax, int n, char* dig, int& p) {
  char buf[NUMBUF];
  char* e = std::to_chars(buf, buf + NUMBUF, ax, std::chars_format::scientific, n - 1).ptr;
  // buf: d[.ddd]e±XX
  char* ep = static_cast<char*>(std::memchr(buf, 'e', static_cast<size_t>(e - buf)));
  int ex = 0;
  std::from_chars(ep + (ep[1] == '+' ? 2 : 1), e, ex);
  // Exactly half-way at the last kept digit (of value 10^q)?  2x / 10^q odd.
  int q = ex - n + 1;
  uint64_t odd;
  int s = low_bit(ax, odd);
  bool tie = false;
  if (s == q - 1) {
    if (q <= 0) {
      tie = true;
    } else if (q <= 22) {
      uint64_t f = 1;
      for (int k = 0; k < q; ++k) f *= 5;
      tie = odd % f == 0;
    }
  }
  int k = 0;
  if (tie) {
    e = std::to_chars(buf, buf + NUMBUF, ax, std::chars_format::scientific, n).ptr;
    for (char* c = buf; k < n; ++c)
      if (*c != '.') dig[k++] = *c;
    if (increment(dig, dig + n)) {
      dig[0] = '1';
      ++ex;
    }
  } else {
    for (char* c = buf; k < n; ++c)
      if (*c != '.') dig[k++] = *c;
  }
  p = ex + 1;
}

}  // namespace

bool edit_int(std::string& out, int32_t v, int w, int m) {
  char buf[16];
  uint32_t u = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  char* e = std::to_chars(buf, buf + sizeof buf, u).ptr;
  size_t len = static_cast<size_t>(e - buf);
  if (m > 0 && static_cast<size_t>(m) > len) {
    size_t need = static_cast<size_t>(m) + (v < 0 ? 1 : 0);
    if (need > static_cast<size_t>(w) && widen_numbers && w > 0) w = static_cast<int>(need) + 1;
    if (need == static_cast<size_t>(w) && separate_numbers && !out.empty() && out.back() != ' ') ++w;
    if (need > static_cast<size_t>(w)) {
      stars(out, w);
      return false;
    }
    out.append(static_cast<size_t>(w) - need, ' ');
    if (v < 0) out.push_back('-');
    out.append(static_cast<size_t>(m) - len, '0');
    out.append(buf, len);
    return true;
  }
  return place(out, w, v < 0, buf, len);
}

bool edit_f(std::string& out, double x, int w, int d) {
  if (!std::isfinite(x)) return special(out, x, w);
  char buf[NUMBUF];
  size_t len = fixed_digits(std::fabs(x), d, buf);
  bool zero = true;
  for (size_t k = 0; k < len; ++k)
    if (buf[k] != '0' && buf[k] != '.') {
      zero = false;
      break;
    }
  bool neg = std::signbit(x) && !zero;
  const char* t = buf;
  if (d > 0 && buf[0] == '0') {
    // Magnitude below 1: no zero before the point from 0.1 up; below 0.1 (and
    // for zero) a zero when there is room.
    bool small = buf[2] == '0';
    if (!small || len + (neg ? 1 : 0) > static_cast<size_t>(w)) {
      ++t;
      --len;
    }
  }
  if (d == 0) buf[len++] = '.';
  return place(out, w, neg, t, len);
}

bool edit_e(std::string& out, double x, int w, int d, char letter, bool wide_exp) {
  if (!std::isfinite(x)) return special(out, x, w);
  if (d < 1) {
    stars(out, w);
    return false;
  }
  char buf[NUMBUF + 8];
  int p = 0;
  double ax = std::fabs(x);
  if (ax == 0) {
    std::memset(buf + 1, '0', static_cast<size_t>(d));
  } else {
    sig_digits(ax, d, buf + 1, p);
  }
  buf[0] = '.';
  size_t len = static_cast<size_t>(d) + 1;
  int ap = p < 0 ? -p : p;
  if (ap > 99 && (!(wide_exp || widen_numbers) || ap > 999)) {
    stars(out, w);
    return false;
  }
  buf[len++] = letter;
  buf[len++] = p < 0 ? '-' : '+';
  if (ap > 99) buf[len++] = static_cast<char>('0' + ap / 100);
  buf[len++] = static_cast<char>('0' + ap / 10 % 10);
  buf[len++] = static_cast<char>('0' + ap % 10);
  return place(out, w, ax != 0 && std::signbit(x), buf, len);
}

bool edit_g(std::string& out, double x, int w, int d, char letter, bool wide_exp) {
  if (!std::isfinite(x)) return special(out, x, w);
  if (d < 1) {
    stars(out, w);
    return false;
  }
  double ax = std::fabs(x);
  int k = 1;  // digits before the point of the value rounded to d digits
  if (ax != 0) {
    char dig[NUMBUF];
    int p;
    sig_digits(ax, d, dig, p);
    if (p < 0 || p > d) return edit_e(out, x, w, d, letter, wide_exp);
    k = p;
  }
  if (w < 5) {
    stars(out, w);
    return false;
  }
  size_t at = out.size();
  if (!edit_f(out, x, w - 4, d - k)) {
    out.resize(at);
    stars(out, w);
    return false;
  }
  out.append(4, ' ');
  return true;
}

namespace {

struct RealText {
  char digits[160];
  size_t nd = 0;
  long long exp10 = 0;  // value = (sign) digits * 10^exp10
  bool neg = false;
};

// Splits a real's text into a digit string and a power of ten.  Returns 0, or
// 1 when the text is no number; `blank` is set for an all-blank field.  With
// `unbroken`, the number ends at its first blank and only blanks may follow.
int split_real(std::string_view field, int d, RealText& r, bool& blank, bool unbroken = false) {
  blank = false;
  size_t i = 0, n = field.size();
  auto skip = [&] {
    while (i < n && field[i] == ' ') ++i;
  };
  // At a blank inside the text, with `unbroken`: false when anything but
  // blanks follows; the text ends here otherwise.
  auto ends_here = [&] {
    for (size_t k = i; k < n; ++k)
      if (field[k] != ' ') return false;
    n = i;
    return true;
  };
  skip();
  if (i == n) {
    blank = true;
    return 0;
  }
  if (field[i] == '+' || field[i] == '-') {
    r.neg = field[i] == '-';
    ++i;
  }
  bool point = false, any = false;
  long long frac = 0;
  for (; i < n; ++i) {
    char c = field[i];
    if (c == ' ') {
      if (!unbroken) continue;
      if (!ends_here()) return 1;
      break;
    }
    if (c >= '0' && c <= '9') {
      any = true;
      if (r.nd == 0 && c == '0') {
        if (point) ++frac;
        continue;  // leading zeros
      }
      if (r.nd < sizeof r.digits) {
        r.digits[r.nd++] = c;
        if (point) ++frac;
      } else if (!point) {
        --frac;  // digits beyond the buffer only scale the value
      }
      continue;
    }
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    break;
  }
  if (!any) return 1;
  long long ex = 0;
  if (i < n) {
    char c = field[i];
    bool letter = c == 'E' || c == 'e' || c == 'D' || c == 'd';
    if (!letter && c != '+' && c != '-') return 1;
    if (letter) ++i;
    if (unbroken && i < n && field[i] == ' ') return 1;
    skip();
    bool eneg = false;
    if (i < n && (field[i] == '+' || field[i] == '-')) {
      eneg = field[i] == '-';
      ++i;
    }
    bool edig = false;
    for (; i < n; ++i) {
      char e = field[i];
      if (e == ' ') {
        if (!unbroken) continue;
        if (!ends_here()) return 1;
        break;
      }
      if (e < '0' || e > '9') return 1;
      edig = true;
      if (ex < 100000) ex = ex * 10 + (e - '0');
    }
    if (!edig) return 1;
    if (eneg) ex = -ex;
  }
  r.exp10 = ex - frac - (point ? 0 : d);
  return 0;
}

template <class T>
int to_real(std::string_view field, int d, T& v, bool unbroken = false, bool* blank_field = nullptr) {
  RealText r;
  bool blank;
  if (split_real(field, d, r, blank, unbroken)) return 1;
  if (blank_field) *blank_field = blank;
  if (blank || r.nd == 0) {
    v = r.neg ? -T(0) : T(0);
    return 0;
  }
  if constexpr (std::is_same_v<T, float>) {
    // Up to 7 digits times a power of ten up to 10^10 either way: the digits
    // and the power are exact floats, and their product or quotient rounded
    // to double and then to float is the correctly rounded float (a double
    // has more than twice a float's digits), which is what the conversion of
    // the text below gives.  Most fields of coordinate files take this way.
    static constexpr double POW10_REAL[11] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};
    if (r.nd <= 7 && r.exp10 >= -10 && r.exp10 <= 10) {
      int32_t digits = 0;
      for (size_t k = 0; k < r.nd; ++k) digits = digits * 10 + (r.digits[k] - '0');
      const double q = r.exp10 < 0 ? static_cast<double>(digits) / POW10_REAL[-r.exp10]
                                   : static_cast<double>(digits) * POW10_REAL[r.exp10];
      const float val = static_cast<float>(q);
      v = r.neg ? -val : val;
      return 0;
    }
  }
  char text[200];
  std::memcpy(text, r.digits, r.nd);
  size_t len = r.nd;
  text[len++] = 'e';
  len = static_cast<size_t>(std::to_chars(text + len, text + sizeof text, r.exp10).ptr - text);
  T val{};
  auto res = std::from_chars(text, text + len, val);
  if (res.ec == std::errc::result_out_of_range) {
    // Below the smallest magnitude: zero.  Beyond the largest: not readable.
    if (static_cast<long long>(r.nd) + r.exp10 > 0) return 1;
    val = T(0);
  } else if (res.ec != std::errc()) {
    return 1;
  }
  v = r.neg ? -val : val;
  return 0;
}

}  // namespace

int parse_int(std::string_view field, int32_t& v) {
  size_t i = 0, n = field.size();
  while (i < n && field[i] == ' ') ++i;
  if (i == n) {
    v = 0;
    return 0;
  }
  bool neg = false;
  if (field[i] == '+' || field[i] == '-') {
    neg = field[i] == '-';
    ++i;
  }
  bool any = false;
  long long a = 0;
  for (; i < n; ++i) {
    char c = field[i];
    if (c == ' ') continue;
    if (c < '0' || c > '9') return 1;
    any = true;
    a = a * 10 + (c - '0');
    if (a > 2147483648LL) return 1;
  }
  if (!any) return 1;
  if (neg) a = -a;
  if (a > 2147483647LL) return 1;
  v = static_cast<int32_t>(a);
  return 0;
}

int parse_real(std::string_view field, int d, double& v) { return to_real(field, d, v); }
int parse_real(std::string_view field, int d, float& v) { return to_real(field, d, v); }
int parse_unbroken_real(std::string_view field, int d, float& v, bool& blank) {
  blank = false;
  return to_real(field, d, v, true, &blank);
}

}  // namespace trv::fmt_detail
