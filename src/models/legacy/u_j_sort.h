#pragma once
// The older grids' row sort: a Shell sort with Sedgewick's gaps. It is not stable, and
// which of two equal rows comes first is visible to the user, so every grid sorts the
// same way and no library sort may stand in for it.

#include <QString>

#include <cstdint>
#include <vector>

// The gaps used for n rows, largest first (1 alone up to 15 rows).
std::vector<int> legacy_sort_gaps(int n);

// Sort kinds of a column.
enum Tj_sort_kind { sk_text = 0, sk_integer = 1, sk_number = 2, sk_none = -1 };

// The key of a cell text: a number (1e300 for a text that is no number, so those come
// last ascending), the leading integer (0 when there is none), or the text itself.
double legacy_number_key(const QString& text);
int64_t legacy_integer_key(const QString& text);

// Sorts the rows 0 … texts.size() − 1 by their texts under `kind`; returns the new
// order: entry k is the position (in `texts`) of the row that now stands at k. Any kind
// other than text, integer or number leaves the order as it is.
std::vector<int> legacy_sort_order(const std::vector<QString>& texts, int kind, bool ascending);
// The same over integer keys (the row map: ascending restores the fill order).
std::vector<int> legacy_sort_order(const std::vector<int>& keys, bool ascending);
