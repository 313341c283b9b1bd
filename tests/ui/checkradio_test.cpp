#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <vector>

#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_radio.h"

namespace checkradio_test {

// A user's click: on the indicator at the control's left edge.
void Click(QAbstractButton* button) {
  ASSERT_TRUE(button->isVisible());
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// Frames live in a shown window so that clicks and keys reach them as a user's would.
class CheckRadioFrame : public ::testing::Test {
protected:
  void SetUp() override {
    host = std::make_unique<QWidget>();
    host->resize(500, 300);
    layout = new QVBoxLayout(host.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
  }
  template <class T>
  T* Add() {
    auto* frame = new T(host.get());
    layout->addWidget(frame);
    return frame;
  }
  void Show() {
    layout->addStretch();
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
  }

  std::unique_ptr<QWidget> host;
  QVBoxLayout* layout = nullptr;
};

// --- single check box ---

TEST_F(CheckRadioFrame, CheckBoxUserAndProgramChangesReachTheOwnersHandler) {
  auto* frame = Add<TFr_kv_CheckBox>();
  Show();
  // what an owner hooked to the box sees: the state and whether the program set it
  std::vector<std::pair<bool, bool>> seen;
  QObject::connect(frame->CheckBox(), &QCheckBox::toggled, frame,
                   [&] { seen.emplace_back(frame->GetChecked(), frame->IsUpdating()); });

  Click(frame->CheckBox());
  EXPECT_TRUE(frame->GetChecked());
  QTest::keyClick(frame->CheckBox(), Qt::Key_Space);
  EXPECT_FALSE(frame->GetChecked());
  frame->SetChecked(true);
  frame->SetChecked(true);  // unchanged: nothing
  EXPECT_TRUE(frame->GetChecked());
  EXPECT_EQ(frame->UpdateCount(), 0);

  const std::vector<std::pair<bool, bool>> expected{{true, false}, {false, false}, {true, true}};
  EXPECT_EQ(seen, expected);
}

TEST_F(CheckRadioFrame, CheckBoxReadOnlyIsTheBoxDisabled) {
  auto* frame = Add<TFr_kv_CheckBox>();
  Show();
  frame->SetReadOnly(true);
  EXPECT_TRUE(frame->GetReadOnly());
  EXPECT_FALSE(frame->CheckBox()->isEnabled());
  Click(frame->CheckBox());
  EXPECT_FALSE(frame->GetChecked());
  frame->SetChecked(true);  // the owner may still set it
  EXPECT_TRUE(frame->GetChecked());

  frame->SetReadOnly(false);
  EXPECT_FALSE(frame->GetReadOnly());
  // disabling the whole frame greys the box but does not make the editor read-only
  frame->setEnabled(false);
  EXPECT_FALSE(frame->CheckBox()->isEnabled());
  EXPECT_FALSE(frame->GetReadOnly());
  frame->setEnabled(true);
  EXPECT_TRUE(frame->CheckBox()->isEnabled());
}

TEST_F(CheckRadioFrame, EmbeddedEditorLivesInTheCheckBoxFrame) {
  auto* frame = Add<TFr_kv_CheckBox>();
  frame->SetTitle(QStringLiteral("Есть:"));  // one line: the row's height is the box's
  Show();
  const int plainHeight = frame->height();
  auto* inner = new TFr_kv_ComboBox(host.get());
  inner->SetTitle(QString());
  // an owner places it beside the box and lets the box switch it
  QObject::connect(frame->CheckBox(), &QCheckBox::toggled, inner, [&](bool on) { inner->setEnabled(on); });
  inner->SetOwnerCheckBox(frame);
  inner->setGeometry(frame->CheckBox()->geometry().right() + 6, inner->y(), 200, inner->height());
  inner->setEnabled(false);

  EXPECT_EQ(inner->parentWidget(), frame);
  EXPECT_TRUE(inner->isVisible());
  EXPECT_FALSE(inner->BottomLine()->isVisibleTo(inner));
  EXPECT_EQ(inner->y(), frame->InternalPadding().Top());
  // the frame grows to the embedded editor: its height plus the row's padding and line
  EXPECT_EQ(frame->height(), inner->height() + frame->InternalPadding().Top() + frame->InternalPadding().Bottom() +
                                 frame->BottomLine()->height());
  EXPECT_GT(frame->height(), plainHeight);

  Click(frame->CheckBox());
  EXPECT_TRUE(inner->isEnabled());
  EXPECT_TRUE(inner->ComboBox()->isEnabled());
  // the frame's read-only state is its own box only
  frame->SetReadOnly(true);
  EXPECT_FALSE(inner->GetReadOnly());
  EXPECT_TRUE(inner->ComboBox()->isEnabled());
  // greying the whole frame greys what is embedded in it
  frame->setEnabled(false);
  EXPECT_FALSE(inner->ComboBox()->isEnabled());
  frame->setEnabled(true);
  EXPECT_TRUE(inner->ComboBox()->isEnabled());

  // taken out again: no parent, its line back
  inner->SetOwnerCheckBox(nullptr);
  EXPECT_EQ(inner->parentWidget(), nullptr);
  EXPECT_TRUE(inner->BottomLine()->isVisibleTo(inner));
  delete inner;
}

// --- pair of check boxes ---

struct PairCase {
  const char* name;
  bool exclusive;
  bool oneRequired;
  bool start1, start2;
  // 1 or 2: the user clicks that box; -1 / -2: the program sets it to the other state
  int action;
  bool end1, end2;
};

TEST_F(CheckRadioFrame, CheckBox2PairRules) {
  const PairCase cases[] = {
      {"rules off: both may be checked", false, false, false, true, 1, true, true},
      {"rules off: both may be cleared", false, false, true, false, 1, false, false},
      {"exclusive: checking one clears the other", true, false, false, true, 1, true, false},
      {"exclusive: the checked one can be cleared", true, false, true, false, 1, false, false},
      {"both rules: clicking the checked box keeps it", true, true, true, false, 1, true, false},
      {"both rules: the check moves to the clicked box", true, true, true, false, 2, false, true},
      {"one-required alone acts on nothing", false, true, true, false, 1, false, false},
      {"exclusive: program check moves it too", true, false, true, false, -2, false, true},
      {"both rules: program cannot clear the last one", true, true, false, true, -2, false, true},
  };
  auto* frame = Add<TFr_kv_CheckBox2>();
  Show();
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.name);
    frame->SetExclusive(false);
    frame->SetOneRequired(false);
    frame->SetChecked1(c.start1);
    frame->SetChecked2(c.start2);
    frame->SetExclusive(c.exclusive);
    frame->SetOneRequired(c.oneRequired);
    ASSERT_EQ(frame->IsChecked1(), c.start1);
    ASSERT_EQ(frame->IsChecked2(), c.start2);

    switch (c.action) {
      case 1: Click(frame->CheckBox1()); break;
      case 2: Click(frame->CheckBox2()); break;
      case -1: frame->SetChecked1(!c.start1); break;
      case -2: frame->SetChecked2(!c.start2); break;
    }
    EXPECT_EQ(frame->IsChecked1(), c.end1);
    EXPECT_EQ(frame->IsChecked2(), c.end2);
    EXPECT_FALSE(frame->PairGuard());
    EXPECT_EQ(frame->UpdateCount(), 0);
  }
}

TEST_F(CheckRadioFrame, CheckBox2SwitchingARuleOnAppliesItOnce) {
  auto* frame = Add<TFr_kv_CheckBox2>();
  Show();
  frame->SetOneRequired(true);  // neither checked: the first gets it
  EXPECT_TRUE(frame->IsChecked1());
  EXPECT_FALSE(frame->IsChecked2());
  Click(frame->CheckBox1());  // without Exclusive the rule does not act
  EXPECT_FALSE(frame->IsChecked1());
  frame->SetOneRequired(true);  // not a change of the rule: nothing
  EXPECT_FALSE(frame->IsChecked1());

  frame->SetChecked1(true);
  frame->SetChecked2(true);
  frame->SetExclusive(true);  // both checked: the second is cleared
  EXPECT_TRUE(frame->IsChecked1());
  EXPECT_FALSE(frame->IsChecked2());
  frame->SetExclusive(false);  // switching off changes no box
  frame->SetOneRequired(false);
  EXPECT_TRUE(frame->IsChecked1());
  EXPECT_FALSE(frame->IsChecked2());
}

TEST_F(CheckRadioFrame, CheckBox2ProgramSetFiresTheHandlersOnceEach) {
  auto* frame = Add<TFr_kv_CheckBox2>();
  Show();
  frame->SetChecked1(true);
  frame->SetExclusive(true);
  frame->SetOneRequired(true);
  int toggles1 = 0, toggles2 = 0;
  QObject::connect(frame->CheckBox1(), &QCheckBox::toggled, frame, [&] { ++toggles1; });
  QObject::connect(frame->CheckBox2(), &QCheckBox::toggled, frame, [&] { ++toggles2; });
  // the rule clears the first box; the guard keeps that from bouncing back
  frame->SetChecked2(true);
  EXPECT_EQ(toggles1, 1);
  EXPECT_EQ(toggles2, 1);
  EXPECT_FALSE(frame->IsChecked1());
  EXPECT_TRUE(frame->IsChecked2());
}

// --- radio buttons ---

TEST_F(CheckRadioFrame, RadioSelectByCaptionIgnoresCaseAndMayClearBoth) {
  auto* frame = Add<TFr_kv_RadioButton>();
  frame->Button1()->setText(QStringLiteral("Слева"));
  frame->Button2()->setText(QStringLiteral("Справа"));
  Show();
  EXPECT_EQ(frame->GetSelectedCaption(), QString());

  struct Step {
    QString caption;
    bool first, second;
    QString selected;
  };
  const Step steps[] = {
      {QStringLiteral("справа"), false, true, QStringLiteral("Справа")},
      {QStringLiteral("СЛЕВА"), true, false, QStringLiteral("Слева")},
      {QStringLiteral("Сверху"), false, false, QString()},
      {QString(), false, false, QString()},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.caption.toStdString());
    frame->SelectByCaption(s.caption);
    EXPECT_EQ(frame->GetFirstChecked(), s.first);
    EXPECT_EQ(frame->GetSecondChecked(), s.second);
    EXPECT_EQ(frame->GetSelectedCaption(), s.selected);
  }

