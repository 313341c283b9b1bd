#pragma once
// The checks of an individual-flow plot network before a save or a start: the plot check,
// the person check, whether a person gets through a plot, duplicate plot numbers and the
// walk of every group of people along its routes, which counts the people passing each
// plot. The members live in the plot and person classes; their code is in
// kv_eteitchecks.cpp.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/kv_errorlist.h"

// The editor's go-to handlers the check entries carry.
struct TkvEteItLocator {
  TkvErrorGoToEvent Plot;
  TkvErrorGoToEvent Link;
  TkvErrorGoToEvent Person;
};

namespace kv_eteit {
// Levels of the entries: a remark, an error that blocks the start, one that blocks the save.
constexpr int CheckRemark = 2;
constexpr int CheckNoStart = 3;
constexpr int CheckNoSave = 4;

// Route counts stop at the largest value rather than wrap: 63 forks in a row have more.
inline int64_t SaturatedAdd(int64_t a, int64_t b) {
  return a > std::numeric_limits<int64_t>::max() - b ? std::numeric_limits<int64_t>::max() : a + b;
}

// The part of a directed graph reached from some nodes, with its strongly connected
// components (Tarjan's, without recursion: a chain of 10,000 plots is deep). Nodes are
// numbered in the order found; components are numbered sinks first, so a node's
// successors outside its component have smaller component numbers.
template <class Node>
class TStrongComponents {
public:
  // successors(node, out) appends the nodes the node leads to (a null one is passed over),
  // once per edge.
  template <class Successors>
  TStrongComponents(const std::vector<Node*>& starts, Successors successors) {
    std::vector<int> low;
    std::vector<char> onStack;
    std::vector<int> stack;
    std::vector<std::pair<int, size_t>> frames;  // node, next edge
    std::vector<Node*> targets;
    auto discover = [&](Node* node) {
      const int id = int(FNodes.size());
      FIds.emplace(node, id);
      FNodes.push_back(node);
      FFirstEdge.push_back(targets.size());
      successors(node, targets);
      FEndEdge.push_back(targets.size());
      low.push_back(id);
      onStack.push_back(1);
      stack.push_back(id);
      frames.emplace_back(id, FFirstEdge.back());
      FComponent.push_back(-1);
    };
    for (Node* start : starts) {
      if (!start || FIds.count(start))
        continue;
      discover(start);
      while (!frames.empty()) {
        const int id = frames.back().first;
        if (size_t& next = frames.back().second; next < FEndEdge[size_t(id)]) {
          Node* to = targets[next++];
          if (!to)
            continue;
          if (const auto found = FIds.find(to); found == FIds.end())
            discover(to);
          else if (onStack[size_t(found->second)])
            low[size_t(id)] = std::min(low[size_t(id)], found->second);
          continue;
        }
        frames.pop_back();
        if (low[size_t(id)] == id) {
          int member = -1;
          do {
            member = stack.back();
            stack.pop_back();
            onStack[size_t(member)] = 0;
            FComponent[size_t(member)] = FSizes.size();
          } while (member != id);
          FSizes.push_back(0);
        }
        if (!frames.empty())
          low[size_t(frames.back().first)] = std::min(low[size_t(frames.back().first)], low[size_t(id)]);
      }
    }
    for (const int component : FComponent)
      ++FSizes[size_t(component)];
    FTargets.reserve(targets.size());
    for (Node* to : targets)
      FTargets.push_back(to ? FIds.at(to) : -1);
  }

  int Count() const { return int(FNodes.size()); }
  Node* NodeOf(int id) const { return FNodes[size_t(id)]; }
  // -1 for a node not reached.
  int IdOf(const Node* node) const {
    const auto found = FIds.find(node);
    return found == FIds.end() ? -1 : found->second;
  }
  size_t Component(int id) const { return FComponent[size_t(id)]; }
  size_t ComponentCount() const { return FSizes.size(); }
  int ComponentSize(size_t component) const { return FSizes[component]; }
  // Calls f(successorId) for every edge from the node (-1 for a null successor).
  template <class F>
  void ForEachSuccessor(int id, F f) const {
    for (size_t k = FFirstEdge[size_t(id)]; k < FEndEdge[size_t(id)]; ++k)
      f(FTargets[k]);
  }

private:
  std::unordered_map<const Node*, int> FIds;
  std::vector<Node*> FNodes;
  std::vector<size_t> FFirstEdge;
  std::vector<size_t> FEndEdge;
  std::vector<int> FTargets;
  std::vector<size_t> FComponent;
  std::vector<int> FSizes;
};
}  // namespace kv_eteit
