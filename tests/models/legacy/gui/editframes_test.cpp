// The older edit frames as a user meets them: live colouring and hints, typed keys,
// the default boxes, the button bar and its keys, the titled list and check list.

#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_clb.h"
#include "models/legacy/gui/u_fr_gb_cb.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_gb_edit_2cb.h"
#include "models/legacy/gui/u_fr_gb_edit_cb.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_tv_control.h"
#include "models/legacy/u_j_functions.h"
#include "ui/kv_msgbox.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace editframes_test {

// Collects the boxes instead of showing them.
class Boxes {
public:
  // Every box is answered with Ok. Kinds and Texts grow together, so an index means the same box
  // in both; caption and buttons are not recorded. The callback holds `this`, and the destructor
  // restores the former answerer.
  Boxes() {
    FOld = SetKvMessageAnswerer([this](TkvMessageKind kind, const QString& text, const QString&,
                                       QMessageBox::StandardButtons) {
      Kinds.append(kind);
      Texts.append(text);
      return int(QMessageBox::Ok);
    });
  }
  ~Boxes() { SetKvMessageAnswerer(FOld); }
  QList<TkvMessageKind> Kinds;
  QStringList Texts;

private:
  TkvMessageAnswerer FOld;
};

// The decimal separator is state shared by the whole program. The fixture sets the comma that the
// expected texts rely on and puts the former character back, so the tests neither depend on the
// surroundings nor affect others. TitledEdit and DefaultBox are aliases of it.
class CommaSeparator : public ::testing::Test {
protected:
  void SetUp() override { FOld = decimal_separator();
    set_decimal_separator(QLatin1Char(',')); }
  void TearDown() override { set_decimal_separator(FOld); }
  QChar FOld;
};

// Types the characters one by one as key presses carrying their text (QTest knows only
// ASCII keys).
void Type(QWidget* w, const QString& text) {
  for (const QChar c : text) {
    // The key code is 0, so the widget can only go by the event's text, which also carries
    // Cyrillic letters. sendEvent returns after the event is handled, so the text can be checked
    // right after Type.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &release);
  }
}

// The background colour, by which the frames mark a wrong text: red while it fails the check, the
// application's own colour otherwise.
QColor Base(const QLineEdit* e) { return e->palette().color(QPalette::Base); }

using TitledEdit = CommaSeparator;

TEST_F(TitledEdit, WrongTextTurnsRedWithTheReasonAsHint) {
  Tj_fr_gb_edit frame;
  // The frame's own hint is what the edit shows while its text is valid; the reason for a refusal
  // replaces it only for as long as the text is wrong.
  frame.setToolTip(QStringLiteral("Число этажей здания"));
  frame.gb_caption->setTitle(QStringLiteral("Этажей"));
  frame.check_kind = 14;
  // setText bypasses the key filter, so a minus sign gets into a kind 14 field here, although
  // typing one there is ignored.
  frame.e_text->setText(QStringLiteral("-1"));
  EXPECT_EQ(Base(frame.e_text), QColor(255, 0, 0));
  EXPECT_EQ(frame.e_text->toolTip(), QStringLiteral("В действие отказано! Поле 'Этажей' должно быть не отрицательным "
                                                    "целым числом! Исправьте ошибку и повторите попытку. "));
  frame.e_text->setText(QStringLiteral("3"));
  // Compared with the application's palette and not with a fixed white, so the check holds under
  // any colour scheme.
  EXPECT_EQ(Base(frame.e_text), QApplication::palette(frame.e_text).color(QPalette::Base));
  EXPECT_EQ(frame.e_text->toolTip(), QStringLiteral("Число этажей здания"));
  EXPECT_EQ(frame.e_text->palette().color(QPalette::Text), QColor(0, 0, 128));
  EXPECT_TRUE(frame.e_text->font().bold());
}

// A name (a folder's, a calculation's) longer than the 255 characters kept is cut where it
// was pasted, and the user reads so beside the edit.
TEST_F(TitledEdit, LongNameIsCutAndSaysSo) {
  Tj_fr_gb_edit frame;
  frame.gb_caption->setTitle(QStringLiteral("Наименование"));
  frame.show();
  frame.e_text->setFocus();
  (void)QTest::qWaitForWindowExposed(&frame);
  QCoreApplication::processEvents();  // the window's activation would hide the hint
  // Hides any hint left over, so the one found below must come from the paste.
  QToolTip::hideText();
  // setText leaves the cursor at the end, so the paste goes after these five letters.
  frame.e_text->setText(QStringLiteral("Склад"));
  QApplication::clipboard()->setText(QString(300, QChar(u'я')));
  QTest::keyClick(frame.e_text, Qt::Key_V, Qt::ControlModifier);
  // Of the 300 pasted characters 250 stay: 5 + 250 = 255. The text already there is kept and the
  // pasted end is cut.
  EXPECT_EQ(frame.e_text->text(), QStringLiteral("Склад") + QString(250, QChar(u'я')));
  QCoreApplication::processEvents();
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("Допускается не более 255 символов"))) << QToolTip::text().toStdString();
}

