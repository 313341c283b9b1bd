// The frames at the desktop's font: at 9, 11 and 14 pt, and at 13.5 pt, which is how the
// 9 pt font shows on a desktop scaled by 1.5 through its dots per inch (the scale factor
// of the platform cannot change inside a running program; a scaling by device pixels
// grows every size alike and cuts nothing). Every caption and cell text must show whole.

#include "core/kv_errorlist.h"
#include "db/kv_dbitem.h"
#include "db/kv_table.h"
#include "db/kv_labeltreeitem.h"
#include "db/kv_tabletyped.h"
#include "support/kv_toolbar_fit.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_form.h"
#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_checkboxededit2.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_comboboxededit.h"
#include "ui/kv_fr_date.h"
#include "ui/kv_fr_memo.h"
#include "ui/kv_fr_radio.h"
#include "ui/kv_fr_sqledit.h"
#include "ui/kv_fr_tabbed.h"
#include "ui/kv_fr_temperature.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_gridview.h"
#include "ui/kv_uiscale.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QStyleOption>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace textfit_test {

using ::testing::IsEmpty;

class TextFit : public ::testing::TestWithParam<double> {
protected:
  void SetUp() override {
    FSaved = QApplication::font();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(GetParam());
    QApplication::setFont(font);
  }
  void TearDown() override { QApplication::setFont(FSaved); }

  static void Show(QWidget* w) {
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QApplication::processEvents();
  }

private:
  QFont FSaved;
};

TEST_P(TextFit, EditorFramesAndTheirButtonBar) {
  T_kv_Form form;
  auto* layout = new QVBoxLayout(&form);
  layout->setSpacing(0);
  auto add = [&](TFr_kv_CustomEditor* frame, const char* title, int stretch = 0) {
    frame->SetTitle(QString::fromUtf8(title));
    frame->FitCaptionWidth(-1);
    layout->addWidget(frame, stretch);
  };
  auto* name = new TFr_kv_Edit;
  add(name, "Наименование помещения:");
  name->SetText(QStringLiteral("Зал заседаний"));
  auto* temperature = new TFr_kv_TemperatureEdit;
  add(temperature, "Начальная температура:");
  temperature->SetText(QStringLiteral("20"));
  auto* check = new TFr_kv_CheckBox;
  add(check, "Учитывать вентиляцию:");
  auto* radio = new TFr_kv_RadioButton;
  add(radio, "Тип проёма:");
  radio->Button1()->setText(QStringLiteral("Дверь"));
  radio->Button2()->setText(QStringLiteral("Окно"));
  auto* boxed = new TFr_kv_CheckBoxedEdit2;
  add(boxed, "Площадь, м²:");
  boxed->CheckBox()->setText(QStringLiteral("Авто"));
  boxed->CheckBox2()->setText(QStringLiteral("Учёт"));
  // captions longer than the boxes' first width: a default value and a long second box
  auto* longBoxed = new TFr_kv_CheckBoxedEdit2;
  add(longBoxed, "Вероятность факела:");
  longBoxed->SetDefaultValue(QStringLiteral("0.67"));
  longBoxed->CheckBox2()->setText(QStringLiteral("Уменьшить в два раза"));
  auto* comboEdit = new TFr_kv_ComboBoxedEdit;
  add(comboEdit, "Высота:");
  comboEdit->ComboBox()->addItems({QStringLiteral("м"), QStringLiteral("см")});
  auto* combo = new TFr_kv_ComboBox;
  add(combo, "Класс опасности:");
  combo->SetItemTexts({QStringLiteral("Ф1.1"), QStringLiteral("Ф2.1")});
  combo->SetItemIndex(1);
  auto* date = new TFr_kv_DateTimePicker;
  add(date, "Дата обследования:");
  date->SetDateText(QStringLiteral("14.03.2024"));
  auto* memo = new TFr_kv_MemoEdit;
  add(memo, "Примечание:", 1);
  memo->SetLines({QStringLiteral("Эвакуация через два выхода.")});
  auto* tabbed = new TFr_kv_MemoTabbedEdit;
  add(tabbed, "Текст сообщения:", 1);
  tabbed->SetText(QStringLiteral("<p>Время блокирования: <b>142 с</b></p>"));
  auto* sql = new TFr_kv_EditSQL;
  add(sql, "Запрос:", 1);
  sql->SetSQL(QStringLiteral("select name from rooms"));
  layout->addWidget(new TFr_kv_ButtonsYesNo);
  form.resize(KvScaled(560, &form), KvScaled(640, &form));
  Show(&form);
  EXPECT_THAT(kvtest::ClippedTexts(&form), IsEmpty());
}

