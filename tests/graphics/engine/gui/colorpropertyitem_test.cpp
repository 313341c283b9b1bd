// The colour row of the property grid: swatches, the colour dialog, the registration for
// the engine's colour property, and the grid over the merged properties of two objects.

#include "graphics/engine/gui/kv_colorpropertyitem.h"

#include "graphics/engine/kv_props_testutil.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_multylinetextpropertyitem.h"
#include "ui/kv_propeditcombo.h"
#include "ui/kv_propertylisteditor.h"
#include "ui/kv_propitemclassfactory.h"
#include "ui/kv_uiscale.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QColorDialog>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace colorpropertyitem_test {

using kvproptest::NewShape;
using kvproptest::TShape;

constexpr quint32 Red = 0x0000FF;
constexpr quint32 Blue = 0xFF0000;
constexpr quint32 Green = 0x00FF00;
constexpr quint32 Violet = 0x7F00A0;  // none of the table's colours

TEST(ColorSwatch, SquareOfTheRectsHeightWithMarginFrameAndTheRectMovedPastIt) {
  const struct {
    QRect Rect;
    int Size, Margin;
  } cases[] = {{{10, 5, 60, 20}, 20, 2}, {{10, 5, 60, 12}, 12, 2}, {{10, 5, 60, 11}, 11, 0}, {{10, 5, 8, 20}, 8, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Size);
    QImage image(100, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QRect rect = c.Rect;
    {
      QPainter painter(&image);
      painter.setBrush(QColor(Qt::gray));
      KvDrawColorSwatch(painter, rect, Red);
    }
    EXPECT_EQ(rect, c.Rect.adjusted(c.Size, 0, 0, 0));
    const int left = c.Rect.left() + c.Margin, top = c.Rect.top() + c.Margin;
    const int right = c.Rect.left() + c.Size - c.Margin - 1, bottom = c.Rect.bottom() - c.Margin;
    const auto at = [&](int x, int y) { return QColor(image.pixel(x, y)); };
    EXPECT_EQ(at(left, top), QColor(Qt::black));
    EXPECT_EQ(at(right, bottom), QColor(Qt::black));
    EXPECT_EQ(at((left + right) / 2, (top + bottom) / 2), QColor(Qt::red));
    if (c.Margin) {
      EXPECT_EQ(at(c.Rect.left(), c.Rect.top()), QColor(Qt::gray));
    }
    // the rest of the rect is in the brush, nothing outside it is touched
    if (c.Rect.width() > c.Size) {
      EXPECT_EQ(at(c.Rect.left() + c.Size, top + 1), QColor(Qt::gray));
    }
    EXPECT_EQ(at(c.Rect.right() + 1, c.Rect.top()), QColor(Qt::white));
    EXPECT_EQ(at(c.Rect.left(), c.Rect.bottom() + 1), QColor(Qt::white));
  }
}

TEST(ColorRowRegistration, ColourClassAndKeyAndTheReplacementsOfTheRegistry) {
  TkvPropItemClassFactory f;
  const TkvPropItemCreator make = [](TkvPropertyListEditor*, TkvProperty*) { return new TkvPropertyItem; };
  f.Register(&TkvPropertyColor::PropClass(), QString(), make);
  f.Register(nullptr, QStringLiteral("color"), make);
  f.Register(nullptr, QStringLiteral("mltext"), make);
  // the choice base class drops its descendant's registration
  f.Register(&TkvPropertySelectRec::PropClass(), QString(), make);
  ASSERT_EQ(f.Count(), 3);
  EXPECT_EQ(f.Entry(0).PropertyKey, QStringLiteral("color"));
  EXPECT_EQ(f.Entry(2).PropertyClass, &TkvPropertySelectRec::PropClass());
  // "COLOR" replaces "color"
  f.Register(nullptr, QStringLiteral("COLOR"), make);
  ASSERT_EQ(f.Count(), 3);
  EXPECT_EQ(f.Entry(2).PropertyKey, QStringLiteral("COLOR"));

  // the program's registration: the colour property by class, its combined form by key
  RegisterKvPropertyGridRows();
  TkvPropertySet set;
  TShape* a = NewShape(Red);
  TShape* b = NewShape(Blue);
  a->CreateProperties(&set);
  TkvPropertySet other;
  b->CreateProperties(&other);
  set.Merge(&other);
  TkvProperty* color = set.FindByKey(QStringLiteral("color"));
  ASSERT_NE(dynamic_cast<TkvMultiProperty*>(color), nullptr);
  std::unique_ptr<TkvPropertyItem> row(KvgPropClassFactory()->CreateItem(nullptr, color));
  EXPECT_NE(dynamic_cast<TkvColorPropertyItem*>(row.get()), nullptr);
  TkvPropertyColor single(nullptr, a);
  row.reset(KvgPropClassFactory()->CreateItem(nullptr, &single));
  EXPECT_NE(dynamic_cast<TkvColorPropertyItem*>(row.get()), nullptr);
  TkvPropertyLineWeight weight(nullptr, a);
  row.reset(KvgPropClassFactory()->CreateItem(nullptr, &weight));
  EXPECT_EQ(row, nullptr);
  set.Clear();
  other.Clear();
  TkvGraphicObject::Free(a);
  TkvGraphicObject::Free(b);
}

// A property with the multi-line record, for the row of every kind.
class TNotesProperty : public TkvProperty {
public:
  const KVG_PROP* GetPropInfo() const override { return &KVG_PROP_MLTEXT; }
  QString GetValueText() const override { return QStringLiteral("Первая строка"); }
};

// Two shapes, red and blue, their merged properties in a shown and focused grid.
struct TMergedGridFixture : ::testing::Test {
  TShape* A = NewShape(Red, 0.25f);
  TShape* B = NewShape(Blue, 0.25f);
  TkvPropertySet Set;
  std::unique_ptr<TkvPropertyListEditor> Grid = std::make_unique<TkvPropertyListEditor>();
  int ColorRow = -1;

  void SetUp() override {
    RegisterKvPropertyGridRows();
    A->Label = B->Label = QStringLiteral("Линия");
    A->CreateProperties(&Set);
    TkvPropertySet other;
    B->CreateProperties(&other);
    Set.Merge(&other);
    Set.BuildGroups();
    Grid->SetPropertySet(&Set);
    for (int i = 0; i < Grid->GetItemCount(); ++i)
      if (Grid->GetItemAt(i)->Property()->GetKey() == QStringLiteral("color")) ColorRow = i;
    ASSERT_GE(ColorRow, 0);
    Grid->resize(KvScaled(300), Grid->GetRowsHeight());
    Grid->show();
    Grid->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Grid.get()));
    Grid->setFocus();
  }
  void TearDown() override {
    Grid->Clear();
    Set.Clear();
    TkvGraphicObject::Free(A);
    TkvGraphicObject::Free(B);
  }
  TkvPropComboBox* Combo() const {
    auto* editor = qobject_cast<TkvPropEditCombo*>(Grid->Editor());
    return editor ? editor->ComboBox() : nullptr;
  }
  // The middle of the swatch in the value cell of a row.
  QColor SwatchColor(int row) {
    const QImage image = kvtest::Snapshot(Grid->viewport());
    const QRect cell = Grid->CellRect(1, row);
    return image.pixelColor(cell.left() + cell.height() / 2, cell.center().y());
  }
};