TEST_F(TitledEdit, ChecksShowTheirBoxOnTheOwnerAndFocusTheEdit) {
  QWidget form;
  auto* frame = new Tj_fr_gb_edit(&form);
  auto* other = new QLineEdit(&form);
  other->move(0, 60);
  frame->owner_form = &form;
  frame->gb_caption->setTitle(QStringLiteral("Площадь"));
  frame->check_kind = 102;
  form.show();
  // The focus starts elsewhere, so that finding it in the frame's edit later shows that the check
  // moved it.
  other->setFocus();
  Boxes boxes;
  frame->e_text->setText(QStringLiteral("0"));
  EXPECT_TRUE(boxes.Texts.isEmpty());  // typing checks silently
  // check_value returns true when the text is wrong and has been reported, false when it is fine,
  // as "2,5" shows below.
  EXPECT_TRUE(frame->check_value());
  ASSERT_EQ(boxes.Texts.size(), 1);
  EXPECT_EQ(boxes.Kinds[0], TkvMessageKind::Error);
  EXPECT_TRUE(boxes.Texts[0].contains(QStringLiteral(" должно быть положительным действительным числом! ")));
  EXPECT_EQ(form.focusWidget(), frame->e_text);

  frame->e_text->setText(QStringLiteral("2,5"));
  EXPECT_FALSE(frame->check_value());
  frame->e_text->setText(QStringLiteral("   "));
  // The sense is the opposite of check_value: true means that the field is filled. Mixing the two
  // up turns a caller's condition round.
  EXPECT_TRUE(frame->check_not_empty());  // blanks count as filled
  frame->e_text->clear();
  // The first refusal left the focus in the edit, so it is moved away again before the second one
  // is tested.
  other->setFocus();
  EXPECT_FALSE(frame->check_not_empty());
  EXPECT_EQ(boxes.Texts.last(), QStringLiteral("В действие отказано! Поле 'Площадь' не может быть пустым. Исправьте "
                                               "ошибку и повторите попытку."));
  EXPECT_EQ(form.focusWidget(), frame->e_text);
}

TEST_F(TitledEdit, TypedKeysAreFilteredByTheKind) {
  Tj_fr_gb_edit frame;
  frame.check_kind = 101;
  // Traced: "." becomes the decimal comma and "e" becomes "E"; the second "e", the second "." and
  // "x" are dropped, which leaves 1,5E3.
  Type(frame.e_text, QStringLiteral("1.5e3e.x"));
  EXPECT_EQ(frame.e_text->text(), QStringLiteral("1,5E3"));
  // The kind may change on a living frame; the next key is filtered by the new one.
  frame.check_kind = 14;
  frame.e_text->clear();
  // Kind 14 takes digits only, and a refused key does not end the input: "-" and "." vanish and
  // the digits join up to 125.
  Type(frame.e_text, QStringLiteral("-12.5"));
  EXPECT_EQ(frame.e_text->text(), QStringLiteral("125"));
  frame.check_kind = -1;
  frame.e_text->clear();
  // Under kind -1 letters pass unchanged, but an apostrophe is turned into a double quote.
  Type(frame.e_text, QStringLiteral("д'Артаньян"));
  EXPECT_EQ(frame.e_text->text(), QStringLiteral("д\"Артаньян"));
}

using DefaultBox = CommaSeparator;

