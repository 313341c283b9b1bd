#pragma once
// The map-view frame under Xvfb (xcb) over a field-model drawing with two floors (0 and 3 m,
// the second current), the object tables recording into the frame's history as the editor
// binds them: (-15, -15) .. (15, 15) over the scene window, clicks at drawing coordinates,
// object dialogs answered by the test, message boxes and questions recorded.

#include "../drawing/kv_politems_testutil.h"
#include "../mapcommands/kv_mapcommands_fixture.h"
#include "models/field/ui/kv_polcreators.h"
#include "models/field/ui/kv_polsensorcommands.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_f_objectedit.h"

#include <QPushButton>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace kvmapcreatorstest {

// What the object dialog showed.
struct TDialogSeen {
  int Shown = 0;
  QString Caption;
  QString Frame;
};

// Base: ::testing::Test, or a server fixture for a drawing loaded from the stand-in.
template <class Base>
class TMapCreatorsT : public kvmapcmdtest::TMapModelOn<Base> {
  using Fixture = kvmapcmdtest::TMapModelOn<Base>;

protected:
  using Fixture::Fixture;

  QSize ViewSize() const override { return QSize(400, 400); }

  using Fixture::ClickAt;
  using Fixture::Map;
  using Fixture::Settings;
  using Fixture::Start;

  // The drawing's calculation with its floors; Upper current.
  std::unique_ptr<TkvPolModel> MakeModel() override {
    auto model = std::make_unique<TkvPolModel>();
    TkvPolLayerTable* floors = model->GetMap()->GetFloors();
    this->Ground = static_cast<TkvPolLayer*>(floors->AddItem());
    this->Ground->SetLevel(0);
    TkvPolLayer* upper = this->Upper = static_cast<TkvPolLayer*>(floors->AddItem());
    upper->SetLevel(3);
    upper->Defaults.DefRoomHeight = 2.8;
    upper->Defaults.DefEmbrasureHeight = 2.1;
    upper->Defaults.DefPlotLevel = 1.5;
    floors->SetCurrent(upper);
    return model;
  }

  void SetUp() override {
    Fixture::SetUp();
    if (this->IsSkipped() || this->HasFatalFailure()) return;
    // the object tables record into the frame's history, as the editor binds them
    for (TkvPolMapTable* table : Map()->GetObjectTables()) table->SetHistory(this->History());
    // nothing shown yet: the creators add their kinds
    Settings()->ObjectKinds().SetValue(0);
  }

  TkvPolCommandAddPolyLineObject* StartOutline(TkvPolObjectCreator* creator) {
    return Start(new TkvPolCommandAddPolyLineObject(creator));
  }
  void ClickAll(const std::vector<std::pair<double, double>>& points) {
    for (const auto& [x, y] : points) ClickAt(x, y);
  }

  // The next object dialog: what it shows is noted, then `act` runs; OK when it returns true,
  // "No" otherwise.
  void AnswerDialog(bool ok, std::function<void(Tkv_ObjectEditForm*)> act = {}) {
    this->template OnNextModal<Tkv_ObjectEditForm>([this, ok, act](Tkv_ObjectEditForm* form) {
      ++Dialog.Shown;
      Dialog.Caption = form->windowTitle();
      Dialog.Frame = form->Frame() ? QString::fromLatin1(form->Frame()->metaObject()->className()) : QString();
      if (act) act(form);
      if (ok) QTest::mouseClick(form->Buttons->BtnYes, Qt::LeftButton);
      if (form->isVisible()) form->done(2);
    });
  }

  static TPoint3 Vertex(TkvDBGItem* item, int index) { return item->GetPoints()->GetItem(index)->GetPoint(); }
  static int VertexCount(TkvDBGItem* item) { return item->GetPoints()->GetCount(); }

  TDialogSeen Dialog;
};

using MapCreators = TMapCreatorsT<::testing::Test>;

}  // namespace kvmapcreatorstest
