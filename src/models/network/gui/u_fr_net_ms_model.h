#pragma once
// The multi-stream network model's editor frame: the network editor with the multi-stream
// data class, the start-time column, the results read only on their page and its own
// export targets.

#include "models/network/gui/kv_netframe.h"
#include "models/network/u_rudoded_net_ms_model.h"

class Tfr_net_ms_model_ : public TkvNetFrame<Raraduru_net_ms_model_calc> {
  Q_OBJECT
public:
  explicit Tfr_net_ms_model_(QWidget* parent = nullptr);

  QAction* Export_RV = nullptr;
  QAction* Export_ETE_IT = nullptr;
};