  // the user's click still moves the choice between the two
  Click(frame->Button1());
  Click(frame->Button2());
  EXPECT_FALSE(frame->GetFirstChecked());
  EXPECT_TRUE(frame->GetSecondChecked());
  // and the checked one stays checked when clicked again
  Click(frame->Button2());
  EXPECT_TRUE(frame->GetSecondChecked());
  frame->SetSecondChecked(false);
  EXPECT_EQ(frame->GetSelectedCaption(), QString());
  // the pair still excludes after being cleared by program
  frame->SetFirstChecked(true);
  frame->SetSecondChecked(true);
  EXPECT_FALSE(frame->GetFirstChecked());
}

TEST_F(CheckRadioFrame, CheckBoxedRadioDefaultChoice) {
  auto* frame = Add<TFr_kv_CheckBoxedRadioButton>();
  frame->Button1()->setText(QStringLiteral("Слева"));
  frame->Button2()->setText(QStringLiteral("Справа"));
  Show();
  frame->SetFirstChecked(true);
  frame->SetDefaultToButton2();
  EXPECT_TRUE(frame->HasDefault());
  EXPECT_EQ(frame->CheckBox()->text(), QStringLiteral("По умолчанию (Справа)"));
  EXPECT_FALSE(frame->CheckBox()->isChecked());

  Click(frame->Button2());
  EXPECT_TRUE(frame->CheckBox()->isChecked());
  Click(frame->Button1());  // away from the default: the box clears
  EXPECT_FALSE(frame->CheckBox()->isChecked());
  Click(frame->CheckBox());  // the box chooses the default
  EXPECT_TRUE(frame->GetSecondChecked());
  EXPECT_FALSE(frame->GetFirstChecked());
  EXPECT_TRUE(frame->CheckBox()->isChecked());
  Click(frame->CheckBox());  // and cannot be cleared by the user
  QTest::keyClick(frame->CheckBox(), Qt::Key_Space);
  EXPECT_TRUE(frame->CheckBox()->isChecked());
  EXPECT_TRUE(frame->GetSecondChecked());
  EXPECT_EQ(frame->DefaultGuard(), 0);

  // program changes keep the box honest too, a cleared choice included
  frame->SetFirstChecked(true);
  EXPECT_FALSE(frame->CheckBox()->isChecked());
  frame->SelectByCaption(QStringLiteral("СПРАВА"));
  EXPECT_TRUE(frame->CheckBox()->isChecked());
  frame->SelectByCaption(QStringLiteral("нигде"));
  EXPECT_FALSE(frame->CheckBox()->isChecked());
}

