// Local cache files of the multi-stream network model: CPE (parameters and segments), RES
// (stream results and compositions) and REPORT (report orders). Ids, type codes and stream
// names go in as 8-bit texts in UTF-8, so no stream name is lost to a code page.

#include "models/network/kv_netcache_impl.h"
#include "models/network/u_rudoded_net_ms_model.h"

namespace {

using TMsCacheCalc = Raraduru_net_ms_model_calc;
using TMsCachePlot = _RARADURU_NET_MS_MODEL_PLOT_;
using TMsCacheStream = _RARADURU_NET_MS_MODEL_STREAM_;
using TMsCachePair = _RARADURU_NET_MS_MODEL_STREAM_PAIR_;

// Stores a calculation as three binary parts, each headed by the stamp of the data it holds, and
// restores it from them. The write functions fix the field order, and the reader bodies repeat it
// exactly, so a field added on one side must be added at the same place on the other. The CPE and
// RES readers parse into local variables first and assign members only once the whole file has
// been read, setting the loaded stamp last. Stream rows refer to segments by position, so CPE must
// be in place before RES is read.
constexpr char kTagNetMs[] = "_TF_CALC_OFP_NET_MS_";

// The smallest segment record, with all texts empty: three 4-byte text lengths, the number's
// length, people_count, four reals and the length of id_res_stream make 12 + 4 + 4 + 32 + 4 = 56
// bytes. Adding a field to write_ms_cpe changes this sum.
constexpr int64_t kMsSegmentMinBytes = 3 * 4 + 4 + 4 + 4 * 8 + 4;
// Same reckoning for a stream row: 4 + 48 + 4 + 16 + 4 + 4 + 1 + 8 + 4 = 93 bytes with both texts
// empty.
constexpr int64_t kMsStreamMinBytes = 4 + 6 * 8 + 4 + 2 * 8 + 4 + 4 + 1 + 8 + 4;
constexpr int64_t kMsPairBytes = 2 * 4;
// Progress of the segment reading: 20 to 70 as the network model's reader.
constexpr int32_t kMsProgressStep = 1000;

QByteArray to_8bit(const QString& text) { return text.toUtf8(); }
QString from_8bit(const QByteArray& bytes) { return QString::fromUtf8(bytes); }

// The field order is the file format that cache_read_cpe_body expects. type_index and the tree
// links are not written, since the reader derives them again from type_plot and the ids.
void write_ms_cpe(const TMsCacheCalc& c, TkvCacheWriter& w) {
  w.text(c.id);
  w.text(c.id_parent);
  w.text(c.name);
  w.text(c.description);
  w.text(c.after_calc_mode);
  w.text(c.report_format);
  w.int32(c.id_mobility_group);
  w.real(c.people_projection);
  w.flag(c.has_crowd);
  w.int32(c.id_last_status);
  w.text(c.result_stream_name);
  w.text(c.result_stream_composition_name);
  w.int32(c.count());
  for (int32_t i = 0; i < c.count(); ++i) {
    const TMsCachePlot& s = *c.segment(i);
    w.ansi(to_8bit(s.id));
    w.ansi(to_8bit(s.id_parent));
    w.ansi(to_8bit(s.type_plot));
    w.text(s.number);
    w.int32(s.people_count);
    w.real(s.people_projection);
    w.real(s.width);
    w.real(s.length);
    // Written as held in memory, already in seconds, so the cache reader must not scale it as
    // read_rows does.
    w.real(s.time_start);
    w.ansi(to_8bit(s.id_res_stream));
  }
}

// Rows go out in their sorted order with first_row and crowding_time already computed, so the
// reader neither sorts nor derives them again. segment_number is left out because it can be taken
// from the segment.
void write_ms_res(const TMsCacheCalc& c, TkvCacheWriter& w) {
  w.int32(c.stream_results.count());
  for (const TMsCacheStream& s : c.stream_results) {
    w.ansi(to_8bit(s.id_plot));
    w.real(s.time_coming);
    w.real(s.transit_time);
    w.real(s.time_lag);
    w.real(s.flux_density);
    w.real(s.intensity);
    w.real(s.speed);
    w.int32(s.people_count);
    w.real(s.people_projection);
    w.real(s.time_exit);
    w.ansi(to_8bit(s.name));
    w.int32(s.int_id);
    w.flag(s.first_row);
    w.real(s.crowding_time);
    w.int32(s.segment_index);
  }
  w.int32(c.compositions.count());
  for (const TMsCachePair& p : c.compositions) {
    w.int32(p.int_id_stream);
    w.int32(p.int_id_stream_child);
  }
}

}  // namespace

