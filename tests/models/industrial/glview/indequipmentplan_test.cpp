// The equipment editors reached on the site plan: a double click on a pipeline, a
// reservoir, a container and valves opens the object's own editor in the object dialog;
// a changed name is saved back into the object, a cancelled one is not.

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

#include "core/kv_application.h"
#include "models/industrial/gui/kv_fr_indequipmentkinds.h"
#include "models/industrial/gui/kv_indgui_testutil.h"
#include "models/industrial/glview/kv_indplanview_fixture.h"
#include "models/industrial/kv_indobject.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_f_objectedit.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_fr_textedit.h"

namespace kvindplanviewtest {
namespace {

using kvindguitest::TModalSteps;
using EquipmentPlanTest = PlanViewTest;

TEST_F(EquipmentPlanTest, DoubleClickOpensTheEquipmentEditorOfEachKind) {
  auto* pipeline = KvNewGraphic<T_kv_Pipeline>(Plan);
  pipeline->GetPoints()->AddPoint(TPoint3(-40, -30, 0));
  pipeline->GetPoints()->AddPoint(TPoint3(-10, -30, 0));
  pipeline->SetParent(Plan);
  T_kv_Reservoir* reservoir = Place<T_kv_Reservoir>(20, 20);
  T_kv_Container* container = Place<T_kv_Container>(-20, 20);
  T_kv_Valves* valves = Place<T_kv_Valves>(25, -25);
  QApplication::processEvents();
  const struct {
    const char* Name;
    T_kv_IndastrialObject* Object;
    double X, Y;
    const QMetaObject* Frame;
  } cases[] = {
      {"pipeline", pipeline, -25, -30, &TFr_kv_PipelineEdit::staticMetaObject},
      {"reservoir", reservoir, 20, 20, &TFr_kv_ReservoirEdit::staticMetaObject},
      {"container", container, -20, 20, &TFr_kv_ContainerEdit::staticMetaObject},
      {"valves", valves, 25, -25, &TFr_kv_ValvesEdit::staticMetaObject},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString before = c.Object->GetName();
    const QMetaObject* shown = nullptr;
    int kind = -1;
    TModalSteps steps({[&](QWidget* w) {
      auto* form = qobject_cast<Tkv_ObjectEditForm*>(w);
      if (auto* error = qobject_cast<TKv_ErrorDialog*>(w)) {
        ADD_FAILURE() << error->GetText().toStdString();
        error->close();
        return;
      }
      ASSERT_TRUE(form);
      auto* frame = qobject_cast<TFr_kv_EquipmentEdit*>(form->Frame());
      ASSERT_TRUE(frame);
      shown = frame->metaObject();
      kind = frame->SubstanceKind();
      EXPECT_FALSE(frame->ReadOnly());
      EXPECT_EQ(frame->Code->GetText(), c.Object->GetCode());
      frame->EditName->Edit()->selectAll();
      frame->EditName->Edit()->insert(QStringLiteral("Отменено"));
      form->Buttons->BtnNo->click();
    }});
    MoveTo(c.X, c.Y);
    QTest::mouseDClick(Window(), Qt::LeftButton, {}, At(c.X, c.Y));
    ASSERT_TRUE(QTest::qWaitFor([&] { return steps.Done(); }, 5000));
    QApplication::processEvents();
    EXPECT_EQ(shown, c.Frame);
    EXPECT_EQ(kind, c.Object->GetSubstanceKind());
    EXPECT_EQ(c.Object->GetName(), before);
  }
  // what the editors made of the application (no connection here) goes with it
  if (KvApplicationIfExists()) FreeKvApplication();
}

}  // namespace
}  // namespace kvindplanviewtest
