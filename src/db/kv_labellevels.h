#pragma once
// Builds a label tree from its stored parent-to-child rows, level by level. A label may
// stand under several parents: it then occurs under every occurrence of each of them,
// with its whole subtree. Shared by every table that keeps labels as a tree of links.

#include <QString>

#include <vector>

// One stored row: the parent label's id (empty for a top label) and the label's own id.
struct TkvLabelRow {
  QString From;
  QString To;
};

// One node of the loaded tree: the row it shows and the index of the node above it in
// the result (-1 for a top node).
struct TkvLabelNode {
  int Row = -1;
  int Parent = -1;
};

// Top rows first, in row order; then, level by level, for each node in order every row
// (in row order) whose parent is that node's label. Rows whose parent is never reached
// are left out. Parents are matched by the id text itself, so two ids sharing a hash or
// CRC never meet; a row whose label already stands on the path to the root is skipped,
// so cycles stored on the server still load in finite time. Linear in rows and links.
std::vector<TkvLabelNode> kvBuildLabelLevels(const std::vector<TkvLabelRow>& rows,
                                             Qt::CaseSensitivity idCase = Qt::CaseSensitive);
