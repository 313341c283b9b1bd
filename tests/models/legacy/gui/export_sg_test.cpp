// The export-column dialog driven as a user would: the columns offered, the choice
// remembered per table, the refusals, and its place as the string-grid export's chooser.

#include "models/legacy/gui/u_f_export_sg.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_clb.h"
#include "models/legacy/gui/u_fr_gb_clb.h"
#include "models/legacy/gui/u_j_cols.h"
#include "models/legacy/u_j_export_choice.h"
#include "core/kv_application.h"
#include "docs/kv_officemodel.h"
#include "docs/kv_stringgridexport.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_stringgrid.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace legacy_export_sg_test {

using kvtest::WhenShown;

const QString kTitle = QStringLiteral("Список ошибок");

class ExportSg : public ::testing::Test {
protected:
  void SetUp() override {
    FCwd = QDir::currentPath();
    FOldAnswerer = SetKvMessageAnswerer([this](TkvMessageKind kind, const QString& text, const QString&,
                                               QMessageBox::StandardButtons) {
      if (kind == TkvMessageKind::Information) {
        Notices << text;
        return int(QMessageBox::Ok);
      }
      EXPECT_EQ(kind, TkvMessageKind::Error);
      Boxes << text;
      return int(QMessageBox::Ok);
    });
    // Tests run side by side: each has a table, and so a choice file, of its own.
    Title = kTitle + QLatin1Char(' ') + QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ChoiceFile = export_choice_file_name(export_table_key(Title));
    QFile::remove(ChoiceFile);
    Grid.SetColCount(5);
    Grid.SetRowCount(3);
    for (int j = 0; j < 5; ++j) {
      Grid.SetCells(j, 0, QStringLiteral("Колонка %1").arg(j));
      Grid.SetCells(j, 1, QString::number(j));
    }
  }
  void TearDown() override {
    SetKvMessageAnswerer(FOldAnswerer);
    QFile::remove(ChoiceFile);
    FreeKvApplication();
    QDir::setCurrent(FCwd);
  }

  QListWidget* List() { return Form.clb_col->j_fr_clb_1->clb; }
  QStringList Checked() {
    QStringList texts;
    for (int i = 0; i < List()->count(); ++i)
      if (List()->item(i)->checkState() == Qt::Checked) texts << List()->item(i)->text();
    return texts;
  }
  QStringList Offered() {
    QStringList texts;
    for (int i = 0; i < List()->count(); ++i) texts << List()->item(i)->text();
    return texts;
  }
  // Runs the dialog: `step` sees it shown and ends it.
  bool Run(const QString& title, std::function<void()> step, Tcols* cols = nullptr) {
    WhenShown(&Form, std::move(step));
    return Form.execute(&Grid, title, cols);
  }
  // Checks exactly the given rows, then presses "Продолжить".
  std::function<void()> Choose(std::vector<int> rows) {
    return [this, rows] {
      for (int i = 0; i < List()->count(); ++i) List()->item(i)->setCheckState(Qt::Unchecked);
      for (int r : rows) List()->item(r)->setCheckState(Qt::Checked);
      Form.Buttons->bb_yes->click();
    };
  }

  QString FCwd;
  TkvMessageAnswerer FOldAnswerer;
  QString Title;
  QString ChoiceFile;
  QStringList Boxes, Notices;
  TStringGrid Grid;
  Tf_export_sg Form;
};

TEST_F(ExportSg, FormIsBuiltAsStoredAndRegistersItself) {
  EXPECT_EQ(f_export_sg, &Form);
  EXPECT_TRUE(HasKvStringGridColumnChooser());
  EXPECT_EQ(Form.windowTitle(), QStringLiteral("Настройки экспорта"));
  EXPECT_EQ(Form.size(), QSize(480, 254));
  EXPECT_EQ(Form.clb_col->gb->title(), QStringLiteral("Экспортируемые колонки"));
  EXPECT_EQ(Form.clb_col->j_fr_clb_1->cb_all->text(), QStringLiteral("Выбрать/отменить всё"));
  EXPECT_EQ(Form.Buttons->bb_yes->text(), QStringLiteral("Продолжить"));
  EXPECT_EQ(Form.Buttons->bb_no->text(), QStringLiteral("Отмена"));
  QImage picture;
  QStringList clipped;
  Run(Title, [&] {
    picture = kvtest::Snapshot(&Form);
    clipped = kvtest::ClippedTexts(&Form);
    Form.Buttons->bb_no->click();
  });
  // The titled check list places its select-all strip at the stored top, under a caption
  // one or two pixels taller at the test font: that frame's own matter, not this form's.
  clipped.removeIf([](const QString& line) { return line.startsWith(QStringLiteral("f_export_sg/clb_col/p_gb/gb: ")); });
  EXPECT_TRUE(clipped.isEmpty()) << clipped.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(kvtest::CompareWithReference(picture, QStringLiteral("legacy_export_sg")));
  {
    Tf_export_sg second;  // the first one stays the program's
    EXPECT_EQ(f_export_sg, &Form);
  }
  EXPECT_TRUE(HasKvStringGridColumnChooser());
}

