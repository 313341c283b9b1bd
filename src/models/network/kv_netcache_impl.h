#pragma once
// What the cache files of both network models share: the stamp a file is headed by, the
// reading of one file (head first, the body only when the head is the server's) and the
// check that a cached tree builds before the object takes it.

#include <QString>

#include <initializer_list>
#include <memory>
#include <type_traits>
#include <vector>

#include "core/kv_sharedtexts.h"
#include "db/kv_dbfiletable.h"
#include "models/common/kv_modelcache.h"
#include "models/common/kv_modelorders.h"
#include "models/network/kv_nettree.h"
#include "platform/sysutils.h"

namespace kv_net_cache {

// The stamp that guards a file: CPE the calculation data, RES the time-series data (the
// stream results), REPORT the report orders.
inline QString& stamp(TFileChanges& s, TkvCachePart part) {
  switch (part) {
    case TkvCachePart::Cpe: return s.Calc;
    case TkvCachePart::Res:
    case TkvCachePart::Data: return s.Data;
    case TkvCachePart::Report: break;
  }
  return s.Report;
}
inline const QString& stamp(const TFileChanges& s, TkvCachePart part) {
  return stamp(const_cast<TFileChanges&>(s), part);
}

// The file of a kind of data under cache_folder, or the program's Data folder when that is empty.
QString file_name(const QString& cache_folder, const char* tag, TkvCachePart part, const QString& id);
bool file_exists(const QString& name);

[[noreturn]] inline void raise_damaged() { throw Exception(kvsReadError); }

// An index stored in a file must name an element (or be -1).
inline int32_t checked_index(int32_t index, int32_t count) {
  if (index < -1 || index >= count) raise_damaged();
  return index;
}

// The ids of a file's segments taken as each segment is read, while its texts are still in
// the cache: linking the tree afterwards reads no segment and a parent's text only to
// compare it.
struct TkvNetReadIds {
  std::vector<QStringView> id_text;
  std::vector<QStringView> parent_text;
  std::vector<uint64_t> id;
  std::vector<uint64_t> parent;
  void reserve(size_t n) {
    id_text.reserve(n);
    parent_text.reserve(n);
    id.reserve(n);
    parent.reserve(n);
  }
  // The segment's texts stay where they are until the tree is built.
  template <class P>
  void add(const P& s) {
    id_text.push_back(s.id);
    parent_text.push_back(s.id_parent);
    id.push_back(kv_net_id_hash(s.id));
    parent.push_back(s.id_parent.isEmpty() ? 0 : kv_net_id_hash(s.id_parent));
  }
};

// The segments of a file linked on their own: a tree that does not build (an unknown
// parent, a cycle) makes the file damaged before the object has changed.
template <class P>
std::vector<std::unique_ptr<P>> built_tree(std::vector<std::unique_ptr<P>> list, TkvNetReadIds ids) {
  struct TProbe : TkvNetTree<P> {
    using TkvNetTree<P>::replace_segments;
    using TkvNetTree<P>::release_segments;
  } probe;
  if (list.empty()) return list;
  const std::vector<int32_t> parent_of =
      kv_net_parent_indices(std::move(ids.id_text), ids.parent_text, &ids.id, &ids.parent);
  probe.replace_segments(std::move(list));
  if (!probe.link_tree(parent_of)) raise_damaged();
  return probe.release_segments();
}

// The stamps of the files that exist (empty for the others), with found flags.
template <class C>
void read_stamps(C& c, std::initializer_list<TkvCachePart> parts) {
  for (QString* s : {&c.cache_stamps.Calc, &c.cache_stamps.Res, &c.cache_stamps.Data, &c.cache_stamps.Report})
    s->clear();
  for (bool& f : c.cache_found) f = false;
  for (TkvCachePart part : parts) {
    const QString name = c.cache_file_name(part);
    c.cache_found[static_cast<int>(part)] = file_exists(name);
    stamp(c.cache_stamps, part) = kv_cache_read_stamp(name);
  }
}

template <class C>
bool matches(const C& c, TkvCachePart part) {
  // a missing file's stamp is empty too, and must not match an empty stamp of the server
  return c.cache_found[static_cast<int>(part)] && stamp(c.cache_stamps, part) == stamp(c.server_stamps, part);
}

// Reads one file: the head goes to the cache stamp; `body` runs only when the head is the
// server's. A missing or damaged file leaves the cache stamp empty and the data unread.
template <class C, class Body>
bool read_part(C& c, TkvCachePart part, Body&& body) {
  bool taken = false;
  const bool whole = kv_cache_read_file(c.cache_file_name(part), [&](TkvCacheReader& r) {
    const QString head = r.text();
    stamp(c.cache_stamps, part) = head;
    if (head != stamp(c.server_stamps, part)) return;
    taken = body(r, head);
  });
  if (!whole) {
    stamp(c.cache_stamps, part).clear();
    c.cache_found[static_cast<int>(part)] = false;
    return false;
  }
  return taken;
}

// Writes one file headed by the memory stamp when it differs from the cache's (or the file
// is missing); a file that cannot be written is left as it was.
template <class C, class Write>
void write_part(C& c, TkvCachePart part, Write&& write) {
  const QString head = stamp(c.loaded_stamps, part);
  if (head == stamp(c.cache_stamps, part) && c.cache_found[static_cast<int>(part)]) return;
  const bool written = kv_cache_write_file(c.cache_file_name(part), [&](TkvCacheWriter& w) {
    w.text(head);
    write(w);
  });
  if (!written) return;
  stamp(c.cache_stamps, part) = head;
  c.cache_found[static_cast<int>(part)] = true;
}

template <class C>
void write_orders(const C& c, TkvCacheWriter& w) {
  w.int32(c.reports.count());
  for (const auto& order : c.reports) kv_cache_write_order(w, order);
}

// The orders of a REPORT body, options parsed and status texts set; committed by the caller.
template <class C>
auto read_orders(C& c, TkvCacheReader& r) {
  std::remove_reference_t<decltype(c.reports)> orders;
  orders.add(r.count(kv_cache_order_min_bytes));
  for (auto& order : orders) kv_cache_read_order(r, order);
  r.expect_end();
  for (auto& order : orders) {
    c.report_format_from_xml(order.data, order.options);
    order.status_text = kv_orders::status_text(order.status, order.send_email);
  }
  return orders;
}

}  // namespace kv_net_cache
