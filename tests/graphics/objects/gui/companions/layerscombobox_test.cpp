// The layer chooser: enabled states, adding (cancel destroys the new layer), renaming from
// the caption into the layer name, deleting after the question, and a layer deleted
// elsewhere read as none until the next reload.

#include "graphics/engine/kv_map.h"
#include "graphics/objects/gui/kv_fr_layerscombobox.h"
#include "ui/kv_f_inputquery.h"

#include "kv_companions_testutil.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace layerscombobox_test {

using kvcompaniontest::WhenShown;

// The chooser stands here as a window of its own, without the map view of the shared fixture. The
// drawing has no parent, so the fixture frees it. Questions are answered by Answer and recorded as
// "caption: text".
class LayersComboBoxTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The handler captures this and reads Answer at the moment of the question, so a test can
    // change its reply between two clicks. It has to be replaced again in TearDown, or it would
    // point to a destroyed fixture.
    FOldQuestion = SetKvQuestionHandler([this](const QString& text, const QString& caption) {
      Questions << caption + ": " + text;
      return Answer;
    });
    Map = KvNewGraphic<TkvMap>(nullptr);
    Chooser = std::make_unique<TFr_kv_LayersComboBox>();
    Chooser->resize(500, 26);
    Chooser->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Chooser.get()));
  }
  void TearDown() override {
    // The chooser goes before the drawing it shows, and the old question handler comes back once
    // both are gone.
    Chooser.reset();
    TkvGraphicObject::Free(Map);
    SetKvQuestionHandler(FOldQuestion);
  }
  QStringList Texts() const { return Chooser->GetItemTexts(); }
  // The name dialog answered: text typed, then confirmed or cancelled.
  static void AnswerName(const QString& text, bool confirm, QString* seen = nullptr, QString* caption = nullptr) {
    // To be called before the click that opens the dialog, because that click does not return
    // until the dialog closes. The arguments are captured by value, as this function has returned
    // by the time the dialog shows; seen and caption must point to strings that still live then.
    // The text is read before it is replaced.
    WhenShown<Tf_input_query>([=](Tf_input_query* f) {
      if (seen) *seen = f->GetText();
      if (caption) *caption = f->windowTitle();
      // typed as a whole (key clicks take Latin letters only)
      f->e_text->selectAll();
      f->e_text->insert(text);
      QTest::mouseClick(confirm ? f->BtnYes : f->BtnNo, Qt::LeftButton);
    });
  }

  TkvMap* Map = nullptr;
  std::unique_ptr<TFr_kv_LayersComboBox> Chooser;
  bool Answer = true;
  QStringList Questions;

private:
  TkvQuestionHandler FOldQuestion;
};

