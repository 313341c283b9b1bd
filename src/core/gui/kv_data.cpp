#include "core/gui/kv_data.h"

namespace kv_data_impl {
TKvData* GInstance = nullptr;
}

TKvData::TKvData(QObject* owner) : QObject(owner) {
  if (!kv_data_impl::GInstance) kv_data_impl::GInstance = this;
}

TKvData::~TKvData() {
  if (kv_data_impl::GInstance == this) kv_data_impl::GInstance = nullptr;
}

TKvData* KvData() { return kv_data_impl::GInstance; }
