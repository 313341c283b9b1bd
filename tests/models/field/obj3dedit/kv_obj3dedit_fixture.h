#pragma once
// The object 3D editor on a room of its own (a 4.123456 × 3 m box 2.5 m high), shown in a
// window under Xvfb and driven as a user does: clicks on the tree's rows and the tool
// buttons, keys typed into the command's dialog, its Yes and No buttons.

#include "graphics/engine/kv_map.h"
#include "graphics/objects/gui/kv_fr_obj3deditsplitedge.h"
#include "graphics/objects/gui/kv_oglscenewidget.h"
#include "graphics/objects/kv_graphicsstartup.h"
#include "graphics/objects/gui/kv_fr_vertexedit3d.h"
#include "graphics/objects/solids/kv_model3d.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polsolid.h"
#include "models/field/ui/kv_polobject3dedit.h"
#include "models/field/ui/kv_polsceneview3d.h"
#include "platform/sysutils.h"
#include "support/kv_test_messages.h"
#include "support/kv_test_polbuilding.h"
#include "ui/kv_f_inputquery.h"
#include "ui/kv_f_standarddialog.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_textedit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

#include <memory>

namespace kvobj3dedittest {

// The program's OpenGL drawing, as its start-up installs it.
inline void EnsureDrawingApp() {
  static const bool once = [] {
    KvInstallOGLGraphics();
    KvgRegisterEngineClasses();
    return true;
  }();
  (void)once;
  ASSERT_NE(CreateSharedGLContext(), nullptr) << "run under Xvfb with QT_QPA_PLATFORM=xcb";
  GetOGLFontManager(true);
}

struct TFreeGraphic {
  void operator()(TkvGraphicObject* object) const { TkvGraphicObject::Free(object); }
};

class Obj3dEditTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureDrawingApp();
    Map.reset(KvNewGraphic<TkvPolMap>(nullptr, QStringLiteral("sh_test")));
    Room = kvtest::TPolBuilding(Map.get())
               .Add("PolRoom", kvtest::TPolBuilding::Rect(0, 0, 4.123456, 3, 0), 2.5);
    OldAnswerer = SetKvMessageAnswerer(kvtest::RecordingAnswerer(Errors, Infos, Questions, AnswerYes));
  }
  void TearDown() override {
    Frame.reset();
    SetKvMessageAnswerer(OldAnswerer);
    Map.reset();
  }

  // The editor frame as a window of its own, bound to the room.
  void Open(const QString& script = QString()) {
    Room->SetBuild3DScript(script);
    Frame = std::make_unique<Tfr_kv_PolObject3dEdit>();
    Frame->resize(1100, 760);
    Frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame.get()));
    Frame->SetObject(Room);
    QApplication::processEvents();
  }

  // A node by the texts of its path; a vertex row matches by the text before its coordinates.
  TkvMdlTreeNode* Node(const QStringList& path) const {
    QTreeWidget* tree = Frame->TreeView;
    QTreeWidgetItem* found = nullptr;
    for (const QString& part : path) {
      if (found) Frame->GetTreeHelper()->EnsureChildren(static_cast<TkvMdlTreeNode*>(found));
      const int count = found ? found->childCount() : tree->topLevelItemCount();
      QTreeWidgetItem* next = nullptr;
      for (int i = 0; i < count && !next; ++i) {
        QTreeWidgetItem* item = found ? found->child(i) : tree->topLevelItem(i);
        const QString text = item->text(0);
        if (text == part || text.startsWith(part + QStringLiteral("   ("))) next = item;
      }
      if (!next) return nullptr;
      found = next;
    }
    return static_cast<TkvMdlTreeNode*>(found);
  }

  // The node with its children made (as its first expansion makes them).
  TkvMdlTreeNode* Expanded(TkvMdlTreeNode* node) const {
    Frame->GetTreeHelper()->EnsureChildren(node);
    return node;
  }

  // A click on the node's row; with Ctrl it joins the selection.
  void Click(const QStringList& path, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    TkvMdlTreeNode* node = Node(path);
    ASSERT_NE(node, nullptr) << path.join(QLatin1Char('/')).toStdString();
    Frame->Pages->setCurrentIndex(0);
    Frame->TreeView->scrollToItem(node);
    QApplication::processEvents();
    const QRect rect = Frame->TreeView->visualItemRect(node);
    ASSERT_TRUE(rect.isValid());
    QTest::mouseClick(Frame->TreeView->viewport(), Qt::LeftButton, modifiers, rect.center());
    QApplication::processEvents();
  }

  void ClickAction(QAction* action, QToolBar* bar = nullptr) {
    Frame->Pages->setCurrentIndex(bar == Frame->CommandsToolBar ? 1 : Frame->Pages->currentIndex());
    QWidget* button = (bar ? bar : Frame->ScriptToolBar)->widgetForAction(action);
    ASSERT_NE(button, nullptr) << action->objectName().toStdString();
    ASSERT_TRUE(button->isEnabled()) << action->objectName().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
  }

  // Runs act on the next text query once its modal loop runs; closes it if act did not.
  void WhenQueryShown(std::function<void(Tf_input_query*)> act) {
    auto* timer = new QTimer();
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
      auto* form = qobject_cast<Tf_input_query*>(QApplication::activeModalWidget());
      if (!form) return;
      timer->stop();
      timer->deleteLater();
      act(form);
      if (form->isVisible()) form->done(2);
    });
    timer->start(10);
  }

  TkvModeller3DCommand* Command() const { return dynamic_cast<TkvModeller3DCommand*>(Frame->GetSceneCommand()); }
  TkvStandartDialog* Dialog() const { return Command() ? Command()->GetDialog() : nullptr; }

  static void TypeInto(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
  }

  // Types the offset into the X/Y/Z panel of the running command (empty leaves a field).
  void TypeOffset(const QString& x, const QString& y = QString(), const QString& z = QString()) {
    auto* panel = dynamic_cast<TFr_kv_VertexEdit3d*>(Command() ? Command()->GetPanel() : nullptr);
    ASSERT_NE(panel, nullptr);
    if (!x.isEmpty()) TypeInto(panel->XEdit()->Edit(), x);
    if (!y.isEmpty()) TypeInto(panel->YEdit()->Edit(), y);
    if (!z.isEmpty()) TypeInto(panel->ZEdit()->Edit(), z);
    QApplication::processEvents();
  }

  void TypeSplit(const QString& distance, int direction) {
    auto* panel = dynamic_cast<TFr_kv_Obj3dEditSplitEdge*>(Command() ? Command()->GetPanel() : nullptr);
    ASSERT_NE(panel, nullptr);
    if (direction != panel->GetDirectionIndex()) {
      QComboBox* combo = panel->DirectionEdit()->ComboBox();
      combo->setFocus();
      QTest::keyClick(combo, direction > panel->GetDirectionIndex() ? Qt::Key_Down : Qt::Key_Up);
    }
    TypeInto(panel->DistanceEdit()->Edit(), distance);
    QApplication::processEvents();
  }

  // Yes or No of the command's dialog; the end of the command (its posted message) served.
  void Answer(bool yes) {
    TkvStandartDialog* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(yes ? dialog->GetYesButton() : dialog->GetNoButton(), Qt::LeftButton);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }

  QStringList Lines() const {
    QStringList lines;
    for (int i = 0; i < Frame->Commands->count(); ++i) lines << Frame->Commands->item(i)->text();
    return lines;
  }

  QStringList SelectedTexts() const {
    QStringList texts;
    for (QTreeWidgetItem* item : Frame->TreeView->selectedItems()) texts << item->text(0);
    return texts;
  }

  int FaceCount() const { return Frame->GetModel()->Faces()->Count(); }
  int VertexCount() const { return Frame->GetModel()->BaseVertices()->Count(); }
  // What the scene window shows, painted now.
  QImage GrabScene() const {
    auto* widget = Frame->GetSceneWindow()->findChild<TkvOGLSceneWidget*>();
    if (!widget) return QImage();
    widget->update();
    QApplication::processEvents();
    return widget->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  }

  int Triangles() const { return Frame->GetSolid()->Mesh().Triangles().Count(); }

  std::unique_ptr<TkvPolMap, TFreeGraphic> Map;
  TkvPolDBGItem* Room = nullptr;
  std::unique_ptr<Tfr_kv_PolObject3dEdit> Frame;
  QStringList Errors, Infos, Questions;
  bool AnswerYes = true;
  TkvMessageAnswerer OldAnswerer;
};

}  // namespace kvobj3dedittest