TEST_F(TMergedGridFixture, DifferentColoursShowDifferentAndChoosingBlueColoursBoth) {
  EXPECT_NE(dynamic_cast<TkvColorPropertyItem*>(Grid->GetItemAt(ColorRow)), nullptr);
  EXPECT_EQ(Grid->model()->index(ColorRow, 1).data().toString(), QStringLiteral("*РАЗЛИЧНЫЕ*"));
  EXPECT_EQ(SwatchColor(ColorRow), QColor(Qt::red));  // the first object's colour
  Grid->SetRow(ColorRow);
  TkvPropComboBox* combo = Combo();
  ASSERT_NE(combo, nullptr);
  EXPECT_NE(Grid->Editor()->Button(), nullptr);
  // the first object's list: red is in the table; the objects differ, so no entry
  EXPECT_EQ(combo->count(), 14);
  EXPECT_EQ(combo->currentIndex(), -1);
  const int blue = combo->findText(QStringLiteral("Синий"));
  ASSERT_GE(blue, 0);
  // chosen in the dropped list with the mouse
  combo->showPopup();
  QAbstractItemView* list = combo->view();
  ASSERT_TRUE(list->isVisible());
  // the entries carry their swatches
  const QImage popup = kvtest::Snapshot(list->viewport());
  const QRect entry = list->visualRect(list->model()->index(blue, 0));
  EXPECT_EQ(popup.pixelColor(entry.left() + entry.height() / 2, entry.center().y()), QColor(Qt::blue));
  list->scrollTo(list->model()->index(blue, 0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(blue, 0)).center());
  EXPECT_EQ(A->GetColor(), Blue);
  EXPECT_EQ(B->GetColor(), Blue);
  QApplication::processEvents();
  EXPECT_EQ(Grid->model()->index(ColorRow, 1).data().toString(), QStringLiteral("Синий"));
  EXPECT_EQ(combo->currentIndex(), blue);
}

