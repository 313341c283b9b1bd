#pragma once
// A small calculation for the server tests of the individual-flow model, and a picture
// class that takes any bytes (the PDF renderer is not part of the data library).

#include <QIODevice>
#include <QString>

#include <algorithm>
#include <memory>
#include <vector>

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

// A new calculation of plots 1 → 2 → … → count (three unless told) on its one floor: plot 1
// with two persons placed by hand, plot 2 with three from its count.
inline void FillChain(TkvEteItModel* model, const QString& name, int count = 3) {
  model->SetName(name);
  model->SetDefaults();
  model->PrepareData();
  TkvEteItLayer* floor = model->Map->GetEteItFloor(0);
  std::vector<T_kv_EteItPlot*> plots;
  for (int i = 0; i < std::max(count, 2); ++i) {
    auto* plot = static_cast<T_kv_EteItPlot*>(model->Plots->AddItem(false));
    plot->SetName(QString::number(i + 1));
    plot->SetLayer(floor);
    plot->GetPoints()->SetRect2D(0, i * 5, 4, i * 5 + 3);
    if (!plots.empty()) plots.back()->LinkTo(plot, false, 0);
    plots.push_back(plot);
  }
  plots[0]->set_peoples_manually = true;
  for (int k = 0; k < 2; ++k) {
    auto* person = static_cast<T_kv_People*>(plots[0]->GetPeople()->AddItem(false));
    person->SetNameText(QStringLiteral("Человек %1").arg(k + 1));
    person->x = kvDouble(1.0 + k);
  }
  plots[1]->SetPeopleCount(kvInt(3));
}

}  // namespace eteit_chain
