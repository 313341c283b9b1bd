#pragma once
// A small calculation for the server tests of the individual-flow model, and a picture
// class that takes any bytes (the PDF renderer is not part of the data library).

#include <QIODevice>
#include <QString>

#include <memory>

#include "graphics/engine/kv_points.h"
#include "graphics/objects/kv_pictures.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"

namespace eteit_chain {

// Calculations are freed through the framework, which may defer it.
struct TModelDeleter {
  void operator()(TkvEteItModel* model) const { TkvCalculation::Free(model); }
};
using TModelPtr = std::unique_ptr<TkvEteItModel, TModelDeleter>;

class TBytesPicture : public TkvPicture {
public:
  using TkvPicture::TkvPicture;

protected:
  bool LoadData(QIODevice*, bool& async) override {
    async = false;
    SetImageSize(10, 10);
    return true;
  }
  bool LoadImage() override { return true; }
};

// A new calculation of three plots 1 → 2 → 3 on its one floor: plot 1 with two persons
// placed by hand, plot 2 with three from its count.
inline void FillChain(TkvEteItModel* model, const QString& name) {
  model->SetName(name);
  model->SetDefaults();
  model->PrepareData();
  TkvEteItLayer* floor = model->Map->GetEteItFloor(0);
  T_kv_EteItPlot* plots[3];
  for (int i = 0; i < 3; ++i) {
    auto* plot = static_cast<T_kv_EteItPlot*>(model->Plots->AddItem(false));
    plot->SetName(QString::number(i + 1));
    plot->SetLayer(floor);
    plot->GetPoints()->SetRect2D(0, i * 5, 4, i * 5 + 3);
    plots[i] = plot;
  }
  plots[0]->LinkTo(plots[1], false, 0);
  plots[1]->LinkTo(plots[2], false, 0);
  plots[0]->set_peoples_manually = true;
  for (int k = 0; k < 2; ++k) {
    auto* person = static_cast<T_kv_People*>(plots[0]->GetPeople()->AddItem(false));
    person->name = QStringLiteral("Человек %1").arg(k + 1);
    person->x = kvDouble(1.0 + k);
  }
  plots[1]->SetPeopleCount(kvInt(3));
}

}  // namespace eteit_chain