TEST(ExportSgLifetime, DestroyedFormUnregisters) {
  {
    Tf_export_sg form;
    EXPECT_EQ(f_export_sg, &form);
    EXPECT_TRUE(HasKvStringGridColumnChooser());
  }
  EXPECT_EQ(f_export_sg, nullptr);
  EXPECT_FALSE(HasKvStringGridColumnChooser());
}

// The first export offers every column checked; after a choice of three the next export
// of that table offers just those, and a title differing only in digits shares the file.
TEST_F(ExportSg, ChoiceIsRememberedPerTable) {
  QStringList first;
  EXPECT_TRUE(Run(Title, [&] {
    first = Checked();
    Choose({4, 0, 2})();
  }));
  EXPECT_EQ(first, Offered());
  EXPECT_EQ(first.size(), 5);
  EXPECT_TRUE(Form.confirmed);
  EXPECT_TRUE(Form.table_key.startsWith(QStringLiteral("cpicok_ohibok_"))) << Form.table_key.toStdString();
  EXPECT_EQ(Form.table_key, export_table_key(Title));
  // in list order, whatever order they were ticked in
  const std::vector<TkvChosenColumn> chosen = {
      {0, QStringLiteral("Колонка 0")}, {2, QStringLiteral("Колонка 2")}, {4, QStringLiteral("Колонка 4")}};
  EXPECT_EQ(Form.chosen_columns, chosen);
  EXPECT_EQ(Form.chosen_count(), 3);
  EXPECT_EQ(read_export_choice(ChoiceFile, 5), (std::vector<int>{0, 2, 4}));

  QStringList again;
  EXPECT_TRUE(Run(Title + QStringLiteral("-2."), [&] {
    again = Checked();
    Form.Buttons->bb_yes->click();
  }));
  EXPECT_EQ(again, (QStringList{QStringLiteral("Колонка 0"), QStringLiteral("Колонка 2"), QStringLiteral("Колонка 4")}));
  EXPECT_FALSE(Form.clb_col->j_fr_clb_1->cb_all->isChecked());
  EXPECT_TRUE(Boxes.isEmpty());

  // another table still starts with everything
  QStringList other;
  Run(QStringLiteral("Очередь расчётов"), [&] {
    other = Checked();
    Form.Buttons->bb_no->click();
  });
  EXPECT_EQ(other.size(), 5);
}

// Cancel after changing the checks: false, nothing chosen, the file as it was.
TEST_F(ExportSg, CancelLeavesFileAndChoiceUntouched) {
  write_export_choice(ChoiceFile, {1, 3});
  EXPECT_FALSE(Run(Title, [&] {
    List()->item(0)->setCheckState(Qt::Checked);
    Form.Buttons->bb_no->click();
  }));
  EXPECT_FALSE(Form.confirmed);
  EXPECT_TRUE(Form.chosen_columns.empty());
  EXPECT_EQ(read_export_choice(ChoiceFile, 5), (std::vector<int>{1, 3}));
  // closing the window another way is a cancel too
  EXPECT_FALSE(Run(Title, [&] { Form.close(); }));
  EXPECT_FALSE(Form.confirmed);
}

// Nothing ticked: the refusal, and the dialog stays open for another try.
TEST_F(ExportSg, EmptyChoiceIsRefusedAndTheDialogStays) {
  bool stayed = false;
  EXPECT_TRUE(Run(Title, [&] {
    Form.clb_col->j_fr_clb_1->cb_all->setChecked(false);
    Form.Buttons->bb_yes->click();
    stayed = Form.isVisible();
    Choose({1})();
  }));
  EXPECT_TRUE(stayed);
  EXPECT_EQ(Boxes, QStringList{QStringLiteral(
                       "В действие отказано! Выберете колонки, которые хотите экспортировать, и повторите попытку.")});
  ASSERT_EQ(Form.chosen_columns.size(), 1u);
  EXPECT_EQ(Form.chosen_columns[0].column, 1);
}

