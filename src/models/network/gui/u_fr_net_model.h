#pragma once
// The network model's editor frame (the shared network editor with the network model's
// data class, pages and export targets).

#include "models/network/gui/kv_netframe.h"
#include "models/network/u_rudoded_net_model.h"

class Tfr_net_model_ : public TkvNetFrame<Raraduru_net_model_calc> {
  Q_OBJECT
public:
  explicit Tfr_net_model_(QWidget* parent = nullptr);

  QAction* Export_RVplus = nullptr;
  QAction* Export_ETE_IT = nullptr;
  QAction* Export_ETE_IS = nullptr;
};