TEST_F(DefaultBox, CaptionAndTheBoxFollowingTheText) {
  Tfr_gb_edit_cb_ frame;
  frame.check_kind = 106;
  // The unit follows the number directly in the caption, so a unit that needs a space brings its
  // own, as " м" does below. The number is written with the current decimal separator.
  frame.set_default(QStringLiteral("°C"), 20);
  EXPECT_EQ(frame.cb->text(), QStringLiteral("по умолчанию (20°C)"));
  frame.set_default(QStringLiteral(" м"), 2.5);
  EXPECT_EQ(frame.cb->text(), QStringLiteral("по умолчанию (2,5 м)"));
  // The default of 20 is set again because the steps below depend on it.
  frame.set_default(QStringLiteral("°C"), 20);

  frame.e_text->setText(QStringLiteral("5"));
  EXPECT_FALSE(frame.cb->isChecked());
  frame.cb->click();  // the user picks the default
  EXPECT_EQ(frame.e_text->text(), QStringLiteral("20"));
  EXPECT_TRUE(frame.cb->isChecked());
  frame.cb->click();  // unchecking while the text is the default: the box follows the text
  EXPECT_TRUE(frame.cb->isChecked());

  // A wrong text is never the default, so the edit turns red and the box is cleared together.
  frame.e_text->setText(QStringLiteral("-300"));
  EXPECT_EQ(Base(frame.e_text), QColor(255, 0, 0));
  EXPECT_FALSE(frame.cb->isChecked());

  frame.e_text->setReadOnly(true);
  frame.cb->click();  // a read-only edit keeps its text; the box goes back to the text
  EXPECT_EQ(frame.e_text->text(), QStringLiteral("-300"));
  EXPECT_FALSE(frame.cb->isChecked());
}

// A typed number equal to the default checks the box at once and takes the default's
// form ("20,0" -> "20") when the typing ends (Enter or the focus leaving). Mended: rewritten
// at every key, as first built, "20,05" or "20,5" could not be typed after a default of 20.
TEST_F(DefaultBox, TypedDefaultTakesItsOwnFormWhenTheTypingEnds) {
  // One typed text with the edit's content before and after Enter. For "20.0" the filter shows
  // "20,0"; its value equals 20, so the box is checked at once, and Enter shortens it to "20". "2"
  // and "200" share digits with the default but not its value, so they stay as typed with the box
  // clear.
  struct Case {
    const char* typed;
    const char* whileTyping;
    const char* afterEnter;
    bool checked;
  } cases[] = {
      {"20,0", "20,0", "20", true}, {"20.0", "20,0", "20", true},    {"020", "020", "20", true},
      {"20,", "20,", "20", true},   {"20,5", "20,5", "20,5", false}, {"20,05", "20,05", "20,05", false},
      {"2", "2", "2", false},       {"200", "200", "200", false},
  };
  for (const Case& c : cases) {
    Tfr_gb_edit_cb_ frame;
    frame.check_kind = 106;
    frame.set_default(QStringLiteral("°C"), 20);
    // Typing has to start from an empty edit, or the characters would join whatever text is there.
    frame.e_text->clear();
    Type(frame.e_text, QString::fromUtf8(c.typed));
    EXPECT_EQ(frame.e_text->text(), QString::fromUtf8(c.whileTyping)) << c.typed;
    EXPECT_EQ(frame.cb->isChecked(), c.checked) << c.typed;
    QTest::keyClick(frame.e_text, Qt::Key_Return);
    EXPECT_EQ(frame.e_text->text(), QString::fromUtf8(c.afterEnter)) << c.typed;
    EXPECT_EQ(frame.cb->isChecked(), c.checked) << c.typed;
  }
  // Set by the program, the text takes the default's form at once.
  Tfr_gb_edit_cb_ frame;
  frame.check_kind = 106;
  frame.set_default(QStringLiteral("°C"), 20);
  frame.e_text->setText(QStringLiteral("20,0"));
  EXPECT_EQ(frame.e_text->text(), QStringLiteral("20"));
  EXPECT_TRUE(frame.cb->isChecked());
}

TEST_F(DefaultBox, NoDefaultEitherWay) {
  // Both huge values, of either sign, mean that there is no default.
  for (const double none : {1e300, -1e300}) {
    Tfr_gb_edit_cb_ frame;
    frame.check_kind = 102;
    frame.set_default(QString(), none);
    frame.e_text->setText(QStringLiteral("3"));
    EXPECT_FALSE(frame.cb->isChecked()) << none;
    frame.e_text->clear();
    // Without a default, the empty text takes its place: it checks the box and is not marked red,
    // although kind 102 otherwise asks for a positive number.
    EXPECT_TRUE(frame.cb->isChecked()) << none;
    EXPECT_EQ(Base(frame.e_text), QApplication::palette(frame.e_text).color(QPalette::Base)) << none;
    frame.e_text->setText(QStringLiteral("3"));
    frame.cb->click();  // checking writes the default, which is no text
    EXPECT_EQ(frame.e_text->text(), QString()) << none;
  }
}

