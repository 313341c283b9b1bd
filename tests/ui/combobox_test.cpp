#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QStringList>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <vector>

#include "core/kv_errorlist.h"
#include "core/kv_property.h"
#include "ui/kv_fr_combobox.h"

namespace combobox_test {

// A property chosen from a list; records what the editor asked of it.
class ChoiceProperty : public TkvProperty {
public:
  QStringList Choices{QStringLiteral("Бетон"), QStringLiteral("Кирпич"), QStringLiteral("Дерево")};
  int Value = 1;
  int Fills = 0;
  std::vector<int> Selected;  // every SelectIndex, as asked

  void FillValueList(QStringList* list, int& index) override {
    ++Fills;
    if (list) *list = Choices;
    index = Value;
  }
  void SelectIndex(const QStringList& list, int index) override {
    Selected.push_back(index);
    EXPECT_EQ(list, Choices);
    if (index < 0 || index >= list.size() || index == Value) return;
    Value = index;
    Changed();  // tells the editor while it is still writing
  }
};

// Types as a user would; QTest's own typing knows only Latin keys.
void Type(QWidget* w, const QString& text) {
  for (const QChar c : text) {
    const auto key = static_cast<Qt::Key>(c.toUpper().unicode());
    QTest::sendKeyEvent(QTest::Press, w, key, QString(c), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, w, key, QString(c), Qt::NoModifier);
  }
}

class ComboBoxFrame : public ::testing::Test {
protected:
  void SetUp() override {
    host = std::make_unique<QWidget>();
    host->resize(400, 200);
    auto* layout = new QVBoxLayout(host.get());
    layout->setContentsMargins(0, 0, 0, 0);
    frame = new TFr_kv_ComboBox(host.get());
    frame->SetTitle(QStringLiteral("Материал:"));
    layout->addWidget(frame);
    layout->addStretch();
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
  }
  void TearDown() override {
    host.reset();  // the editor goes first and leaves the property
    EXPECT_EQ(property.ListenerCount(), 0);
  }
  QComboBox* Combo() const { return frame->ComboBox(); }
  // The user steps to the next item with the keyboard.
  void KeyDown() { QTest::keyClick(Combo(), Qt::Key_Down); }

