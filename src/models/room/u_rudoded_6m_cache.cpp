// Local cache files of the room model: CPE (inputs, loads and result rows) and REPORT
// (report orders), each headed by the server stamp of the version it holds.

#include <QFileInfo>

#include "core/kv_application.h"
#include "models/common/kv_modelcache.h"
#include "models/common/kv_modelorders.h"
#include "models/room/u_rudoded_6m_model.h"

namespace {

constexpr char kTag6m[] = "_TF_CALC_OFP_6M_";

using TLoadRec = _RARADURU_6M_MODEL_COMBUSTIBLE_SUBSTANCE_;
using TResRec = _RARADURU_6M_MODEL_DATA_RES_;

}  // namespace

QString Raraduru_6m_model_calc::cache_file_name(bool report) const {
  const QString folder = !cache_folder.isEmpty() ? cache_folder
                         : KvApplication()     ? KvApplication()->DataFolder()
                                               : QString();
  return kv_cache_file_name(folder, kTag6m, report ? TkvCachePart::Report : TkvCachePart::Cpe, params.id);
}

void Raraduru_6m_model_calc::cache_read_stamps() {
  cache_stamps.Calc = kv_cache_read_stamp(cache_file_name(false));
  cache_stamps.Res.clear();
  cache_stamps.Data.clear();
  cache_stamps.Report = kv_cache_read_stamp(cache_file_name(true));
  // a missing file's empty stamp matches nothing; a damaged one is found when it is read
  cache_cpe_found = !cache_file_name(false).isEmpty() && QFileInfo::exists(cache_file_name(false));
  cache_report_found = !cache_file_name(true).isEmpty() && QFileInfo::exists(cache_file_name(true));
}

bool Raraduru_6m_model_calc::cache_read_cpe() {
  const QString stamp = server_stamps.Calc;
  bool read = false;
  const bool whole = kv_cache_read_file(cache_file_name(false), [&](TkvCacheReader& r) {
    if (r.text() != stamp) return;
    if (loaded_stamps.Calc == stamp) {  // already held
      read = true;
      return;
    }
    _RARADURU_6M_MODEL_CALC_PARAMETR_ p = params;
    // the free volume is the load's product of the room's sizes: of unset ones (the NULL
    // marker) it is infinite or NaN, and is stored so
    r.fields(room_model_param_fields(), p, {&_RARADURU_6M_MODEL_CALC_PARAMETR_::free_volume});
    r.int32();  // reserved
    p.fire_extinguishing_device = r.flag();
    TkvRecordArray<TLoadRec> new_loads;
    new_loads.add(r.count(kv_cache_min_bytes(room_model_load_fields())));
    for (TLoadRec& load : new_loads) r.fields(room_model_load_fields(), load);
    TkvRecordArray<TResRec> new_rows;
    new_rows.add(r.count(kv_cache_min_bytes(room_model_res_fields())));
    for (TResRec& row : new_rows) r.fields(room_model_res_fields(), row);
    r.expect_end();
    // the whole file has read: only now does the object change
    p.spill_square_by_hand = params.spill_square_by_hand;
    p.report_options = params.report_options;
    params = std::move(p);
    loads = std::move(new_loads);
    results.rows = std::move(new_rows);
    read = true;
  });
  if (!whole || !read) {
    cache_cpe_found = false;
    return false;
  }
  if (loaded_stamps.Calc != stamp) {
    report_format_from_xml(params.report_format, params.report_options);
    analyse_results();
    validate();
    loaded_stamps.Calc = stamp;
  }
  cache_stamps.Calc = stamp;
  return true;
}

bool Raraduru_6m_model_calc::cache_read_report() {
  const QString stamp = server_stamps.Report;
  bool read = false;
  TkvRecordArray<_RARADURU_6M_MODEL_FILES_REPORT_OPTIONS> orders;
  const bool whole = kv_cache_read_file(cache_file_name(true), [&](TkvCacheReader& r) {
    if (r.text() != stamp) return;
    orders.add(r.count(kv_cache_order_min_bytes));
    for (auto& order : orders) kv_cache_read_order(r, order);
    r.expect_end();
    read = true;
  });
  if (!whole || !read) {
    cache_report_found = false;
    return false;
  }
  for (auto& order : orders) {
    report_format_from_xml(order.data, order.format);
    order.status_text = kv_orders::status_text(order.status, order.send_email);
  }
  reports = std::move(orders);
  report_index = -1;
  cache_stamps.Report = stamp;
  loaded_stamps.Report = stamp;
  return true;
}

void Raraduru_6m_model_calc::cache_write() {
  // a part never read ("-1") has nothing to store; every load goes in, known to the
  // catalogue or not: a run calculation keeps its own
  if (loaded_stamps.Calc != QLatin1String("-1") && (loaded_stamps.Calc != cache_stamps.Calc || !cache_cpe_found)) {
    const bool written = kv_cache_write_file(cache_file_name(false), [this](TkvCacheWriter& w) {
      w.text(loaded_stamps.Calc);
      w.fields(room_model_param_fields(), params);
      w.int32(0);  // reserved
      w.flag(params.fire_extinguishing_device);
      w.int32(loads.count());
      for (const TLoadRec& load : loads) w.fields(room_model_load_fields(), load);
      w.int32(results.count());
      for (const TResRec& row : results.rows) w.fields(room_model_res_fields(), row);
    });
    if (written) {
      cache_stamps.Calc = loaded_stamps.Calc;
      cache_cpe_found = true;
    }
  }
  if (loaded_stamps.Report != QLatin1String("-1") &&
      (loaded_stamps.Report != cache_stamps.Report || !cache_report_found)) {
    const bool written = kv_cache_write_file(cache_file_name(true), [this](TkvCacheWriter& w) {
      w.text(loaded_stamps.Report);
      w.int32(reports.count());
      for (const auto& order : reports) kv_cache_write_order(w, order);
    });
    if (written) {
      cache_stamps.Report = loaded_stamps.Report;
      cache_report_found = true;
    }
  }
}