TEST_F(DefaultBox, TwoBoxesEmptyMeansWorkedOutElsewhere) {
  Tfr_gb_edit_2cb_ frame;
  frame.check_kind = 102;
  // The middle argument is the caption of the second box; unit and number serve the first one as
  // in the one-box frame.
  frame.set_default(QStringLiteral(" кг"), QStringLiteral("по эмпирическим зависимостям"), 20);
  EXPECT_EQ(frame.cb->text(), QStringLiteral("по умолчанию (20 кг)"));
  EXPECT_EQ(frame.cb2->text(), QStringLiteral("по эмпирическим зависимостям"));
  // Both boxes follow the text: cb stands for the default "20", cb2 for an empty edit. One text
  // cannot be both, so they are never checked together here, and a click on either works by
  // rewriting the text.
  frame.cb2->click();
  EXPECT_TRUE(frame.cb2->isChecked());
  EXPECT_EQ(frame.e_text->text(), QString());
  Type(frame.e_text, QStringLiteral("0"));
  EXPECT_FALSE(frame.cb2->isChecked());
  EXPECT_EQ(Base(frame.e_text), QColor(255, 0, 0));  // 0 is not positive
  frame.e_text->clear();
  EXPECT_TRUE(frame.cb2->isChecked());
  // an empty field is not checked while it is worked out elsewhere
  EXPECT_EQ(Base(frame.e_text), QApplication::palette(frame.e_text).color(QPalette::Base));
  frame.cb->click();
  EXPECT_EQ(frame.e_text->text(), QStringLiteral("20"));
  EXPECT_TRUE(frame.cb->isChecked());
  EXPECT_FALSE(frame.cb2->isChecked());
  frame.cb2->click();
  EXPECT_FALSE(frame.cb->isChecked());
  EXPECT_EQ(frame.e_text->text(), QString());
}

TEST(ButtonBarFrame, StoredButtonsLayoutAndKeys) {
  Tj_fr_sb_control_ bar;
  bar.resize(400, 25);
  EXPECT_FALSE(bar.isHidden());
  // Buttons are 22 wide and placed 23 apart, starting at 2: 2, 25, 48. sb_excel at 117 = 2 + 5 *
  // 23 stands in the sixth place.
  EXPECT_EQ(bar.sb_insert->x(), 2);
  EXPECT_EQ(bar.sb_update->x(), 25);
  EXPECT_EQ(bar.sb_delete->x(), 48);
  EXPECT_EQ(bar.sb_excel->x(), 117);
  EXPECT_EQ(bar.sb_insert->toolTip(), QStringLiteral("Добавить (Ctrl+N)"));
  EXPECT_FALSE(bar.sb_cut->isEnabled());
  EXPECT_EQ(bar.sb_insert->size(), QSize(22, 21));

  int deletes = 0, cuts = 0;
  QObject::connect(bar.sb_delete, &QToolButton::clicked, [&] { ++deletes; });
  QObject::connect(bar.sb_cut, &QToolButton::clicked, [&] { ++cuts; });
  // Code 4 presses sb_delete; the click is delivered before the call returns, so the counter can
  // be read at once.
  bar.dispatch_key(4);
  EXPECT_EQ(deletes, 1);
  bar.sb_delete->hide();
  bar.arrange_buttons();
  bar.dispatch_key(4);  // a hidden button is not pressed
  EXPECT_EQ(deletes, 1);
  bar.sb_cut->show();
  bar.dispatch_key(24);  // nor a disabled one
  EXPECT_EQ(cuts, 0);

  for (QToolButton* b : bar.buttons()) b->hide();
  // The layout has to be redone after buttons are shown or hidden. With no button left, the bar
  // hides itself too.
  bar.arrange_buttons();
  EXPECT_TRUE(bar.isHidden());
  bar.sb_select->show();
  bar.arrange_buttons();
  EXPECT_FALSE(bar.isHidden());
  // Places are given to visible buttons only, so the single one left moves to the first place.
  EXPECT_EQ(bar.sb_select->x(), 2);
}

