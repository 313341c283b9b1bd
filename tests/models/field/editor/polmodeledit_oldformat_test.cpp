// A calculation stored in the older format (the demo's "Пожар на складе (старый формат)")
// opens in its editor with its fire plane, and its start button starts it: the check before
// the start finds the plane in its room, the stand-in computes the calculation.

#include <QPushButton>

#include "kv_poleditor_fixture.h"
#include "models/field/calc/kv_polmodelresult.h"
#include "models/field/drawing/kv_polfireplane.h"
#include "models/field/drawing/kv_polsensors.h"

namespace polmodeledit_oldformat_test {

const QString kDemoOld = QStringLiteral("df000000-0000-4000-8000-000000000890");

class PolEditorOldFormat : public kvpoleditortest::PolEditor {
protected:
  void SetUp() override {
    PolEditor::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(FDemo->Load({QStringLiteral("89_field_old_format.sql")}));
  }
};

TEST_F(PolEditorOldFormat, OpensWithItsFirePlaneAndStarts) {
  TFr_kv_PolModelEdit* editor = Open(Demo(kDemoOld));
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(Model()->IsOldFormat());
  ASSERT_EQ(Model()->StatusValue(), 0);
  TkvPolFirePlane* plane = Model()->GetMap()->GetFirePlane();
  EXPECT_NE(plane, nullptr);
  if (plane) EXPECT_EQ(plane->GetRoom() ? plane->GetRoom()->GetName() : QString(), "Помещение 1");
  ClickTab(editor, editor->TabMap);
  ASSERT_TRUE(editor->BtnStartCalculation->isVisible());
  TErrorDialogClicker clicker(true);
  QTest::mouseClick(editor->BtnStartCalculation, Qt::LeftButton);
  // started and read again with its results, or refused by the check
  ASSERT_TRUE(WaitEvents([this, &clicker] {
    const bool refused = clicker.ContinueOffered.contains(false);
    return TCalcThread::RunningCount() == 0 && FCalc->State() == csReady && (refused || Model()->GetResults());
  }));
  // the check's notes let the start go on
  EXPECT_FALSE(clicker.ContinueOffered.contains(false));
  EXPECT_EQ(ServerStatus(), "3") << Errors.join('\n').toStdString();
  EXPECT_FALSE(editor->BtnStartCalculation->isVisibleTo(editor));
  EXPECT_TRUE(Shown(editor, editor->TabNve));
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

}  // namespace polmodeledit_oldformat_test