QString Raraduru_net_ms_model_calc::cache_file_name(TkvCachePart part) const {
  return kv_net_cache::file_name(cache_folder, kTagNetMs, part, id);
}

void Raraduru_net_ms_model_calc::cache_read_stamps() {
  kv_net_cache::read_stamps(*this, {TkvCachePart::Cpe, TkvCachePart::Res, TkvCachePart::Report});
}

bool Raraduru_net_ms_model_calc::cache_matches(TkvCachePart part) const { return kv_net_cache::matches(*this, part); }

bool Raraduru_net_ms_model_calc::cache_read_cpe(TkvNetProgress* progress) {
  if (progress) progress->set_position(0);
  return kv_net_cache::read_part(*this, TkvCachePart::Cpe, [&](TkvCacheReader& r, const QString& head) {
    // Returning true without parsing keeps the segments in memory, and pointers to them,
    // untouched.
    if (head == loaded_stamps.Calc) return true;  // already held
    cache_read_cpe_body(r, head, progress);
    return true;
  });
}

// Precondition: the head has been taken from the reader, which stands at the first text. Up to the
// tree building only locals change, so an exception from a damaged file leaves the previous
// calculation whole.
void Raraduru_net_ms_model_calc::cache_read_cpe_body(TkvCacheReader& r, const QString& head,
                                                     TkvNetProgress* progress) {
  QString texts[8];
  QString* t = texts;
  // The six texts come in the order id, id_parent, name, description, after_calc_mode,
  // report_format; the two result names follow later, after the status.
  for (int k = 0; k < 6; ++k) *t++ = r.text();
  const int32_t group = r.int32();
  const double projection = r.real();
  const bool crowd = r.flag();
  const int32_t status = r.int32();
  texts[6] = r.text();
  texts[7] = r.text();
  if (progress) progress->set_position(20);
  const int32_t n = r.count(kMsSegmentMinBytes);
  std::vector<std::unique_ptr<TMsCachePlot>> list;
  list.reserve(static_cast<size_t>(n));
  kv_net_cache::TkvNetReadIds ids;
  ids.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    auto s = std::make_unique<TMsCachePlot>();
    s->id = from_8bit(r.ansi());
    s->id_parent = from_8bit(r.ansi());
    s->type_plot = from_8bit(r.ansi());
    s->number = r.text();
    s->people_count = r.int32();
    s->people_projection = r.real();
    s->width = r.real();
    s->length = r.real();
    s->time_start = r.real();
    s->id_res_stream = from_8bit(r.ansi());
    s->type_index = kv_net_type_index(s->type_plot);
    // The ids have to be collected before the move below, which leaves s empty.
    ids.add(*s);
    list.push_back(std::move(s));
    // Reported on each thousandth segment: with n = 4000 and i = 1000 this gives 20 + 50000 / 4000
    // = 32. The 64-bit product cannot overflow for a large i, and n is above zero inside the loop.
    if (progress && i % kMsProgressStep == 0) progress->set_position(20 + static_cast<int32_t>(50LL * i / n));
  }
  r.expect_end();
  // The tree is built on the local list, ahead of the first member assignment below.
  list = kv_net_cache::built_tree(std::move(list), std::move(ids));

  id = texts[0];
  id_parent = texts[1];
  name = texts[2];
  description = texts[3];
  after_calc_mode = texts[4];
  report_format = texts[5];
  id_mobility_group = group;
  people_projection = projection;
  has_crowd = crowd;
  id_last_status = status;
  result_stream_name = texts[6];
  result_stream_composition_name = texts[7];
  set_segments(std::move(list));
  if (count() > 0) rebuild_ordinary_list();
  if (progress) progress->set_position(70);
  report_format_from_xml(report_format, report_options);
  validate();
  // Set last, so the stamp never names data that is only partly in place.
  loaded_stamps.Calc = head;
}

