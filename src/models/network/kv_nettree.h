#pragma once
// The segment tree of the network evacuation models. People flow from the leaves (start
// segments) to the roots (end segments, at the exits); an opening is a segment of its own
// between a segment and its parent. One tree template serves both models' segment records:
// each record carries its parent pointer and its children array, the tree owns the records.

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "models/legacy/u_j_functions.h"

// The fixed type table: index, code (column type_plot) and the name shown in messages.
struct TkvNetPlotType {
  const char* code;
  const char* name;
};
const std::array<TkvNetPlotType, 6>& kv_net_plot_types();
// Position of the code in the table (exact comparison), -1 when absent.
int32_t kv_net_type_index(const QString& code);
// Code and name of an index; empty for an index outside the table.
QString kv_net_type_code(int32_t index);
QString kv_net_type_name(int32_t index);
inline constexpr int32_t kv_net_opening_type = 1;

// Segment roles, drawn by the scheme views.
enum : int32_t {
  kv_net_role_ordinary = 0,
  kv_net_role_start = 1,
  kv_net_role_end = 2,
  kv_net_role_ordinary_lag = 3,
  kv_net_role_end_lag = 4,
  kv_net_role_opening = 5,
  kv_net_role_opening_root = 6,
};

// The integer a number text starts with: leading blanks and a sign allowed, 0 without
// digits (clamped into int32).
int32_t kv_net_leading_int(const QString& text);
// A new segment id: a GUID in lower case without braces.
QString kv_net_new_segment_id();

struct TkvNetPoint {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

// Geometry that only the cache files carry; never filled from the server.
struct TkvNetGeometry {
  std::vector<TkvNetPoint> points;
  int32_t arrow_edge = 0;
  int32_t flags = 0;
  double values[4] = {0.0, 0.0, 0.0, 0.0};
};

struct TkvNetRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// Hovered and selected segment and opening of a list, kept by the scheme views.
struct TkvNetViewIndices {
  int32_t hovered = -1;
  int32_t hovered_opening = -1;
  int32_t selected = -1;
  int32_t selected_opening = -1;
};

// A hash of an id's UTF-16 units taken eight bytes at a time: ids are GUID texts, and
// Qt's seeded hash and a per-unit FNV both cost more than the whole lookup otherwise.
uint64_t kv_net_id_hash(QStringView id) noexcept;

struct TkvNetIdHash {
  size_t operator()(const QString& id) const noexcept { return static_cast<size_t>(kv_net_id_hash(id)); }
};

// Id -> index of the first segment holding it ("first segment wins" as the linear search).
// A flat open-addressing table of (hash tag, index) pairs; the texts are not copied, so the
// map is valid only while the ids it was built from are alive and unchanged.
class TkvNetIdMap {
public:
  TkvNetIdMap() = default;
  // ids[i] is the id of segment i (a view of its text, which must outlive the map); hashes,
  // when given, holds kv_net_id_hash of each id (taken while the text was still cached).
  explicit TkvNetIdMap(std::vector<QStringView> ids, const std::vector<uint64_t>* hashes = nullptr);
  bool empty() const { return FIds.empty(); }
  int32_t find(QStringView id) const { return find(id, kv_net_id_hash(id)); }
  // hash: kv_net_id_hash(id)
  int32_t find(QStringView id, uint64_t hash) const;

private:
  struct TSlot {
    uint32_t tag = 0;
    int32_t index = -1;  // -1: free
  };
  std::vector<TSlot> FSlots;
  std::vector<QStringView> FIds;  // the texts themselves: a lookup reads no segment
  size_t FMask = 0;
};

// Each segment's parent index by its id_parent, for TkvNetTree::link_tree: -1 for an empty
// id_parent, kv_net_unknown_parent for one that names no segment (the first of equal ids
// wins). The hashes, when given, are kv_net_id_hash of each id and of each non-empty
// id_parent; the views must stay valid during the call.
inline constexpr int32_t kv_net_unknown_parent = -2;
std::vector<int32_t> kv_net_parent_indices(std::vector<QStringView> ids, const std::vector<QStringView>& parents,
                                           const std::vector<uint64_t>* id_hashes = nullptr,
                                           const std::vector<uint64_t>* parent_hashes = nullptr);

template <class P>
class TkvNetTree {
public:
  TkvNetTree() = default;
  TkvNetTree(const TkvNetTree&) = delete;
  TkvNetTree& operator=(const TkvNetTree&) = delete;