// Answers the colour dialog once it is up: what it was preset with goes to `seen`.
void AnswerColorDialog(bool confirm, const QColor& color, QColor* seen) {
  QTimer::singleShot(0, [=] {
    auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    *seen = dialog->currentColor();
    dialog->setCurrentColor(color);
    if (confirm)
      dialog->accept();
    else
      dialog->reject();
  });
}

TEST_F(TMergedGridFixture, TheButtonsDialogStartsFromTheColourAndWritesTheChosenOne) {
  Grid->SetRow(ColorRow);
  QToolButton* button = Grid->Editor()->Button();
  ASSERT_NE(button, nullptr);
  QColor seen;
  AnswerColorDialog(false, QColor(Qt::green), &seen);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(seen, QColor(Qt::red));
  EXPECT_EQ(A->GetColor(), Red);
  EXPECT_EQ(B->GetColor(), Blue);

  AnswerColorDialog(true, KvColorOfValue(Violet), &seen);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(A->GetColor(), Violet);
  EXPECT_EQ(B->GetColor(), Violet);
  // the list was loaded again: the colour outside the table is "Другой", first and chosen
  ASSERT_NE(Combo(), nullptr);
  EXPECT_EQ(Combo()->itemText(0), QStringLiteral("Другой"));
  EXPECT_EQ(Combo()->currentIndex(), 0);
  EXPECT_EQ(Combo()->count(), 15);
  // the dialog took the window's activation: the grid gets it back
  Grid->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Grid.get()));
  Grid->setFocus();
  Grid->SetRow(0);
  EXPECT_EQ(SwatchColor(ColorRow), KvColorOfValue(Violet));

  AnswerColorDialog(true, QColor(Qt::green), &seen);
  Grid->SetRow(ColorRow);
  ASSERT_NE(Grid->Editor(), nullptr);
  QTest::mouseClick(Grid->Editor()->Button(), Qt::LeftButton);
  EXPECT_EQ(seen, KvColorOfValue(Violet));
  EXPECT_EQ(A->GetColor(), Green);
  EXPECT_EQ(Combo()->currentText(), QStringLiteral("Светло зелёный"));
}

TEST(PropertyGridRows, EveryRowKindShown) {
  RegisterKvPropertyGridRows();
  TShape* shape = NewShape(0x008080, 0.35f);
  shape->Label = QStringLiteral("Стена");
  TkvPropertySet set;
  shape->CreateProperties(&set);
  TNotesProperty notes;
  TkvPropertyListEditor grid;
  grid.SetPropertySet(&set);
  grid.AddProperty(&notes);
  grid.resize(KvScaled(320), grid.GetRowsHeight());
  grid.show();
  grid.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
  grid.setFocus();
  // the colour row's editor open, its swatch in the closed box
  for (int i = 0; i < grid.GetItemCount(); ++i)
    if (dynamic_cast<TkvColorPropertyItem*>(grid.GetItemAt(i))) grid.SetRow(i);
  ASSERT_NE(grid.Editor(), nullptr);
  EXPECT_TRUE(kvtest::ClippedTexts(&grid).isEmpty()) << kvtest::ClippedTexts(&grid).join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(&grid), QStringLiteral("propertygrid_rows")));
  grid.Clear();
  set.Clear();
  TkvGraphicObject::Free(shape);
}

}  // namespace colorpropertyitem_test
