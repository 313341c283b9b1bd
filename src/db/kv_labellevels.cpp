#include "db/kv_labellevels.h"

#include <QHash>

std::vector<TkvLabelNode> kvBuildLabelLevels(const std::vector<TkvLabelRow>& rows, Qt::CaseSensitivity idCase) {
  // every id text gets a number once: the walks below compare numbers, and two ids are
  // the same label only when their texts are equal (a shared hash never joins them)
  QHash<QString, int> numbers;
  numbers.reserve(qsizetype(rows.size()) * 2);
  const auto number = [&](const QString& id) {
    const QString key = idCase == Qt::CaseSensitive ? id : id.toLower();
    const auto found = numbers.constFind(key);
    return found != numbers.constEnd() ? found.value() : numbers.insert(key, int(numbers.size())).value();
  };
  std::vector<int> to(rows.size());
  std::vector<std::vector<int>> children;  // rows by their parent's number
  std::vector<TkvLabelNode> nodes;
  std::vector<int> level, next;
  for (size_t i = 0; i < rows.size(); ++i) {
    to[i] = number(rows[i].To);
    if (rows[i].From.isEmpty()) {
      level.push_back(int(nodes.size()));
      nodes.push_back({int(i), -1});
      continue;
    }
    const int from = number(rows[i].From);
    if (size_t(from) >= children.size()) children.resize(size_t(from) + 1);
    children[size_t(from)].push_back(int(i));
  }
  const auto labelOf = [&](int node) { return to[size_t(nodes[size_t(node)].Row)]; };
  const auto onPath = [&](int node, int label) {
    for (; node >= 0; node = nodes[size_t(node)].Parent)
      if (labelOf(node) == label) return true;
    return false;
  };
  while (!level.empty()) {
    next.clear();
    for (const int parent : level) {
      const size_t label = size_t(labelOf(parent));
      if (label >= children.size()) continue;
      for (const int row : children[label]) {
        // a row that would close a cycle
        if (onPath(parent, to[size_t(row)])) continue;
        next.push_back(int(nodes.size()));
        nodes.push_back({row, parent});
      }
    }
    level.swap(next);
  }
  return nodes;
}