  int32_t count() const { return static_cast<int32_t>(FSegments.size()); }
  P* segment(int32_t index) const {
    return index >= 0 && index < count() ? FSegments[static_cast<size_t>(index)].get() : nullptr;
  }
  TkvNetViewIndices segment_view;
  // Every segment that is not an opening, in segment-list order (not owned).
  std::vector<P*> ordinary;
  TkvNetViewIndices ordinary_view;

  void clear_segments() {
    ordinary.clear();
    FSegments.clear();
    FTreeBroken = false;
    segment_view = TkvNetViewIndices{};
    ordinary_view = TkvNetViewIndices{};
  }

  // Valid while the segments and their ids are unchanged.
  TkvNetIdMap id_map() const {
    std::vector<QStringView> ids(FSegments.size());
    for (size_t i = 0; i < FSegments.size(); ++i) ids[i] = FSegments[i]->id;
    return TkvNetIdMap(std::move(ids));
  }
  static int32_t find_id(const TkvNetIdMap& map, const QString& id) { return map.find(id); }

  // Links parents and children from the id_parent texts, then the roles. False when an
  // id_parent names no segment (links set so far stay) or when the links close a cycle
  // (every link is then undone: a walk up or down would never end).
  bool build_tree() {
    std::vector<QStringView> ids(FSegments.size());
    std::vector<QStringView> parents(FSegments.size());
    for (size_t i = 0; i < FSegments.size(); ++i) {
      ids[i] = FSegments[i]->id;
      parents[i] = FSegments[i]->id_parent;
    }
    return link_tree(kv_net_parent_indices(std::move(ids), parents));
  }

  // build_tree with each segment's parent found already (kv_net_parent_indices).
  bool link_tree(const std::vector<int32_t>& parent_of) {
    FTreeBroken = true;
    const int32_t n = count();
    if (static_cast<int32_t>(parent_of.size()) != n) return false;
    for (auto& s : FSegments) {
      s->parent = nullptr;
      s->children.clear();
    }
    std::vector<int32_t> child_count(static_cast<size_t>(n), 0);
    for (int32_t i = 0; i < n; ++i) {
      const int32_t p = parent_of[static_cast<size_t>(i)];
      if (p == -1) continue;
      if (p < 0 || p >= n) return false;
      FSegments[static_cast<size_t>(i)]->parent = FSegments[static_cast<size_t>(p)].get();
      ++child_count[static_cast<size_t>(p)];
    }
    if (has_cycle(parent_of)) {
      for (auto& s : FSegments) s->parent = nullptr;
      assign_roles();
      return false;
    }
    for (int32_t i = 0; i < n; ++i) {
      const int32_t p = parent_of[static_cast<size_t>(i)];
      if (p < 0) continue;
      auto& children = FSegments[static_cast<size_t>(p)]->children;
      if (children.empty()) children.reserve(static_cast<size_t>(child_count[static_cast<size_t>(p)]));
      children.push_back(FSegments[static_cast<size_t>(i)].get());
    }
    assign_roles();
    FTreeBroken = false;
    return true;
  }

  // The last build of the links failed: what links there are do not stand for the
  // id_parent texts, and the list may not be saved until a build succeeds.
  bool tree_broken() const { return FTreeBroken; }

  void assign_roles() {
    for (auto& s : FSegments) {
      if (s->type_index == kv_net_opening_type) {
        s->role = s->parent ? kv_net_role_opening : kv_net_role_opening_root;
        continue;
      }
      s->role = kv_net_role_ordinary;
      if (s->children.empty()) s->role = kv_net_role_start;
      if (!s->parent) s->role = kv_net_role_end;
    }
  }

  void rebuild_ordinary_list() {
    ordinary.clear();
    for (auto& s : FSegments)
      if (s->type_index != kv_net_opening_type) ordinary.push_back(s.get());
  }