TEST_P(TextFit, GridRowsAndHeaderCaptions) {
  TkvGridView grid;
  for (const char* caption : {"Наименование", "Площадь,\nм²", "Этаж"}) grid.Columns()->AddCaption(QString::fromUtf8(caption));
  for (const QStringList& row : {QStringList{"Зал заседаний", "120,5", "2"}, QStringList{"Склад Щ", "48", "1"}})
    grid.Items()->Add()->SubItems()->Assign(row);
  grid.resize(KvScaled(420, &grid), KvScaled(160, &grid));
  Show(&grid);
  EXPECT_THAT(kvtest::ClippedTexts(&grid), IsEmpty());
}

// The error dialog with its list, message and every button, and with a plain text.
TEST_P(TextFit, ErrorDialog) {
  TkvErrorList list;
  list.AddSectionError("Помещение 1", "Не задана площадь", nullptr, 4);
  list.AddSectionError("Расчёт", "Выполнен с допущениями", nullptr, 1);
  // checks the dialog once it runs modally, then closes it
  auto checkWhenShown = [](QStringList& problems) {
    QTimer::singleShot(0, [&problems] {
      auto* dialog = qobject_cast<TKv_ErrorDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      QApplication::processEvents();
      problems = kvtest::ClippedTexts(dialog);
      dialog->done(TKv_ErrorDialog::mrCancel);
    });
  };
  QStringList listProblems, textProblems;
  checkWhenShown(listProblems);
  TkvError* chosen = nullptr;
  ShowErrorListDialog(QStringLiteral("Проверка данных"), QStringLiteral("Продолжить сохранение несмотря на ошибки?"), &list,
                      chosen, true);
  EXPECT_THAT(listProblems, IsEmpty());

  checkWhenShown(textProblems);
  ShowErrorList(QStringLiteral("Нет связи с сервером"));
  EXPECT_THAT(textProblems, IsEmpty());
}

// The database table view with its tool bar, title and rows. The tool bar may be cut at a
// narrow width, as any bar wider than its window; the view is made as wide as the bar needs.
TEST_P(TextFit, DatabaseTableViewWithItsToolBarAndTitle) {
  auto table = TkvTable::Create<TkvTableTyped<TkvDBTreeItem>>(nullptr, TkvTable::DefaultOptions | (1u << TkvTable::toVirtual));
  for (const char* name : {"Древесина", "Бумага", "Резина"}) {
    TkvDBItem* row = table->AddItem(false);
    row->SetName(QString::fromUtf8(name));
  }
  TFr_kv_DataBaseTableView view;
  view.SetTitle(QStringLiteral("Материалы"));
  // columns sized to their data too: a column as wide as its caption cuts a longer name by design
  for (const char* caption : {"Название", "Теплота"})
    view.GetGrid()->Columns()->AddCaption(QString::fromUtf8(caption))->SetAutoSize(casBoth);
  view.OnLoadItemData = [](QObject*, TkvDBItem* item, TGridItemStrings* cells) {
    cells->Add(item->GetName());
    cells->Add(QStringLiteral("14"));
  };
  view.SetTable(table.get());
  Show(&view);
  view.resize(kvtest::ToolBarFittingWidth(&view, KvScaled(520, &view)), KvScaled(320, &view));
  QApplication::processEvents();
  EXPECT_THAT(kvtest::ClippedTexts(&view), IsEmpty());
  view.SetTable(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Fonts, TextFit, ::testing::Values(9.0, 11.0, 14.0, 13.5), [](const auto& info) {
  return "Pt" + std::to_string(static_cast<int>(info.param * 10));
});

// The checker itself: a caption cut by one pixel row of its button is found.
TEST(TextFitChecker, FindsAButtonCutByOneRowAndALabelCutByItsParent) {
  QWidget window;
  auto* button = new QPushButton(QStringLiteral("Сохранить"), &window);
  button->setGeometry(0, 0, 120, button->sizeHint().height());
  auto* label = new QLabel(QStringLiteral("Наименование параметра"), &window);
  label->adjustSize();
  label->move(0, 40);
  window.resize(300, 80);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_THAT(kvtest::ClippedTexts(&window), IsEmpty());

  const QFontMetrics fm(button->font());
  QStyleOptionButton option;
  option.initFrom(button);
  const int room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).height();
  button->setFixedHeight(button->height() - (room - fm.height()) - 1);
  window.resize(label->width() - 1, 80);
  const QStringList problems = kvtest::ClippedTexts(&window);
  ASSERT_EQ(problems.size(), 2) << problems.join('\n').toStdString();
  EXPECT_TRUE(problems[0].contains(QStringLiteral("Сохранить")));
  EXPECT_TRUE(problems[1].contains(QStringLiteral("Наименование параметра")));
}

}  // namespace textfit_test