bool Raraduru_net_ms_model_calc::cache_read_res() {
  return kv_net_cache::read_part(*this, TkvCachePart::Res, [&](TkvCacheReader& r, const QString& head) {
    // Unwanted results are not parsed, and the caller sees the part as not taken.
    if (!want_results) return false;
    cache_read_res_body(r, head);
    return true;
  });
}

// Needs the segment list the file was written with, because each row's segment_index is looked up
// in the current list.
void Raraduru_net_ms_model_calc::cache_read_res_body(TkvCacheReader& r, const QString& head) {
  TkvRecordArray<TMsCacheStream> streams;
  // All slots are created up front and then filled in place; the count is read against the minimum
  // row size.
  streams.add(r.count(kMsStreamMinBytes));
  for (TMsCacheStream& s : streams) {
    s.id_plot = from_8bit(r.ansi());
    s.time_coming = r.real();
    s.transit_time = r.real();
    s.time_lag = r.real();
    s.flux_density = r.real();
    s.intensity = r.real();
    s.speed = r.real();
    s.people_count = r.int32();
    s.people_projection = r.real();
    s.time_exit = r.real();
    s.name = from_8bit(r.ansi());
    s.int_id = r.int32();
    s.first_row = r.flag();
    s.crowding_time = r.real();
    s.segment_index = r.int32();
    // a row of no segment of this list names none (its index is kept out of reach)
    const TMsCachePlot* plot = segment(s.segment_index);
    if (!plot) s.segment_index = -1;
    s.segment_number = plot ? plot->number : QString();
  }
  TkvRecordArray<TMsCachePair> pairs;
  pairs.add(r.count(kMsPairBytes));
  for (TMsCachePair& p : pairs) {
    p.int_id_stream = r.int32();
    p.int_id_stream_child = r.int32();
  }
  r.expect_end();
  stream_results = std::move(streams);
  compositions = std::move(pairs);
  // The results are tracked by the Data stamp, not by Res, here as in load and cache_res_bytes.
  loaded_stamps.Data = head;
}

bool Raraduru_net_ms_model_calc::cache_read_report() {
  return kv_net_cache::read_part(*this, TkvCachePart::Report, [&](TkvCacheReader& r, const QString& head) {
    cache_read_report_body(r, head);
    return true;
  });
}

void Raraduru_net_ms_model_calc::cache_read_report_body(TkvCacheReader& r, const QString& head) {
  reports = kv_net_cache::read_orders(*this, r);
  // The old index pointed into the list just replaced.
  report_index = -1;
  loaded_stamps.Report = head;
}

// Call it after the loaded stamps are set. The parameters and the orders are handed on whatever
// the status; results only for statuses 3 to 6, so a calculation at status 2 gets no RES part from
// here.
void Raraduru_net_ms_model_calc::cache_write() {
  kv_net_cache::write_part(*this, TkvCachePart::Cpe, [this](TkvCacheWriter& w) { write_ms_cpe(*this, w); });
  // results of a finished (or stopped) calculation only, and only when they were wanted
  if (want_results && id_last_status > 2 && id_last_status < 7)
    kv_net_cache::write_part(*this, TkvCachePart::Res, [this](TkvCacheWriter& w) { write_ms_res(*this, w); });
  kv_net_cache::write_part(*this, TkvCachePart::Report,
                           [this](TkvCacheWriter& w) { kv_net_cache::write_orders(*this, w); });
}

// Gives the head followed by the body, the layout that the reader takes apart as head and
// cache_read_cpe_body.
QByteArray Raraduru_net_ms_model_calc::cache_cpe_bytes() const {
  TkvCacheWriter w;
  w.text(loaded_stamps.Calc);
  write_ms_cpe(*this, w);
  return w.bytes();
}

QByteArray Raraduru_net_ms_model_calc::cache_res_bytes() const {
  TkvCacheWriter w;
  w.text(loaded_stamps.Data);
  write_ms_res(*this, w);
  return w.bytes();
}

QByteArray Raraduru_net_ms_model_calc::cache_report_bytes() const {
  TkvCacheWriter w;
  w.text(loaded_stamps.Report);
  kv_net_cache::write_orders(*this, w);
  return w.bytes();
}