  int32_t index_of_segment_id(const QString& id) const {
    for (int32_t i = 0; i < count(); ++i)
      if (FSegments[static_cast<size_t>(i)]->id == id) return i;
    return -1;
  }
  int32_t index_of_segment_number(const QString& number) const {
    for (int32_t i = 0; i < count(); ++i)
      if (FSegments[static_cast<size_t>(i)]->number == number) return i;
    return -1;
  }
  int32_t index_of_segment(const P* s) const {
    if (!s) return -1;
    for (int32_t i = 0; i < count(); ++i)
      if (FSegments[static_cast<size_t>(i)].get() == s) return i;
    return -1;
  }

  // Takes ownership; a segment with an exit opening width gets its opening above it.
  int32_t append_segment(std::unique_ptr<P> s) {
    if (!s) return -1;
    P* raw = s.get();
    FSegments.push_back(std::move(s));
    const int32_t index = count() - 1;
    if (raw->exit_opening_width > 0) insert_opening(raw, raw->exit_opening_width);
    return index;
  }

  // n copies of every value field, without parent or children; the first copy's index.
  int32_t append_segment_copies(const P* s, int32_t n) {
    if (!s || n <= 0) return -1;
    const int32_t first = count();
    FSegments.reserve(FSegments.size() + static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
      auto copy = std::make_unique<P>(*s);
      copy->parent = nullptr;
      copy->children.clear();
      FSegments.push_back(std::move(copy));
    }
    return first;
  }

  bool insert_opening(P* s, double width) {
    if (!s) return false;
    auto owned = std::make_unique<P>();
    P* o = owned.get();
    o->number = s->number + QStringLiteral("д");
    o->people_count = 0;
    o->people_projection = s->people_projection;
    o->width = width;
    o->length = 0.0;
    o->exit_opening_width = 0.0;
    o->type_index = kv_net_opening_type;
    o->crowd = false;
    if constexpr (requires { o->time_start; }) o->time_start = 0.0;
    o->parent = s->parent;
    if (s->parent)
      for (P*& c : s->parent->children)
        if (c == s) c = o;
    s->parent = o;
    o->children.assign(1, s);
    FSegments.push_back(std::move(owned));
    s->exit_opening_width = width;
    return true;
  }

  // Takes away the opening above s (it must hold s alone); s takes its place below the
  // opening's parent and has no opening width any more.
  bool remove_opening(P* s) {
    if (!s || !s->parent || s->parent->type_index != kv_net_opening_type || s->parent->children.size() != 1)
      return false;
    P* o = s->parent;
    P* g = o->parent;
    s->parent = g;
    if (g)
      for (P*& c : g->children)
        if (c == o) c = s;
    std::erase_if(FSegments, [o](const std::unique_ptr<P>& p) { return p.get() == o; });
    rebuild_ordinary_list();
    segment_view = TkvNetViewIndices{};
    ordinary_view = TkvNetViewIndices{};
    s->exit_opening_width = 0.0;
    return true;
  }

  // Removes the segment and the opening above it; its children move to the segment
  // above (first in its children). An opening holding other children is refused.
  bool delete_segment(P* s) {
    const int32_t si = index_of_segment(s);
    if (si < 0) return false;
    P* u = s->parent && s->parent->type_index == kv_net_opening_type ? s->parent : s;
    if (u->type_index == kv_net_opening_type && u->children.size() > 1) return false;
    P* g = u->parent;
    for (P* c : s->children) c->parent = g;
    if (g) {
      std::vector<P*> children = s->children;
      for (P* c : g->children)
        if (c != u) children.push_back(c);
      g->children = std::move(children);
    }
    const P* doomed[2] = {s, u};
    std::erase_if(FSegments, [&](const std::unique_ptr<P>& p) { return p.get() == doomed[0] || p.get() == doomed[1]; });
    // the lists held pointers to the freed segments
    rebuild_ordinary_list();
    segment_view = TkvNetViewIndices{};
    ordinary_view = TkvNetViewIndices{};
    return true;
  }

