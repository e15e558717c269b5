// Option tests and value splitting: the string routines on the statement path.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "shell/strings.h"

namespace {

// The value is lower case and the keyword upper case, so even the shortest case includes whatever
// case handling has_keyword does.
void BM_has_keyword_short(benchmark::State& state) {
  const std::string value = "on";
  for (auto _ : state) benchmark::DoNotOptimize(trv::has_keyword(value, "ON"));
}
BENCHMARK(BM_has_keyword_short);

// LOCAL appears here only inside longer words such as LOCAL_SCORE, NONLOCAL and REFINE_LOCAL, so
// the scan passes several near matches before reaching the blank padding.
void BM_has_keyword_miss_in_long_value(benchmark::State& state) {
  std::string value = "ONE OFFSET LOCAL_SCORE NONLOCAL ONWARD WRITE_FIT REFINE_LOCAL TONE ";
  value.resize(150, ' ');
  for (auto _ : state) benchmark::DoNotOptimize(trv::has_keyword(value, "LOCAL"));
}
BENCHMARK(BM_has_keyword_miss_in_long_value);

// A 21-character text padded with 491 blanks to 512, so the time also covers the blanks after the
// lower-case local.
void BM_has_keyword_fixed_512(benchmark::State& state) {
  std::string value = "write_fit   on  local";
  value.resize(512, ' ');
  for (auto _ : state) benchmark::DoNotOptimize(trv::has_keyword(value, "LOCAL"));
}
BENCHMARK(BM_has_keyword_fixed_512);

// Quoted values, one with an escaped quote and one with blanks inside, mixed with bare numbers and
// words; out is sized once, outside the loop.
void BM_split_values(benchmark::State& state) {
  const std::string text = "'1abc' '2def\\'s' 3 4.5 'a b c' ON OFF 12 13 14";
  std::vector<std::string> out(64);
  for (auto _ : state) benchmark::DoNotOptimize(trv::split_values(text, out, 150));
}
BENCHMARK(BM_split_values);

void BM_str_sn2(benchmark::State& state) {
  const std::string text = "ATOM  'CA ' 1.234 5.678 9.012 'chain A' 1.00 20.00 extra words here";
  std::vector<std::string> out(64);
  for (auto _ : state) benchmark::DoNotOptimize(trv::str_sn2(text, out, 150));
}
BENCHMARK(BM_str_sn2);

// Leading and trailing blanks, and a tab between the second and third number.
void BM_split_words(benchmark::State& state) {
  const std::string text = "  1.000  2.000\t3.000  4.000  5.000  6.000  7.000  8.000  ";
  std::vector<std::string> out(64);
  for (auto _ : state) benchmark::DoNotOptimize(trv::split_words(text, out));
}
BENCHMARK(BM_split_words);

}  // namespace
