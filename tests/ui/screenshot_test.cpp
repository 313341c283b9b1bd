// A form with a filled grid, a check list and an HTML page, saved as a picture for a
// person to look at; the test checks that each control drew something.

#include "core/gui/kv_data.h"
#include "support/kv_test_env.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_checklistbox.h"
#include "ui/kv_errorsview.h"
#include "ui/kv_form.h"
#include "ui/kv_gridview.h"
#include "ui/kv_htmlview.h"

#include "core/kv_errorlist.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QSet>
#include <QSplitter>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace screenshot_test {

// Collects exact pixel values in a set, so repeats count once: a flat area gives 1 and an empty
// image 0. Text edges and pictures add many shades, which makes the count a cheap sign that
// something was painted.
int DistinctColours(const QImage& image) {
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
  return static_cast<int>(colours.size());
}

TEST(Screenshot, FormWithGridCheckListAndHtmlIsDrawn) {
  // Declared before the form and therefore destroyed after it: the grid and the check list, which
  // the form owns, are given the address of its images.
  TKvData data;
  T_kv_Form form;
  form.setWindowTitle(QStringLiteral("Проверка отображения"));
  auto* layout = new QVBoxLayout(&form);
  auto* top = new QHBoxLayout;
  layout->addLayout(top, 3);

  // The four controls are created without a parent. Adding them to a layout that already belongs
  // to the form makes them its children, and the form deletes them.
  auto* grid = new TkvGridView;
  grid->SetStateImages(&data.TreeViewStateImages);
  grid->Columns()->AddCaptionDataType(QStringLiteral("Учёт"), cdtItemState)->SetAutoSize(casBoth);
  grid->Columns()->AddCaption(QStringLiteral("Помещение"))->SetAutoSize(casBoth);
  grid->Columns()->AddCaptionDataType(QStringLiteral("Площадь, м²"), cdtFloat)->SetAutoSize(casBoth);
  grid->Columns()->AddCaptionDataType(QStringLiteral("Людей"), cdtInteger)->SetAutoSize(casBoth);
  const struct {
    const char* room;
    const char* area;
    const char* people;
    bool counted;
  } rows[] = {{"Вестибюль", "124.5", "40", true}, {"Зал заседаний", "310.0", "180", true},
              {"Коридор 1-го этажа", "58.2", "0", false}, {"Склад", "22.7", "2", false},
              {"Кабинет 105", "18.0", "4", true}};
  grid->Items()->BeginUpdate();
  for (const auto& r : rows) {
    TGridItem* item = grid->Items()->Add();
    item->SetState(r.counted ? kvsiChecked : kvsiUnchecked);
    // The texts line up with the columns by index. Column 0 shows the state, so its text is empty;
    // without that placeholder the room would land in the state column and the rest would move one
    // to the left.
    item->SubItems()->Assign({QString(), QString::fromUtf8(r.room), QString::fromUtf8(r.area), QString::fromUtf8(r.people)});
  }
  grid->Items()->EndUpdate();
  grid->SetSelectedIndex(1);
  top->addWidget(grid, 3);

  auto* checks = new TkvCheckListBox;
  checks->SetImages(&data.TreeViewStateImages);
  for (const char* name : {"Пожарная сигнализация", "Система оповещения", "Дымоудаление", "Автоматическое пожаротушение"})
    checks->addItem(QString::fromUtf8(name));
  // Items 0 and 2 are checked, 1 and 3 not, so the picture holds both states.
  checks->SetChecked(0, true);
  checks->SetChecked(2, true);
  top->addWidget(checks, 2);

  auto* errors = new T_kv_ErrorsView;
  TkvErrorList list;
  list.AddSectionError(QStringLiteral("Зал заседаний"), QStringLiteral("Ширина выхода меньше допустимой"), nullptr, 3);
  list.AddError(QStringLiteral("Не задана высота помещения"), 2);
  list.AddError(QStringLiteral("Расчёт выполнен по упрощённой методике"), 1);
  errors->ShowErrors(&list);
  layout->addWidget(errors, 2);

  auto* html = new TkvHTMLView;
  html->LoadHTML(QStringLiteral("<h3>Результаты расчёта</h3><p>Время блокирования путей эвакуации: "
                                "<b>142 с</b>.</p><ul><li>Вестибюль — норма</li><li>Зал заседаний — "
                                "<span style='color:#d64541'>превышение</span></li></ul>"));
  layout->addWidget(html, 2);

  form.resize(720, 560);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // The layouts are run directly and waiting events are handled before the grab, so the picture is
  // not taken while work queued by showing the form is still pending.
  grid->RunLayout();
  errors->RunLayout();
  QApplication::processEvents();

  const QImage shot = form.grab().toImage();
  EXPECT_TRUE(kvtest::CompareWithReference(shot, QStringLiteral("form")));

  // The grabbed image is measured in device pixels: a 720 x 560 form at a ratio of 2 gives 1440 x
  // 1120.
  EXPECT_EQ(shot.size(), form.size() * form.devicePixelRatio());
  EXPECT_GT(DistinctColours(shot), 50);
  // Each control drew text or pictures, not just its background.
  for (QWidget* w : std::initializer_list<QWidget*>{grid, checks, errors, html}) {
    // Names the class of the control in a failure message, since the loop runs the same check for
    // four of them.
    SCOPED_TRACE(w->metaObject()->className());
    const QImage part = shot.copy(QRect(w->mapTo(&form, QPoint(0, 0)), w->size()));
    EXPECT_GT(DistinctColours(part), 8);
  }
}

}  // namespace screenshot_test
