#pragma once
// The object editors' tests: a drawing with a calculation side that keeps the flame
// height, rooms made by plan rectangle, editors opened on objects as the dialog opens
// them, and typing into their edits as a user does.

#include "core/kv_convert.h"
#include "models/field/drawing/kv_polembrasures.h"
#include "models/field/drawing/kv_polkinds.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polmodellink.h"
#include "models/field/drawing/kv_polrooms.h"
#include "models/field/ui/kv_polui_testutil.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_textedit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace kvpolobjtest {

using kvpoltest::Rect;

// The calculation's side: the flame height in memory, every change counted.
class TFlameModel : public IkvPolModelLink {
 public:
  kvDouble GetFlameHeight() const override { return Flame; }
  void SetFlameHeight(const kvDouble& value) override {
    if (value == Flame) return;
    Flame = value;
    ++Changes;
  }
  kvInt GetVersion() const override { return 1; }
  kvDouble GetDrawingScale() const override { return 1.0; }

  kvDouble Flame;
  int Changes = 0;
};

class PolObjEdit : public kvpoluitest::PolUiDrawing {
 protected:
  PolObjEdit() { Map.reset(KvNewGraphic<TkvPolMap>(&Model, QStringLiteral("sh_test"))); }

  TkvPolRoom* AddRoom(const QString& name, double x1, double y1, double x2, double y2, double level,
                      double height = 3) {
    auto* room = static_cast<TkvPolRoom*>(Add("PolRoom", Rect(x1, y1, x2, y2, level), height));
    room->SetName(name);
    return room;
  }
  template <class T>
  T* AddObject(const char* key, const std::vector<TPoint3>& outline, const QString& name, double height = 3) {
    auto* row = dynamic_cast<T*>(Add(key, outline, height));
    if (row && !name.isEmpty()) row->SetName(name);
    return row;
  }
  // As the dialog opens it: read-only first, then the object.
  template <class F>
  std::unique_ptr<F> Open(TkvDBItem* item, bool readOnly = false) {
    auto frame = std::make_unique<F>();
    frame->SetReadOnly(readOnly);
    frame->SetItem(item);
    frame->resize(460, 640);
    frame->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    return frame;
  }
  // Clears the edit, types the text and presses Enter.
  static void TypeEnter(TFr_kv_Edit* edit, const QString& text) {
    Type(edit, text);
    QTest::keyClick(edit->Edit(), Qt::Key_Return);
  }
  static void Type(TFr_kv_Edit* edit, const QString& text) {
    QLineEdit* line = edit->Edit();
    line->setFocus(Qt::TabFocusReason);
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Delete);
    QTest::keyClicks(line, text);
  }
  static double Number(TFr_kv_Edit* edit) {
    double value = 0;
    EXPECT_TRUE(TryTextToFloat(edit->GetText(), value))
        << edit->objectName().toStdString() << ": " << edit->GetText().toStdString();
    return value;
  }
  static QStringList Lines(TFr_kv_ComboBox* combo) { return combo->GetItemTexts(); }
  // The user steps the closed list to the next line.
  static void PickNext(TFr_kv_ComboBox* combo) {
    combo->ComboBox()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(combo->ComboBox(), Qt::Key_Down);
  }

  TFlameModel Model;
};

}  // namespace kvpolobjtest