TEST(ButtonBarFrame, KeysTypedInTheTreeReachTheBarAndTheTree) {
  Tj_fr_tv_control_ frame;
  frame.resize(300, 200);
  frame.show();
  QTreeWidget* tree = frame.tree_view();
  tree->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("Этаж 1")}));
  tree->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("Этаж 2")}));
  // A current item is needed for the Down key at the end to have a row to start from.
  tree->setCurrentItem(tree->topLevelItem(0));
  int inserts = 0, words = 0, deletes = 0;
  QObject::connect(frame.j_fr_sb_control_1->sb_insert, &QToolButton::clicked, [&] { ++inserts; });
  QObject::connect(frame.j_fr_sb_control_1->sb_word, &QToolButton::clicked, [&] { ++words; });
  QObject::connect(frame.j_fr_sb_control_1->sb_delete, &QToolButton::clicked, [&] { ++deletes; });
  // The keys go to the tree, not to the bar: the frame passes them on, Ctrl+N to sb_insert and a
  // plain 1 to sb_word.
  QTest::keyClick(tree, Qt::Key_N, Qt::ControlModifier);
  QTest::keyClick(tree, Qt::Key_1);
  EXPECT_EQ(inserts, 1);
  EXPECT_EQ(words, 1);
  frame.j_fr_sb_control_1->sb_delete->hide();
  QTest::keyClick(tree, Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(deletes, 0);
  QTest::keyClick(tree, Qt::Key_Down);  // the key is not consumed: the tree still moves
  EXPECT_EQ(tree->currentItem(), tree->topLevelItem(1));
}

TEST(TitledList, CtrlEOpensTheCatalogueOnlyThroughAVisibleButton) {
  Tj_fr_gb_cb_ frame;
  frame.resize(451, 45);
  frame.FrameResize();
  // With both buttons hidden the list takes all but 24 pixels: 451 - 24 = 427.
  EXPECT_EQ(frame.cb->width(), 427);
  int opened = 0;
  QObject::connect(frame.sb_update, &QToolButton::clicked, [&] { ++opened; });
  QTest::keyClick(frame.cb, Qt::Key_E, Qt::ControlModifier);
  EXPECT_EQ(opened, 0);
  frame.sb_update->show();
  frame.sb_select->show();
  // Each visible button costs 24 pixels: sb_select at 412, sb_update at 412 - 24 = 388, and the
  // list shrinks to 427 - 2 * 24 = 379.
  frame.FrameResize();
  EXPECT_EQ(frame.sb_select->x(), 412);
  EXPECT_EQ(frame.sb_update->x(), 388);
  EXPECT_EQ(frame.cb->width(), 379);
  QTest::keyClick(frame.cb, Qt::Key_E, Qt::ControlModifier);
  EXPECT_EQ(opened, 1);
}

TEST(CheckList, SelectAllSetsEveryEntryAndHidesAnEmptyList) {
  Tj_fr_clb_ frame;
  int handled = 0;
  frame.OnClickCheck = [&] { ++handled; };
  frame.cb_all->setChecked(false);  // code setting the box counts as a click
  // Setting the box while there are no entries hides the list and its select-all panel, and the
  // handler is not called.
  EXPECT_TRUE(frame.clb->isHidden());
  EXPECT_TRUE(frame.p_sel_all->isHidden());
  EXPECT_EQ(handled, 0);
  for (const char* name : {"Стены", "Пол"}) {
    auto* item = new QListWidgetItem(QString::fromUtf8(name), frame.clb);
    // Giving an entry a check state is also what makes its check box appear in a QListWidget.
    item->setCheckState(Qt::Unchecked);
  }
  // QCheckBox signals only a real change of state, which this is, since the box was cleared above.
  frame.cb_all->setChecked(true);
  EXPECT_FALSE(frame.clb->isHidden());
  EXPECT_EQ(frame.clb->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(frame.clb->item(1)->checkState(), Qt::Checked);
  // The handler runs once for the whole list, not once per entry.
  EXPECT_EQ(handled, 1);
}

TEST(YesNoStrip, ButtonsSplitThePanel) {
  Tj_fr_bb_yes_no strip;
  strip.resize(297, 25);
  strip.arrange();
  // Both buttons get the same width: the second starts at 149 and ends at 149 + 145 = 294, within
  // the 297 pixels of the strip.
  EXPECT_EQ(strip.bb_yes->width(), 145);
  EXPECT_EQ(strip.bb_no->width(), 145);
  EXPECT_EQ(strip.bb_no->x(), 149);
  // These are the strip's own captions; the message box puts its own in their place.
  EXPECT_EQ(strip.bb_yes->text(), QStringLiteral("Сохранить"));
  EXPECT_EQ(strip.bb_no->text(), QStringLiteral("Отмена"));
}

}  // namespace editframes_test
