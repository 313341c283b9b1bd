/*
 * Orders grid rows by sorting a copy of their keys and moving an array of row positions in step,
 * so the caller's texts stay in place. legacy_sort_order turns the cells into keys for the chosen
 * kind, and ShellOrder sorts them with the gaps from legacy_sort_gaps. The gaps and the strict
 * comparisons decide where equal rows land, so changing either changes the order the user sees.
 */
#include "models/legacy/u_j_sort.h"

#include "models/legacy/u_j_functions.h"

#include <limits>
#include <numeric>

std::vector<int> legacy_sort_gaps(int n) {
  // first the sequence up to the first gap whose triple reaches n
  std::vector<int64_t> seq;
  for (int k = 0; k < 40; ++k) {
    int64_t g;
    // The terms run 1, 5, 19, 41, 109. For 100 rows the loop stops at 41, since 123 reaches 100;
    // that last term is left out below, and the gaps are 19, 5, 1.
    if (k % 2 == 0)
      g = 9 * (int64_t{1} << k) - 9 * (int64_t{1} << (k / 2)) + 1;
    else
      g = 8 * (int64_t{1} << k) - 6 * (int64_t{1} << ((k + 1) / 2)) + 1;
    seq.push_back(g);
    if (g * 3 >= n) break;
  }
  std::vector<int> gaps;
  if (seq.size() <= 1) return {1};
  for (size_t i = seq.size() - 1; i-- > 0;) gaps.push_back(static_cast<int>(seq[i]));
  return gaps;
}

double legacy_number_key(const QString& text) {
  double v = 0.0;
  return try_float(text, v) ? v : 1e300;
}

// Skips leading spaces, takes one sign and reads digits up to the first other character: " -7 м"
// gives -7.
int64_t legacy_integer_key(const QString& text) {
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n && text.at(i).isSpace()) ++i;
  bool negative = false;
  if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
    negative = text.at(i) == QLatin1Char('-');
    ++i;
  }
  int64_t v = 0;
  // Below this limit v * 10 + 9 still fits in int64_t, and so does the negated value.
  constexpr int64_t limit = std::numeric_limits<int64_t>::max() / 10 - 1;
  for (; i < n; ++i) {
    const char16_t c = text.at(i).unicode();
    if (c < u'0' || c > u'9') break;
    // a run of digits past the range keeps its largest value rather than wrapping
    if (v < limit) v = v * 10 + (c - u'0');
  }
  return negative ? -v : v;
}

namespace u_j_sort_impl {

template <class Key>
std::vector<int> ShellOrder(std::vector<Key> keys, bool ascending) {
  const int n = static_cast<int>(keys.size());
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  for (int h : legacy_sort_gaps(n)) {
    // keys and order move together, so order[k] still names the row whose key stands at k. An
    // equal key stops the shift.
    for (int i = h; i < n; ++i) {
      Key lifted = std::move(keys[i]);
      const int liftedAt = order[i];
      int j = i - h;
      // row j moves on while it would stand after the lifted row
      while (j >= 0 && (ascending ? lifted < keys[j] : keys[j] < lifted)) {
        keys[j + h] = std::move(keys[j]);
        order[j + h] = order[j];
        j -= h;
      }
      keys[j + h] = std::move(lifted);
      order[j + h] = liftedAt;
    }
  }
  return order;
}

}  // namespace u_j_sort_impl

std::vector<int> legacy_sort_order(const std::vector<QString>& texts, int kind, bool ascending) {
  using namespace u_j_sort_impl;
  switch (kind) {
    case sk_number: {
      std::vector<double> keys;
      keys.reserve(texts.size());
      for (const QString& t : texts) keys.push_back(legacy_number_key(t));
      return ShellOrder(std::move(keys), ascending);
    }
    case sk_integer: {
      std::vector<int64_t> keys;
      keys.reserve(texts.size());
      for (const QString& t : texts) keys.push_back(legacy_integer_key(t));
      return ShellOrder(std::move(keys), ascending);
    }
    case sk_text:
      // QString's operator< compares UTF-16 code units: ordinal and case-sensitive
      return ShellOrder(texts, ascending);
    default: {
      std::vector<int> order(texts.size());
      std::iota(order.begin(), order.end(), 0);
      return order;
    }
  }
}

std::vector<int> legacy_sort_order(const std::vector<int>& keys, bool ascending) {
  return u_j_sort_impl::ShellOrder(keys, ascending);
}