TEST_F(CheckRadioFrame, CheckBoxedRadioDefaultSetups) {
  auto* frame = Add<TFr_kv_CheckBoxedRadioButton>();
  frame->Button1()->setText(QStringLiteral("Да"));
  frame->Button2()->setText(QStringLiteral("Нет"));
  Show();

  // nothing chosen: the first button is checked and becomes the default
  frame->SetDefaultToChecked();
  EXPECT_TRUE(frame->GetFirstChecked());
  EXPECT_EQ(frame->DefaultCaption(), QStringLiteral("Да"));
  EXPECT_EQ(frame->CheckBox()->text(), QStringLiteral("По умолчанию (Да)"));
  EXPECT_TRUE(frame->CheckBox()->isChecked());

  // a caption of the caller's own; the default compared ignoring case
  frame->SetDefaultChoice(QStringLiteral("Как в проекте"), QStringLiteral("нет"));
  EXPECT_EQ(frame->CheckBox()->text(), QStringLiteral("Как в проекте"));
  EXPECT_FALSE(frame->CheckBox()->isChecked());
  Click(frame->CheckBox());
  EXPECT_TRUE(frame->GetSecondChecked());
  EXPECT_TRUE(frame->CheckBox()->isChecked());

  // a caption with a percent sign is shown as it is
  frame->SetDefaultChoiceAuto(QStringLiteral("50%s"));
  EXPECT_EQ(frame->CheckBox()->text(), QStringLiteral("По умолчанию (50%s)"));

  // no default: a plain box that chooses nothing
  frame->SetDefaultChoice(QString(), QString());
  EXPECT_FALSE(frame->HasDefault());
  EXPECT_EQ(frame->CheckBox()->text(), QString());
  const bool was = frame->CheckBox()->isChecked();
  Click(frame->CheckBox());
  EXPECT_NE(frame->CheckBox()->isChecked(), was);
  EXPECT_TRUE(frame->GetSecondChecked());
}

