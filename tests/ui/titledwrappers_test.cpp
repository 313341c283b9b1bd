// The titled wrappers (check list with its search bar, text view, chart), the dimming
// status panel and the check-list dialog built on them.

#include "ui/kv_fr_titledwrappers.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QGuiApplication>
#include <QLabel>
#include <QLegend>
#include <QLineEdit>
#include <QLineSeries>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QValueAxis>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "ui/kv_checklistbox.h"
#include "ui/kv_dialogchecklistbox.h"
#include "ui/kv_f_standarddialog.h"
#include "ui/kv_fr_titledchart.h"
#include "ui/kv_search.h"

namespace titledwrappers_test {

// Exercises the titled frames as built widgets: values go in through the frame, and the results
// are read from the inner list, chart, panel or picture. The list tests and the dialog test share
// FillList, whose three items fix the indexes they use: 0, 1 and 2. The panel tests check exact
// pixels, because centring and dimming are plain arithmetic on sizes and bytes. The dialog test
// queues its user actions before it opens the form, since Execute returns only once the form is
// closed.
static void FillList(TkvCheckListBox* list) {
  for (const char* s : {"Стена", "Перекрытие", "Колонна"}) list->addItem(QString::fromUtf8(s));
}

TEST(TitledCheckListBox, ReadOnlyReachesTheListAndVetoesUserChecks) {
  TFr_kv_TitledCheckListBox frame;
  TkvCheckListBox* list = frame.GetCheckListBox();
  ASSERT_EQ(list, frame.ListBoxContainer->ListBox);
  EXPECT_EQ(list->parentWidget()->parentWidget(), frame.Container);
  FillList(list);

  frame.SetReadOnly(true);
  EXPECT_TRUE(frame.ReadOnly());
  EXPECT_TRUE(frame.ListBoxContainer->ReadOnly());
  // The toggle goes through the list itself, so the veto has to come from the wrapper's read-only
  // state; the same call succeeds below once the state is lifted.
  list->ToggleCheck(1);
  EXPECT_FALSE(list->IsChecked(1));

  frame.SetReadOnly(false);
  EXPECT_FALSE(frame.ListBoxContainer->ReadOnly());
  list->ToggleCheck(1);
  EXPECT_TRUE(list->IsChecked(1));
}

TEST(TitledCheckListBox, SearchBarIsMadeOnceBelowTheListAndFindsItems) {
  TFr_kv_TitledCheckListBox frame;
  EXPECT_EQ(frame.SearchFrame(), nullptr);
  FillList(frame.GetCheckListBox());
  frame.resize(300, 300);
  frame.show();

  Tfr_kv_Search* search = frame.GetSearch(false);
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(frame.GetSearch(true), search);  // the first call decides
  EXPECT_EQ(search->parentWidget(), &frame);
  // isVisibleTo asks whether the button would show if the bar did, so the answer does not depend
  // on the state of the window.
  EXPECT_FALSE(search->BtnCancel->isVisibleTo(search));
  QApplication::processEvents();
  EXPECT_GE(search->y(), frame.CenterPanel->y() + frame.CenterPanel->height());

  search->SearchDelay = 0;
  // With no delay the search has to run inside setText: the next line reads the index without
  // letting events run. The lower-case fragment must find "Колонна", item 2.
  search->Edit->setText(QStringLiteral("колон"));
  EXPECT_EQ(frame.GetCheckListBox()->ItemIndex(), 2);

  TFr_kv_TitledCheckListBox withCancel;
  EXPECT_TRUE(withCancel.GetSearch(true)->BtnCancel->isVisibleTo(withCancel.GetSearch(true)));
}

TEST(TitledRichEdit, KeepsTextVerbatimAndIsReadOnly) {
  TFr_kv_TitledRichEdit frame;
  frame.SetTitle(QStringLiteral("Протокол"));
  EXPECT_EQ(frame.GetTitle(), QStringLiteral("Протокол"));
  EXPECT_TRUE(frame.Edit->isReadOnly());
  EXPECT_EQ(frame.Edit->parentWidget(), frame.Container);
  // Markup is text here, not formatting.
  const QString text = QStringLiteral("строка 1\n<b>строка 2</b>\n\n  отступ");
  // The tags, the empty line and the leading blanks must all come back, which they would not if
  // the text were taken as HTML.
  frame.SetText(text);
  EXPECT_EQ(frame.GetText(), text);
  frame.SetText(QString());
  EXPECT_EQ(frame.GetText(), QString());
}

TEST(BackgraundStatusPanel, StatusTextJoinsPrefixAndTextOnlyWhenBothPresent) {
  TFr_kv_BackgraundStatusPanel panel;
  EXPECT_EQ(panel.TitleLabel->text(), QStringLiteral("Статус"));
  EXPECT_EQ(panel.Text->text(), QString());
  const struct {
    const char* prefix;
    const char* text;
    const char* shown;
  } cases[] = {
      {"Загрузка", "стены.kvx", "Загрузка: стены.kvx"},
      {"", "стены.kvx", "стены.kvx"},
      {"Загрузка", "", "Загрузка"},
      {"", "", ""},
  };
  // One panel serves all rows, so each call must replace the whole text: the last row has to clear
  // what the third one left.
  for (const auto& c : cases) {
    panel.SetStatusText(QString::fromUtf8(c.prefix), QString::fromUtf8(c.text));
    EXPECT_EQ(panel.Text->text(), QString::fromUtf8(c.shown)) << c.prefix << "|" << c.text;
  }
  panel.SetTitle(QStringLiteral("Сохранение"));
  EXPECT_EQ(panel.TitleLabel->text(), QStringLiteral("Сохранение"));
}

TEST(BackgraundStatusPanel, DimKeepsSeventyPercentOfEveryByteTruncated) {
  const struct {
    uchar in, out;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {10, 7}, {100, 70}, {128, 89}, {255, 178}};
  // A width of 3 pixels gives rows of 9 bytes, padded to 12: padding must be left alone.
  QImage image(3, 1, QImage::Format_RGB888);
  // The product is cut, not rounded: 128 * 0.7 = 89.6 gives 89, and 255 * 0.7 = 178.5 gives 178.
  for (const auto& c : cases) {
    image.fill(QColor(c.in, c.in, c.in));
    // Byte 9 is the first padding byte. It is set after fill, so that fill cannot overwrite the
    // marker.
    image.scanLine(0)[9] = 0xEE;
    TFr_kv_BackgraundStatusPanel::Dim(image);
    for (int x = 0; x < 9; ++x) EXPECT_EQ(image.constScanLine(0)[x], c.out) << int(c.in) << " byte " << x;
    EXPECT_EQ(image.constScanLine(0)[9], 0xEE);
  }
}

TEST(BackgraundStatusPanel, CentresThePanelAndDimsAPictureOfTheParent) {
  QWidget parent;
  parent.resize(800, 600);
  QPalette p = parent.palette();
  p.setColor(QPalette::Window, QColor(200, 100, 50));
  parent.setPalette(p);
  parent.setAutoFillBackground(true);
  // A child in another colour shows that the picture holds the parent's children as well as its
  // background.
  auto* child = new QWidget(&parent);
  child->setGeometry(0, 0, 10, 10);
  QPalette cp = child->palette();
  cp.setColor(QPalette::Window, QColor(0, 0, 250));
  child->setPalette(cp);
  child->setAutoFillBackground(true);
  parent.show();

  auto* panel = new TFr_kv_BackgraundStatusPanel(&parent);
  // Green occurs nowhere else, so the box would stand out if it got into the picture.
  QPalette pp = panel->Panel->palette();
  pp.setColor(QPalette::Window, QColor(0, 250, 0));
  panel->Panel->setPalette(pp);
  panel->setGeometry(parent.rect());
  panel->show();
  QApplication::processEvents();

  EXPECT_TRUE(panel->isVisible());
  // Centred: (800 - 340) / 2 = 230 and (600 - 60) / 2 = 270.
  EXPECT_EQ(panel->Panel->geometry(), QRect(230, 270, 340, 60));
  EXPECT_EQ(panel->Bevel->geometry(), QRect(2, 2, 336, 56));
  EXPECT_EQ(panel->Text->x(), 20);
  // The box width less 20 on the left and 4 on the right: 340 - 24 = 316.
  EXPECT_EQ(panel->Text->width(), 316);
  EXPECT_EQ(panel->Text->y(), 60 - panel->Text->height() - 4);

  const QImage& bitmap = panel->Bitmap();
  ASSERT_EQ(bitmap.size(), QSize(800, 600));
  // 70 percent of the parent's 200, 100, 50; the child's blue 250 becomes 175 in the same way.
  EXPECT_EQ(bitmap.pixelColor(400, 100), QColor(140, 70, 35));
  EXPECT_EQ(bitmap.pixelColor(5, 5), QColor(0, 0, 175));
  // The panel's own box is not part of the picture.
  EXPECT_EQ(bitmap.pixelColor(400, 300), QColor(140, 70, 35));

  // Smaller than the box: pinned to the top left corner.
  panel->resize(200, 40);
  QApplication::processEvents();
  // Centring alone would give (200 - 340) / 2 = -70 across and (40 - 60) / 2 = -10 down, so
  // negative offsets have to be held at 0.
  EXPECT_EQ(panel->Panel->pos(), QPoint(0, 0));
  EXPECT_EQ(panel->Bitmap().size(), QSize(200, 40));
  EXPECT_TRUE(panel->isVisible());
}

// A hidden series shapes no axis: the shown lines keep the chart's height.
TEST(TitledChart, OnlyShownSeriesSetTheAxes) {
  TFr_kv_TitledChart frame;
  QLineSeries* shown = frame.AddLineSeries();
  QLineSeries* hidden = frame.AddLineSeries();
  shown->replace(QList<QPointF>{{0, 10}, {5, 20}});
  hidden->replace(QList<QPointF>{{0, 10}, {9, 900}});
  // Both series are still shown here, so the larger one rules until it is hidden.
  EXPECT_DOUBLE_EQ(frame.AxisY()->max(), 900);
  hidden->setVisible(false);
  EXPECT_DOUBLE_EQ(frame.AxisX()->max(), 5);
  EXPECT_DOUBLE_EQ(frame.AxisY()->max(), 20);
  hidden->setVisible(true);
  EXPECT_DOUBLE_EQ(frame.AxisY()->max(), 900);
}

TEST(TitledChart, SeriesAreOwnedByTheChartAndClearedLastFirst) {
  TFr_kv_TitledChart frame;
  QChart* chart = frame.Chart->chart();
  EXPECT_FALSE(chart->legend()->isVisible());
  EXPECT_EQ(frame.Chart->parentWidget(), frame.Container);

  // A QPointer turns null when its object is destroyed, so the checks after the clear prove that
  // the series were deleted and not just taken off the chart.
  QPointer<QLineSeries> a = frame.AddLineSeries();
  QPointer<QLineSeries> b = frame.AddLineSeries();
  ASSERT_EQ(frame.SeriesCount(), 2);
  EXPECT_EQ(chart->series().at(0), a.data());
  a->append(0, 10);
  a->append(5, 20);
  // This point moves only the left end of the X axis: its y of 15 lies inside 10..20.
  b->append(-2, 15);
  EXPECT_DOUBLE_EQ(frame.AxisX()->min(), -2);
  EXPECT_DOUBLE_EQ(frame.AxisX()->max(), 5);
  EXPECT_DOUBLE_EQ(frame.AxisY()->min(), 10);
  EXPECT_DOUBLE_EQ(frame.AxisY()->max(), 20);

  frame.ClearSeries();
  EXPECT_EQ(frame.SeriesCount(), 0);
  EXPECT_TRUE(a.isNull());
  EXPECT_TRUE(b.isNull());
  // The chart works again after a clear.
  frame.AddLineSeries()->append(1, 1);
  EXPECT_EQ(frame.SeriesCount(), 1);
  // A single point spans no height, so the axis has to be widened to both sides of it; hence the
  // strict comparisons.
  EXPECT_LT(frame.AxisY()->min(), 1);
  EXPECT_GT(frame.AxisY()->max(), 1);
}

TEST(DialogCheckListBox, BuildsTheFormAroundTheTitledListAndAppliesOnYes) {
  TkvDialogCheckListBox dialog;
  TkvStandartDialog* form = dialog.Form();
  ASSERT_NE(dialog.Frame, nullptr);
  EXPECT_EQ(form->Control(), dialog.Frame.data());
  EXPECT_EQ(dialog.CheckListBox, dialog.Frame->GetCheckListBox());
  EXPECT_EQ(form->SettingsKey, QStringLiteral("KvDialog:TkvDialogCheckListBox"));
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  // 30 percent of the screen's width and 70 of its height: a 1920 by 1080 screen gives 576 by 756.
  EXPECT_EQ(form->size(), QSize(qRound(screen.width() * 0.3), qRound(screen.height() * 0.7)));
  ASSERT_NE(dialog.Frame->SearchFrame(), nullptr);
  EXPECT_FALSE(dialog.Frame->SearchFrame()->BtnCancel->isVisibleTo(dialog.Frame->SearchFrame()));

  dialog.SetTitle(QStringLiteral("Слои"));
  EXPECT_EQ(dialog.Frame->GetTitle(), QStringLiteral("Слои"));
  FillList(dialog.CheckListBox);

  // Filled inside the callback, so it shows what the list held at the moment of applying, not
  // after the form had closed.
  QList<int> checkedAtApply;
  dialog.OnApply = [&](QObject*) {
    for (int i = 0; i < dialog.CheckListBox->count(); ++i)
      if (dialog.CheckListBox->IsChecked(i)) checkedAtApply << i;
  };
  // Execute blocks, so the clicks are queued first and run from the form's own event loop.
  QTimer::singleShot(0, form, [&] {
    dialog.CheckListBox->ToggleCheck(2);
    form->GetYesButton()->click();
    if (form->isVisible()) form->reject();  // never leave the test waiting
  });
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(checkedAtApply, QList<int>{2});
}

}  // namespace titledwrappers_test