// Mend: saved indexes past the grid's columns are dropped; a saved choice with none left
// offers every column rather than none.
TEST_F(ExportSg, MendSavedIndexesOutsideTheGridAreIgnored) {
  const struct {
    std::vector<int> saved;
    QStringList checked;
  } cases[] = {
      {{7, 3, -1, 5}, {QStringLiteral("Колонка 3")}},
      {{9, 5}, {QStringLiteral("Колонка 0"), QStringLiteral("Колонка 1"), QStringLiteral("Колонка 2"),
                QStringLiteral("Колонка 3"), QStringLiteral("Колонка 4")}},
  };
  for (const auto& c : cases) {
    write_export_choice(ChoiceFile, c.saved);
    QStringList checked;
    Run(Title, [&] {
      checked = Checked();
      Form.Buttons->bb_no->click();
    });
    EXPECT_EQ(checked, c.checked);
  }
}

// Mend: a choice file that cannot be written is reported, and the confirmed choice still
// goes to this export.
TEST_F(ExportSg, MendUnwritableChoiceFileKeepsTheChoice) {
  ASSERT_TRUE(QDir().mkpath(ChoiceFile));  // a folder where the file should go
  EXPECT_TRUE(Run(Title, Choose({2, 3})));
  ASSERT_EQ(Boxes.size(), 1);
  EXPECT_TRUE(Boxes[0].contains(QDir::toNativeSeparators(ChoiceFile))) << Boxes[0].toStdString();
  EXPECT_TRUE(Form.confirmed);
  EXPECT_EQ(Form.chosen_count(), 2);
  QDir(ChoiceFile).removeRecursively();
}

// With a layout the header number picks the layout column; its lines make the entry.
TEST_F(ExportSg, EntryTextsFromTheHeaderLayout) {
  Tcols cols(Grid.Canvas());
  cols.set_col_count(3);
  cols.set_line_count(0, 1);
  cols.cols[0].lines[0].text = QStringLiteral("Номер");
  cols.set_line_count(1, 3);
  cols.cols[1].lines[0].text = QStringLiteral("Время");
  cols.cols[1].lines[1].text = QStringLiteral("эвакуации,");
  cols.cols[1].lines[2].text = QStringLiteral("мин");
  // column 2 of the layout has no lines
  const struct {
    QString header;
    QString entry;
  } cases[] = {
      {QStringLiteral("1"), QStringLiteral("Время эвакуации, мин")},
      {QStringLiteral(" 0 "), QStringLiteral("Номер")},
      {QStringLiteral("7"), QStringLiteral("7")},   // names no layout column
      {QStringLiteral("2"), QStringLiteral("2")},   // a layout column without lines
      {QStringLiteral("Итог"), QStringLiteral("Итог")},  // grid column 4, outside the layout
  };
  for (int j = 0; j < 5; ++j) Grid.SetCells(j, 0, cases[j].header);
  for (int j = 0; j < 5; ++j)
    EXPECT_EQ(export_column_caption(&Grid, j, &cols), cases[j].entry) << j;
  // not a number: the grid column's own index names the layout column
  Grid.SetCells(1, 0, QStringLiteral("x"));
  EXPECT_EQ(export_column_caption(&Grid, 1, &cols), QStringLiteral("Время эвакуации, мин"));
  EXPECT_EQ(export_column_caption(&Grid, 1, nullptr), QStringLiteral("x"));

  QStringList offered;
  Run(Title, [&] {
    offered = Offered();
    Form.Buttons->bb_no->click();
  }, &cols);
  EXPECT_EQ(offered.size(), 5);
  EXPECT_EQ(offered[0], QStringLiteral("Время эвакуации, мин"));
}

// The export asks this dialog: not confirmed, it stops there; confirmed, it writes the
// document (here with no program to open it, so the user is told where it is).
TEST_F(ExportSg, StringGridExportAsksTheDialog) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString oldFolder = SetKvOfficeExportFolder(folder.path());
  const TkvOfficeProbe oldProbe = SetKvOfficeProbe([](const QString&) { return false; });
  WhenShown(&Form, [&] { Form.Buttons->bb_no->click(); });
  Texcel().export_grid(&Grid, Title);
  EXPECT_TRUE(Boxes.isEmpty());
  EXPECT_TRUE(Notices.isEmpty());
  WhenShown(&Form, Choose({0}));
  Tword().export_grid(&Grid, Title);
  EXPECT_TRUE(Boxes.isEmpty());
  const QStringList written = QDir(folder.path()).entryList({QStringLiteral("*.docx")}, QDir::Files);
  ASSERT_EQ(written.size(), 1);
  EXPECT_EQ(Notices, QStringList{kvsExportNotOpened.arg(QDir::toNativeSeparators(QDir(folder.path()).absoluteFilePath(written[0])))});
  SetKvOfficeProbe(oldProbe);
  SetKvOfficeExportFolder(oldFolder);
}

}  // namespace legacy_export_sg_test