// --- read-only and layout of the family ---

TEST_F(CheckRadioFrame, ReadOnlyDisablesEveryControl) {
  struct Case {
    const char* name;
    TFr_kv_CustomEditor* frame;
    std::vector<QWidget*> controls;
  };
  auto* pair = Add<TFr_kv_CheckBox2>();
  auto* radio = Add<TFr_kv_RadioButton>();
  auto* boxed = Add<TFr_kv_CheckBoxedRadioButton>();
  auto* single = Add<TFr_kv_CheckBox>();
  Show();
  const Case cases[] = {
      {"pair", pair, {pair->CheckBox1(), pair->CheckBox2()}},
      {"radio", radio, {radio->Button1(), radio->Button2()}},
      {"boxed radio", boxed, {boxed->Button1(), boxed->Button2(), boxed->CheckBox()}},
      {"single", single, {single->CheckBox()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool readOnly : {true, true, false}) {
      c.frame->SetReadOnly(readOnly);
      EXPECT_EQ(c.frame->GetReadOnly(), readOnly);
      for (QWidget* w : c.controls) EXPECT_EQ(w->isEnabled(), !readOnly) << w->objectName().toStdString();
    }
  }
}

TEST_F(CheckRadioFrame, ControlsFollowTheTitleInOneCentredRow) {
  auto* single = Add<TFr_kv_CheckBox>();
  auto* pair = Add<TFr_kv_CheckBox2>();
  auto* radio = Add<TFr_kv_RadioButton>();
  auto* boxed = Add<TFr_kv_CheckBoxedRadioButton>();
  Show();
  boxed->SetControlsSpacing(7);
  const int left = single->GetTitleWidth() + single->InternalPadding().Left();

  const QRect b = single->CheckBox()->geometry();
  EXPECT_EQ(b.left(), left);
  EXPECT_EQ(b.size(), QSize(17, 17));
  EXPECT_EQ(pair->CheckBox1()->x(), left);
  EXPECT_EQ(pair->CheckBox2()->x(), left + 25 + 5);
  EXPECT_EQ(pair->CheckBox2()->y(), pair->CheckBox1()->y());
  EXPECT_EQ(radio->Button2()->x(), left + 65 + 5);
  EXPECT_EQ(boxed->Button2()->x(), left + 65 + 7);
  EXPECT_EQ(boxed->CheckBox()->x(), left + 65 + 7 + 65 + 14);
  EXPECT_EQ(boxed->CheckBox()->y(), boxed->Button2()->y());

  // a title wrapped over several lines makes the row taller; the box stays centred
  single->SetTitle(QStringLiteral("Очень длинное наименование параметра, которое не помещается в одну строку:"));
  QApplication::processEvents();
  ASSERT_GT(single->height(), 40);
  const int rowBottom = single->height() - single->BottomLine()->height() - single->InternalPadding().Bottom();
  const int rowTop = single->InternalPadding().Top();
  const int centre = single->CheckBox()->y() + single->CheckBox()->height() / 2;
  EXPECT_NEAR(centre, (rowTop + rowBottom) / 2, 1);
  // every frame answers its height for a width, so the window's layout can stack them
  EXPECT_EQ(single->heightForWidth(single->width()), single->height());
}

}  // namespace checkradio_test