TEST_F(LayersComboBoxTest, ButtonsAndListFollowTheDrawingTheSelectionAndTheMode) {
  Map->AddLayer(QStringLiteral("Стены"), QString(), true, true);
  const struct {
    const char* Name;
    bool Bound, ReadOnly, Selected;
    bool Combo, Add, EditDelete;
  } cases[] = {
      {"no drawing", false, false, false, false, false, false},
      {"drawing, a layer chosen", true, false, true, true, true, true},
      {"drawing, none chosen", true, false, false, true, true, false},
      {"read-only: only the list", true, true, true, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Chooser->SetReadOnly(c.ReadOnly);
    Chooser->SetMap(c.Bound ? Map : nullptr);
    // Without a drawing there is no layer to choose, so the first row leaves the selection alone.
    if (c.Bound) Chooser->SelectLayer(c.Selected ? Map->GetLayer(0) : nullptr);
    EXPECT_EQ(Chooser->ComboBox()->isEnabled(), c.Combo);
    EXPECT_EQ(Chooser->BtnAdd->isEnabled(), c.Add);
    EXPECT_EQ(Chooser->BtnEdit->isEnabled(), c.EditDelete);
    EXPECT_EQ(Chooser->BtnDelete->isEnabled(), c.EditDelete);
  }
}

TEST_F(LayersComboBoxTest, ChoosingInTheListSetsTheWorkLayer) {
  TkvLayer* a = Map->AddLayer(QStringLiteral("A"), QString(), true, true);
  TkvLayer* b = Map->AddLayer(QStringLiteral("B"), QStringLiteral("Двери"), false, true);
  Chooser->SetMap(Map);
  // A layer is listed by its caption when it has one, here "Двери" for B, and otherwise by its
  // name, as A is.
  EXPECT_EQ(Texts(), (QStringList{QStringLiteral("A"), QStringLiteral("Двери")}));
  EXPECT_EQ(Chooser->GetSelectedLayer(), a);
  Chooser->ComboBox()->setFocus();
  // A key press goes through the list box as a user's choice does; setting the index in code would
  // not emit its activated signal.
  QTest::keyClick(Chooser->ComboBox(), Qt::Key_Down);
  EXPECT_EQ(Map->GetWorkLayer(), b);
  EXPECT_EQ(Chooser->GetSelectedLayer(), b);
}

TEST_F(LayersComboBoxTest, AddCancelledAddedRenamedAndDeleted) {
  Map->AddLayer(QStringLiteral("A"), QString(), true, true);
  Chooser->SetMap(Map);
  // cancelled: no new layer anywhere
  AnswerName(QStringLiteral("Новый"), false);
  QTest::mouseClick(Chooser->BtnAdd, Qt::LeftButton);
  EXPECT_EQ(Map->GetLayerCount(), 1);
  // The children are counted as well as the layers, so a cancelled layer left attached to the
  // drawing would show.
  EXPECT_EQ(Map->GetChildCount(), 1);
  EXPECT_EQ(Texts().size(), 1);
  // confirmed: attached, the work layer, chosen in the list
  QString caption;
  AnswerName(QStringLiteral("Новый"), true, nullptr, &caption);
  QTest::mouseClick(Chooser->BtnAdd, Qt::LeftButton);
  EXPECT_EQ(caption, QStringLiteral("Добавление нового слоя"));
  ASSERT_EQ(Map->GetLayerCount(), 2);
  TkvLayer* added = Map->GetWorkLayer();
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->GetLayerName(), QStringLiteral("Новый"));
  EXPECT_EQ(Chooser->GetSelectedLayer(), added);
  EXPECT_TRUE(Texts().contains(QStringLiteral("Новый")));
  // rename: starts from the caption and writes the layer name (a captioned layer keeps
  // showing its caption)
  added->SetCaption(QStringLiteral("Подпись"));
  // The caption was set on the layer directly, so the chooser is reloaded before it is used again.
  Chooser->Reload();
  QString seen;
  AnswerName(QStringLiteral("Другое"), true, &seen, &caption);
  QTest::mouseClick(Chooser->BtnEdit, Qt::LeftButton);
  EXPECT_EQ(caption, QStringLiteral("Редактирование названия слоя"));
  EXPECT_EQ(seen, QStringLiteral("Подпись"));
  EXPECT_EQ(added->GetLayerName(), QStringLiteral("Другое"));
  EXPECT_EQ(added->GetCaption(), QStringLiteral("Подпись"));
  // delete: No keeps it, Yes takes it with its objects
  auto* line = KvNewGraphic<TkvLine>(added);
  line->SetParent(added);
  // The weak reference can still be asked after the deletion, when the plain pointer would dangle.
  TkvWeakRef<TkvGraphicObject> lineRef(line);
  Answer = false;
  QTest::mouseClick(Chooser->BtnDelete, Qt::LeftButton);
  EXPECT_EQ(Map->GetLayerCount(), 2);
  ASSERT_EQ(Questions.size(), 1);
  // The question names the layer by its caption "Подпись", though its layer name is "Другое" by
  // now.
  EXPECT_EQ(Questions[0], QStringLiteral("Удаление слоя: Вы уверены, что хотите удалить слой 'Подпись' со всеми данными?"));
  Answer = true;
  QTest::mouseClick(Chooser->BtnDelete, Qt::LeftButton);
  EXPECT_EQ(Map->GetLayerCount(), 1);
  EXPECT_FALSE(lineRef);
  EXPECT_EQ(Texts(), QStringList{QStringLiteral("A")});
}

TEST_F(LayersComboBoxTest, ALayerDeletedElsewhereReadsAsNoneUntilReload) {
  TkvLayer* a = Map->AddLayer(QStringLiteral("A"), QString(), true, true);
  Chooser->SetMap(Map);
  ASSERT_EQ(Chooser->GetSelectedLayer(), a);
  // Deleted through the drawing, not by the chooser. The chooser has to answer with null rather
  // than with the pointer it showed before.
  Map->DeleteLayer(a);
  EXPECT_EQ(Chooser->GetSelectedLayer(), nullptr);
  // the buttons act on nothing: no question, no raise
  QTest::mouseClick(Chooser->BtnDelete, Qt::LeftButton);
  QTest::mouseClick(Chooser->BtnEdit, Qt::LeftButton);
  EXPECT_TRUE(Questions.isEmpty());
  Chooser->Reload();
  EXPECT_TRUE(Texts().isEmpty());
}

}  // namespace layerscombobox_test