  // Refuses a child that already has a parent (detach it first) and a child whose subtree
  // holds the parent: either would break the tree.
  bool add_inflow(P* parent, P* child) {
    if (!parent || !child || parent == child || child->parent) return false;
    for (const P* c : parent->children)
      if (c == child) return false;
    if (is_descendant(child, parent)) return false;
    parent->children.push_back(child);
    child->parent = parent;
    return true;
  }

  bool detach_segment(P* s) {
    if (!s || !s->parent) return false;
    auto& siblings = s->parent->children;
    std::erase(siblings, s);
    s->parent = nullptr;
    return true;
  }

  // True when other lies below segment (not segment itself).
  bool is_descendant(const P* segment, const P* other) const {
    if (!segment || !other) return false;
    int32_t steps = count() + 1;  // bounded even on links made by hand
    for (const P* p = other->parent; p && steps > 0; p = p->parent, --steps)
      if (p == segment) return true;
    return false;
  }

  // New lower-case ids for the segment and its subtree, each id_parent its parent's id,
  // parents before children.
  void renew_segment_ids(P* s) {
    if (!s) return;
    for (P* g : subtree_order(s)) {
      g->id = kv_net_new_segment_id();
      if (g->parent) g->id_parent = g->parent->id;
    }
  }

  // The segment and every one below it, depth first in children order, each once.
  std::vector<P*> subtree_order(P* root) const {
    std::vector<P*> out;
    std::vector<P*> stack{root};
    std::unordered_map<const P*, bool> seen;
    while (!stack.empty()) {
      P* g = stack.back();
      stack.pop_back();
      if (!seen.emplace(g, true).second) continue;
      out.push_back(g);
      for (auto it = g->children.rbegin(); it != g->children.rend(); ++it) stack.push_back(*it);
    }
    return out;
  }

  // Every root's tree in list order, parents before children; segments no root reaches
  // (links closing a cycle) are missing from it.
  std::vector<P*> tree_order() const {
    std::vector<P*> out;
    out.reserve(FSegments.size());
    std::unordered_map<const P*, bool> seen;
    seen.reserve(FSegments.size());
    std::vector<P*> stack;
    for (const auto& root : FSegments) {
      if (root->parent) continue;
      stack.assign(1, root.get());
      while (!stack.empty()) {
        P* g = stack.back();
        stack.pop_back();
        if (!seen.emplace(g, true).second) continue;
        out.push_back(g);
        for (auto it = g->children.rbegin(); it != g->children.rend(); ++it) stack.push_back(*it);
      }
    }
    return out;
  }

protected:
  // Replaces the segment list (server rows): no links until build_tree.
  void replace_segments(std::vector<std::unique_ptr<P>> segments) {
    clear_segments();
    FSegments = std::move(segments);
  }
  // Gives the segments away with their links (the records stay where they are).
  std::vector<std::unique_ptr<P>> release_segments() {
    std::vector<std::unique_ptr<P>> out = std::move(FSegments);
    clear_segments();
    return out;
  }

private:
  static bool has_cycle(const std::vector<int32_t>& parent_of) {
    // 0 unvisited, 1 on the walk that starts at `start`, 2 known to reach a root
    std::vector<int32_t> state(parent_of.size(), 0);
    std::vector<int32_t> walk_of(parent_of.size(), -1);
    for (size_t start = 0; start < parent_of.size(); ++start) {
      int32_t i = static_cast<int32_t>(start);
      while (i >= 0 && state[static_cast<size_t>(i)] == 0) {
        state[static_cast<size_t>(i)] = 1;
        walk_of[static_cast<size_t>(i)] = static_cast<int32_t>(start);
        i = parent_of[static_cast<size_t>(i)];
      }
      if (i >= 0 && state[static_cast<size_t>(i)] == 1 && walk_of[static_cast<size_t>(i)] == static_cast<int32_t>(start))
        return true;
      for (int32_t j = static_cast<int32_t>(start); j >= 0 && state[static_cast<size_t>(j)] == 1;
           j = parent_of[static_cast<size_t>(j)])
        state[static_cast<size_t>(j)] = 2;
    }
    return false;
  }

  std::vector<std::unique_ptr<P>> FSegments;
  bool FTreeBroken = false;
};