  ChoiceProperty property;
  std::unique_ptr<QWidget> host;
  TFr_kv_ComboBox* frame = nullptr;
};

TEST_F(ComboBoxFrame, BindingFillsTheListFromTheProperty) {
  frame->SetItemTexts({QStringLiteral("чужой")});
  frame->BindProperty(&property);
  EXPECT_EQ(frame->GetItemTexts(), property.Choices);
  EXPECT_EQ(frame->GetItemIndex(), 1);
  EXPECT_EQ(frame->GetText(), QStringLiteral("Кирпич"));
  EXPECT_TRUE(property.Selected.empty());

  // a value the list does not hold: nothing chosen, no leftover text
  property.Value = -1;
  property.Changed();
  EXPECT_EQ(frame->GetItemTexts(), property.Choices);
  EXPECT_EQ(frame->GetItemIndex(), -1);
  EXPECT_TRUE(frame->GetText().isEmpty());
  EXPECT_TRUE(frame->IsEmpty());

  // a change made elsewhere shows at once
  property.Choices.append(QStringLiteral("Сталь"));
  property.Value = 3;
  property.Changed();
  EXPECT_EQ(frame->GetText(), QStringLiteral("Сталь"));
  EXPECT_TRUE(property.Selected.empty());
}

TEST_F(ComboBoxFrame, ChoiceReachesThePropertyOnlyOnCommit) {
  frame->BindProperty(&property);
  Combo()->setFocus();
  KeyDown();
  EXPECT_EQ(frame->GetText(), QStringLiteral("Дерево"));
  EXPECT_EQ(property.Value, 1);
  EXPECT_TRUE(property.Selected.empty());

  frame->CommitValue(true);
  EXPECT_EQ(property.Selected, std::vector<int>{2});
  EXPECT_EQ(property.Value, 2);
  // the property's own notice reloads the editor once the write is over
  QCoreApplication::sendPostedEvents();
  EXPECT_FALSE(frame->ReloadPending());
  EXPECT_EQ(frame->GetItemIndex(), 2);
}

TEST_F(ComboBoxFrame, DynamicEditWritesEachPickOnceAndReloadsAfterwards) {
  frame->SetDynamicEdit(true);
  frame->BindProperty(&property);
  const int fillsAfterBind = property.Fills;
  KeyDown();
  EXPECT_EQ(property.Selected, std::vector<int>{2});
  EXPECT_EQ(property.Value, 2);
  // reloading in the middle of the write would have refilled the list under it
  EXPECT_EQ(property.Fills, fillsAfterBind);
  EXPECT_TRUE(frame->ReloadPending());
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(property.Fills, fillsAfterBind + 1);
  EXPECT_EQ(frame->GetItemIndex(), 2);

  QTest::keyClick(Combo(), Qt::Key_Up);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(property.Selected, (std::vector<int>{2, 1}));
  EXPECT_EQ(property.Value, 1);
}

TEST_F(ComboBoxFrame, ValuesSetByProgramRaiseNothing) {
  frame->SetDynamicEdit(true);
  frame->BindProperty(&property);
  int changes = 0;
  QObject::connect(Combo(), &QComboBox::activated, frame, [&] { ++changes; });

  frame->SetItemIndex(0);
  frame->SetText(QStringLiteral("Дерево"));
  frame->SelectObject(QVariant());
  frame->SetText(QStringLiteral("свой текст"));
  property.Value = 0;
  property.Changed();  // a reload
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(property.Selected.empty());
  EXPECT_EQ(property.Value, 0);
}

TEST_F(ComboBoxFrame, TypedTextChoosesTheItemShowingIt) {
  frame->SetDynamicEdit(true);
  frame->BindProperty(&property);
  ASSERT_FALSE(frame->IsDropDownList());
  QLineEdit* edit = Combo()->lineEdit();
  ASSERT_NE(edit, nullptr);

  // a text matching no item chooses nothing, and nothing reaches the property
  edit->selectAll();
  Type(edit, QStringLiteral("Стекло"));
  EXPECT_EQ(frame->GetText(), QStringLiteral("Стекло"));
  EXPECT_EQ(frame->GetItemIndex(), -1);
  EXPECT_FALSE(frame->IsEmpty());
  EXPECT_EQ(property.Value, 1);

  // the text of an item chooses it, as a pick would
  edit->selectAll();
  Type(edit, QStringLiteral("Бетон"));
  EXPECT_EQ(frame->GetItemIndex(), 0);
  EXPECT_EQ(property.Value, 0);
  QCoreApplication::sendPostedEvents();
}

TEST_F(ComboBoxFrame, SetTextByStyle) {
  frame->SetItemTexts({QStringLiteral("Один"), QStringLiteral("Два"), QStringLiteral("Три")});
  EXPECT_EQ(frame->GetItemIndex(), -1);  // filling chooses nothing

  // typed-text style: any text goes into the edit
  frame->SetText(QStringLiteral("Четыре"));
  EXPECT_EQ(frame->GetText(), QStringLiteral("Четыре"));
  EXPECT_EQ(frame->GetItemIndex(), -1);
  frame->SetText(QStringLiteral("Два"));
  EXPECT_EQ(frame->GetItemIndex(), 1);

  // list style: only an item's text chooses, anything else leaves the choice alone
  frame->SetDropDownList(true);
  frame->SetItemIndex(2);
  for (const QString& t : {QStringLiteral("Четыре"), QStringLiteral("два"), QString()}) {
    frame->SetText(t);
    EXPECT_EQ(frame->GetItemIndex(), 2) << t.toStdString();
  }
  frame->SetText(QStringLiteral("Один"));
  EXPECT_EQ(frame->GetItemIndex(), 0);
  EXPECT_EQ(frame->GetText(), QStringLiteral("Один"));
  // back to typed text: the new edit still reports the user's typing
  frame->SetDropDownList(false);
  frame->SetDynamicEdit(true);
  frame->BindProperty(&property);
  Combo()->lineEdit()->end(false);
  Type(Combo()->lineEdit(), QStringLiteral("ь"));
  EXPECT_EQ(frame->GetText(), QStringLiteral("Кирпичь"));
  EXPECT_EQ(property.Selected, std::vector<int>{-1});
}

TEST_F(ComboBoxFrame, ItemTextsAndObjects) {
  struct Case {
    int count;
    QStringList expected;
  };
  const QStringList texts{QStringLiteral("а"), QStringLiteral("б"), QStringLiteral("в")};
  const Case cases[] = {
      {2, {QStringLiteral("а"), QStringLiteral("б")}},
      {3, texts},
      {10, texts},
      {0, {}},
      {-1, {}},
  };
  for (const Case& c : cases) {
    frame->SetItemTexts({QStringLiteral("старый")});
    frame->SetItemIndex(0);
    frame->SetItemTexts(texts, c.count);
    EXPECT_EQ(frame->GetItemTexts(), c.expected) << c.count;
    EXPECT_EQ(frame->GetItemIndex(), -1) << c.count;
  }

  frame->SetItemTexts({});
  frame->GetItems().AddObject(QStringLiteral("Первый"), 101);
  frame->GetItems().AddObject(QStringLiteral("Второй"), 202);
  EXPECT_FALSE(frame->GetSelectedObject().isValid());
  frame->SelectObject(202);
  EXPECT_EQ(frame->GetText(), QStringLiteral("Второй"));
  EXPECT_EQ(frame->GetSelectedObject(), QVariant(202));
  frame->SelectObject(303);  // not in the list: no choice
  EXPECT_EQ(frame->GetItemIndex(), -1);
  EXPECT_FALSE(frame->GetSelectedObject().isValid());
}

TEST_F(ComboBoxFrame, ReadOnlyRequiredAndLayout) {
  frame->SetItemTexts({QStringLiteral("Один"), QStringLiteral("Два")});
  frame->SetReadOnly(true);
  EXPECT_TRUE(frame->GetReadOnly());
  EXPECT_FALSE(Combo()->isEnabled());
  frame->SetReadOnly(false);
  EXPECT_TRUE(Combo()->isEnabled());

  frame->SetRequired(true);
  TkvErrorList errors;
  EXPECT_FALSE(frame->Validate(&errors, false));
  ASSERT_EQ(errors.Count(), 1);
  EXPECT_EQ(errors[0]->SectionText(), QStringLiteral("Материал"));
  EXPECT_EQ(errors[0]->Text(), QStringLiteral("Обязательное поле не содержит значения."));
  EXPECT_EQ(errors[0]->Level(), elFatal);
  EXPECT_EQ(errors[0]->Control(), frame);
  frame->SetItemIndex(1);
  EXPECT_TRUE(frame->Validate(&errors, false));
  EXPECT_EQ(errors.Count(), 1);

  // the box takes the row right of the title, at its own height
  const QRect g = Combo()->geometry();
  const TInternalPadding& pad = frame->InternalPadding();
  EXPECT_EQ(g.left(), frame->GetTitleWidth() + pad.Left());
  EXPECT_EQ(g.right() + 1, frame->width() - pad.Right());
  EXPECT_EQ(g.top(), pad.Top());
  EXPECT_EQ(g.height(), 21);
  EXPECT_EQ(frame->height(), 21 + pad.Top() + pad.Bottom() + frame->BottomLine()->height());
  host->resize(600, 200);
  QApplication::processEvents();
  EXPECT_EQ(Combo()->geometry().right() + 1, frame->width() - pad.Right());
}

}  // namespace combobox_test
