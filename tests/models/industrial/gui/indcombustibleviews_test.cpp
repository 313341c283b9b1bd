// The industrial combustible catalogues as grids: their columns and titles, the cells of
// stored entries in display units, the dialog captions, and the main menu's rows opening
// them over the stand-in's catalogues.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <memory>

#include "models/industrial/gui/kv_fr_indcombustibleedit.h"
#include "models/industrial/gui/kv_fr_indcombustibleviews.h"
#include "models/industrial/gui/kv_fr_indunderlayers.h"
#include "models/industrial/gui/kv_industrialgui.h"
#include "models/industrial/kv_indunderlayers.h"
#include "shell/mainwindow/kv_f_main.h"
#include "shell/mainwindow/kv_mainmenu.h"
#include "shell/plugin/kv_framefactory.h"
#include "ui/kv_f_dbdialog.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_helpcontext.h"
#include "models/industrial/gui/kv_indgui_testutil.h"
#include "models/industrial/kv_indcombustibles.h"
#include "core/kv_question.h"
#include "platform/sysutils.h"
#include "shell/workdir/kv_test_workdir.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_gridview.h"

namespace indcombustibleviews_test {

// Builds the industrial combustible grids and compares what they show with literal expectations.
// The column test needs only the views, while the fixture tests insert rows through SQL, reopen
// the shared catalogues over them and read the grids back as lists of strings. The dialog tests
// click the view's buttons and drive the dialogs that open through steps prepared beforehand.
// Catalogues are reached through global getters and outlive a single view, so a test closes one
// before reading it again. Inserted names carry a tag taken from the test user, by which rows are
// counted and finally deleted.
const QString Ia = QStringLiteral("sh_computing_industrial_accident.");

// Copies the grid into one string list per item, in item order, so an index in the result is also
// the item's index in the grid. The delete test relies on this when it clicks a row.
QList<QStringList> Rows(TFr_kv_DataBaseTableView* view) {
  QList<QStringList> rows;
  TGridItems* items = view->GetGrid()->Items();
  for (int i = 0; i < items->Count(); ++i) rows << items->GetItem(i)->SubItems()->ToStringList();
  return rows;
}

// Captions are returned exactly as stored, with their line breaks, so an expected header has to
// match the breaks too, including a carriage return where the caption has one.
QStringList Headers(TFr_kv_DataBaseTableView* view) {
  QStringList headers;
  TGridColumns* columns = view->GetGrid()->Columns();
  for (int i = 0; i < columns->Count(); ++i) headers << columns->GetItem(i)->Caption();
  return headers;
}

// One expectation row for a view class. Make is a factory, so the view is created inside the loop
// and owned there by a smart pointer. Name is used only to label failures.
struct TViewCase {
  const char* Name;
  std::function<TFr_kv_DataBaseTableView*()> Make;
  int Columns;
  QString Title;
  // a header the table spells out in full, at its position
  int Probe;
  QString ProbeHeader;
};

// Creates the views with no table attached, so the columns, title and data kinds checked here must
// already be in place after construction.
TEST(IndCombustibleViewColumns, EachViewHasItsColumnsTitleAndKinds) {
  const TViewCase cases[] = {
      {"gas", [] { return new TFr_kv_CombustibleTableViewGas; }, 13,
       QStringLiteral("Справочник горючих нагрузок газа"), 9,
       QStringLiteral("Среднеповерхностная\nплотность теплового\nизлучения огненного\nшара,\nкВт/м²")},
      {"liquid", [] { return new TFr_kv_CombustibleTableViewLiquid; }, 23,
       QStringLiteral("Справочник горючих нагрузок жидкости"), 5,
       QStringLiteral("Удельная\nтеплота\nпарообразования,\nкДж/кг")},
      {"liquefied", [] { return new TFr_kv_DataBaseTableViewLiquefied; }, 24,
       QStringLiteral("Справочник горючих нагрузок сжиженного газа"), 2,
       QStringLiteral("Плотность\r\nпаровой фазы,\nкг/м³")},
  };
  for (const TViewCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::unique_ptr<TFr_kv_DataBaseTableView> view(c.Make());
    const QStringList headers = Headers(view.get());
    // Stops the test on a wrong count, because the lines below index the list by positions derived
    // from Columns and would run past its end.
    ASSERT_EQ(headers.size(), c.Columns);
    EXPECT_EQ(view->GetTitle(), c.Title);
    EXPECT_EQ(headers[c.Probe], c.ProbeHeader);
    EXPECT_EQ(headers.first(), QStringLiteral("Название"));
    EXPECT_EQ(headers[c.Columns - 2], QStringLiteral("Краткое наименование\n(для отчёта)"));
    EXPECT_EQ(headers.last(), QStringLiteral("Описание"));
    TGridColumns* columns = view->GetGrid()->Columns();
    for (int i = 0; i < c.Columns; ++i) {
      SCOPED_TRACE(headers[i].toStdString());
      // The name and the last two columns are plain text, and the class in column 1 is text as
      // well; the rest are numbers. For gas with 13 columns, 0, 11 and 12 are text, 1 is the class
      // and 2 to 10 are floats.
      const bool text = i == 0 || i >= c.Columns - 2;
      const bool cls = i == 1;
      EXPECT_EQ(columns->GetItem(i)->DataType(), text || cls ? cdtText : cdtFloat);
      // Automatic sizing is checked for the plain text columns only. The class column shares their
      // data type but is left out of this check.
      if (text) {
        EXPECT_EQ(columns->GetItem(i)->AutoSize(), casBoth);
      }
    }
  }
  // the liquid tail: the header that ends with a line break, the last number columns
  std::unique_ptr<TFr_kv_DataBaseTableView> liquid(new TFr_kv_CombustibleTableViewLiquid);
  // Index 16 lies inside the number columns, and index 20 is the last of them: with 23 columns, 21
  // and 22 are the short name and the description.
  EXPECT_EQ(Headers(liquid.get())[16], QStringLiteral("Степень\nрасширения\nпродуктов\nсгорания\n"));
  EXPECT_EQ(Headers(liquid.get())[20],
            QStringLiteral("Среднеповерхностная\nплотность теплового\nизлучения пожара\nпролива, кВт/м²"));
}

// Entries written straight into the stand-in's catalogues, read back through the views.
class IndCombustibleViews : public kvtest::WorkDirTest {
protected:
  // The base set-up may skip or fail the test, and then nothing here may go on to use the user or
  // the question handler. Otherwise the tag is the first eight characters of the user id, short
  // enough to append to names yet tied to this test's user.
  void SetUp() override {
    WorkDirTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FTag = FUser.left(8);
    // a table's delete question goes to the message boxes, as in the program
    FSavedQuestions = SetKvQuestionHandler(nullptr);
    InstallKvUiQuestions();
  }
  void TearDown() override {
    SetKvQuestionHandler(FSavedQuestions);
    // The tag must not be empty here: the pattern would become two percent signs, which match any
    // name, and the delete would empty the tables. With a tag such as ab12cd34 it reads
    // '%ab12cd34%'. The clean-up runs before the base TearDown, while the connection is still
    // expected to be there.
    if (FConn && !FTag.isEmpty())
      for (const char* table : {"tbl_cs_gas_c", "tbl_cs_liquid_c", "tbl_cs_liquefied_gas_c"})
        Sql(QStringLiteral("DELETE FROM %1%2 WHERE name LIKE '%%3%'").arg(Ia, QLatin1String(table), FTag));
    WorkDirTest::TearDown();
  }
  QString SqlText(const QString& text) { return QString::fromStdString(Sql(text)); }
  // Appends a space and the tag. A name inserted without it would escape both the row counts and
  // the clean-up.
  QString Tagged(const QString& name) const { return name + QLatin1Char(' ') + FTag; }
  // Columns and values are pasted into the statement as they are, so the caller quotes its own
  // strings and keeps both lists in the same order. The id and the owner are supplied here and
  // must not be repeated in them. All markers are replaced in a single pass, so a percent sign
  // inside the values is not taken for a marker.
  QString Insert(const char* table, const QString& columns, const QString& values) {
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Sql(QStringLiteral("INSERT INTO %1%2 (id, id_user_owner, %3) VALUES ('%4', '%5', %6)")
            .arg(Ia, QLatin1String(table), columns, id, FUser, values));
    return id;
  }
  // Closes the catalogue before binding it, since an earlier test may have left it open with older
  // rows. Insert the rows first and call this afterwards. The caller owns the returned view but
  // not the catalogue, which is shared.
  template <class TView, class TCatalogue>
  std::unique_ptr<TView> Open(TCatalogue* catalogue) {
    auto view = std::make_unique<TView>();
    catalogue->Close();
    view->SetTable(catalogue);
    view->OpenTable();
    return view;
  }
  // Finds a row by the text of its first column, the name. Without a match the result is an empty
  // list, so callers check the size before indexing into it.
  QStringList RowOf(TFr_kv_DataBaseTableView* view, const QString& name) {
    for (const QStringList& row : Rows(view))
      if (!row.isEmpty() && row.first() == name) return row;
    return {};
  }

  // Marks the rows of this test in the shared tables, both for counting and for deletion.
  QString FTag;
  // The handler that was active before the test, put back in TearDown so that later tests are not
  // affected.
  TkvQuestionHandler FSavedQuestions;
};

// Stored values are in base units and the cells in display units, so the numbers are chosen to
// convert to short texts. NULL must give an empty cell rather than a zero.
TEST_F(IndCombustibleViews, CellsShowDisplayUnitsAndEmptyNulls) {
  Insert("tbl_cs_gas_c",
         QStringLiteral("name, long_name, description, molar_mass, density, coeff_z_value, expansion_degree, "
                        "heat_of_combustion, adiabat_value, fireball_radiation_density, ignition_concentration, "
                        "jet_radiation_density, combustible_class"),
         QStringLiteral("'%1', 'Мет.', 'газ', 16.04, 0.72, 0.5, 7.5, 50000000, 1.3, 350, 5, 200, 2").arg(Tagged("Метан")));
  Insert("tbl_cs_liquid_c",
         QStringLiteral("name, density, heat_of_combustion, molar_mass, flash_temperature, saturated_vapour_pressure, "
                        "vaporization_heat, specific_heat, normal_boiling_point, combustible_class"),
         QStringLiteral("'%1', 750, 44000000, 100, 300, NULL, 250000, 2100, 373.15, 0").arg(Tagged("Бензин")));
  Insert("tbl_cs_liquid_c", QStringLiteral("name, density, molar_mass, vaporization_heat, combustible_class"),
         QStringLiteral("'%1', 800, 120, NULL, 1").arg(Tagged("Керосин")));
  Insert("tbl_cs_liquefied_gas_c",
         QStringLiteral("name, vapour_density, density, molar_mass, heat_of_combustion, vaporization_heat, "
                        "flash_temperature, combustible_class"),
         QStringLiteral("'%1', 2.0, 530, 44, 46000000, 360000, 173.15, 3").arg(Tagged("Пропан")));

  auto gas = Open<TFr_kv_CombustibleTableViewGas>(GetCombustibleCatalogGas());
  // The whole row is compared, which also fixes the column order. The stored class 2 is shown as
  // class 3, because the display counts from one, and 50000000 J/kg becomes 50 after division by a
  // million. The other numbers are shown as stored.
  EXPECT_EQ(RowOf(gas.get(), Tagged("Метан")),
            (QStringList{Tagged("Метан"), QStringLiteral("Класс 3"), QStringLiteral("0.72"), QStringLiteral("16.04"),
                         QStringLiteral("50"), QStringLiteral("1.3"), QStringLiteral("7.5"), QStringLiteral("0.5"),
                         QStringLiteral("200"), QStringLiteral("350"), QStringLiteral("5"), QStringLiteral("Мет."),
                         QStringLiteral("газ")}));

  auto liquid = Open<TFr_kv_CombustibleTableViewLiquid>(GetCombustibleCatalogLiquid());
  const QStringList petrol = RowOf(liquid.get(), Tagged("Бензин"));
  // A missing row comes back as an empty list, so the size is asserted before single cells are
  // indexed.
  ASSERT_EQ(petrol.size(), 23);
  EXPECT_EQ(petrol[1], QStringLiteral("Класс 1"));
  EXPECT_EQ(petrol[2], QStringLiteral("750"));
  // 44000000 J/kg divided by a million.
  EXPECT_EQ(petrol[4], QStringLiteral("44"));
  EXPECT_EQ(petrol[5], QStringLiteral("250"));     // J/kg shown in kJ/kg
  EXPECT_EQ(petrol[6], QStringLiteral("26.85"));   // 300 K in °C
  EXPECT_EQ(petrol[10], QString());                // the server calculates the pressure
  EXPECT_EQ(petrol[14], QStringLiteral("100"));    // the boiling point in °C
  EXPECT_EQ(petrol[15], QStringLiteral("2.1"));    // J/(kg·K) shown in kJ/(kg·K)
  const QStringList kerosene = RowOf(liquid.get(), Tagged("Керосин"));
  ASSERT_EQ(kerosene.size(), 23);
  // The vaporization heat was inserted as NULL. Petrol has 250 in the same column, so the blank
  // comes from the value and not from the column.
  EXPECT_EQ(kerosene[5], QString());
  EXPECT_EQ(kerosene[1], QStringLiteral("Класс 2"));

  auto liquefied = Open<TFr_kv_DataBaseTableViewLiquefied>(GetCombustibleCatalogLiquefied());
  const QStringList propane = RowOf(liquefied.get(), Tagged("Пропан"));
  ASSERT_EQ(propane.size(), 24);
  // Takes the seven cells after the name. Class 3 is shown as 4, 2.0 loses its trailing zero,
  // 46000000 becomes 46, 360000 becomes 360, and 173.15 K minus 273.15 gives -100 °C, which also
  // covers a negative result.
  EXPECT_EQ(propane.mid(1, 7), (QStringList{QStringLiteral("Класс 4"), QStringLiteral("2"), QStringLiteral("530"),
                                            QStringLiteral("44"), QStringLiteral("46"), QStringLiteral("360"),
                                            QStringLiteral("-100")}));
}

// Passes a gas entry to the two views for other kinds. Both must throw instead of reading it as
// their own type.
TEST_F(IndCombustibleViews, AnEntryOfAnotherKindIsRefusedByTheLiquidViews) {
  Insert("tbl_cs_gas_c", QStringLiteral("name, molar_mass, density, ignition_concentration, combustible_class"),
         QStringLiteral("'%1', 16, 0.7, 5, 0").arg(Tagged("Газ")));
  T_kv_CombustibleCatalogGas* gases = GetCombustibleCatalogGas();
  // Closed and opened again so that the entry inserted just above is among those that can be found
  // by name.
  gases->Close();
  gases->Open(false);
  T_kv_Combustible* gas = gases->FindByName(Tagged("Газ"));
  ASSERT_NE(gas, nullptr);
  const struct {
    std::function<TFr_kv_DataBaseTableView*()> Make;
    QString Message;
  } cases[] = {{[] { return new TFr_kv_CombustibleTableViewLiquid; },
                QStringLiteral("Элеменнт не является горючей нагрузкой жидкости")},
               {[] { return new TFr_kv_DataBaseTableViewLiquefied; },
                QStringLiteral("Элемент не является горючей нагрузкой сжиженного газа")}};
  for (const auto& c : cases) {
    std::unique_ptr<TFr_kv_DataBaseTableView> view(c.Make());
    TGridItem* row = view->GetGrid()->Items()->Add();
    // Reaching the line after the call means nothing was thrown. That is recorded as a failure
    // without leaving the test, so the second view is still tried. The message is compared letter
    // for letter.
    try {
      view->LoadItemData(gas, row->SubItems());
      ADD_FAILURE() << "no refusal";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
    // The refusal must come before the first cell is written; otherwise a half-filled row would
    // remain in the grid.
    EXPECT_EQ(row->SubItems()->Count(), 0);
  }
}

// The demo menu's rows 14 to 17 under "Промышленные аварии" open the catalogue grids (no
// placeholder), bound to the application-wide catalogues and opened.
TEST_F(IndCombustibleViews, MenuRowsOpenTheCatalogueViews) {
  InstallKvIndustrialRiskUi();
  // Ties a menu row's id, title and class name to the view and catalogue it must lead to. The
  // predicates turn the cast result into a bool, so a widget of another class gives false.
  const struct {
    int Id;
    const char* Title;
    const char* Class;
    std::function<bool(QWidget*)> IsView;
    TkvTable* Catalogue;
  } rows[] = {
      {14, "Газы", "Tfr_ia_cs_gass_", [](QWidget* w) { return qobject_cast<TFr_kv_CombustibleTableViewGas*>(w); },
       GetCombustibleCatalogGas()},
      {15, "Сжиженные газы", "Tfr_ia_cs_liquefied_gass_",
       [](QWidget* w) { return qobject_cast<TFr_kv_DataBaseTableViewLiquefied*>(w); }, GetCombustibleCatalogLiquefied()},
      {16, "Жидкости", "Tfr_ia_cs_liquids_",
       [](QWidget* w) { return qobject_cast<TFr_kv_CombustibleTableViewLiquid*>(w); }, GetCombustibleCatalogLiquid()},
      {17, "Подстилающие поверхности", "Tfr_ia_underlayers_",
       [](QWidget* w) { return qobject_cast<TFr_kv_UnderlayersTableView*>(w); }, GetUnderlayersTable()},
  };
  auto form = std::make_unique<Tf_kv_MainForm>();
  std::vector<Raraduru_menu> menu;
  for (const auto& r : rows) {
    Raraduru_menu row;
    row.id = r.Id;
    row.title = QString::fromUtf8(r.Title);
    row.class_name = QString::fromLatin1(r.Class);
    menu.push_back(row);
  }
  form->Menus().SetRows(menu);
  // The expectations, the menu vector and the form's menus share this index, so their order must
  // stay the same. The bound is the number of rows in the table above and has to follow it.
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(rows[i].Class);
    // Closing the catalogue first gives the later activity check its meaning: only the click can
    // have opened it again.
    rows[i].Catalogue->Close();
    // The action is stored in the menu row before it is triggered, and the tab is read back from
    // that same row once the handler has run.
    form->Menus()[i].item = form->AddMenuItem(nullptr, -1, &Tf_kv_MainForm::MenuItemClick, menu[i].title);
    form->Menus()[i].item->trigger();
    QWidget* tab = form->Menus()[i].tab;
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(form->MainTabs->currentWidget(), tab);
    // The search is recursive, so a placeholder nested deep inside the tab is found as well.
    for (const QWidget* child : tab->findChildren<QWidget*>()) EXPECT_FALSE(TkvFrameFactory::IsPlaceholder(child));
    auto* view = tab->findChild<TFr_kv_DataBaseTableView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(rows[i].IsView(view));
    // Compares pointers: the view must use the shared catalogue itself, not another instance with
    // the same rows.
    EXPECT_EQ(view->GetTable(), rows[i].Catalogue);
    EXPECT_TRUE(rows[i].Catalogue->IsActive());
    // A property that was not set converts to 0, so a tab without a help context fails here too.
    EXPECT_EQ(tab->property(kv_help_property).toInt(), 1190);
  }
}

// A gas added, edited, refused on a taken name (nothing changes, here or on the server) and
// deleted through the grid's buttons and the entry dialog, with the view's captions.
TEST_F(IndCombustibleViews, EntriesAreAddedEditedRefusedAndDeletedThroughTheDialog) {
  // typed names are Latin: the test keyboard has no Cyrillic keys
  const QString taken = Tagged(QStringLiteral("Taken name"));
  // One entry exists from the start. It supplies the name for the refusal and must still be there
  // after the other entry is deleted.
  Insert("tbl_cs_gas_c", QStringLiteral("name, molar_mass, density, ignition_concentration, combustible_class"),
         QStringLiteral("'%1', 16, 0.7, 5, 0").arg(taken));
  auto view = Open<TFr_kv_CombustibleTableViewGas>(GetCombustibleCatalogGas());
  T_kv_CombustibleCatalogGas* catalogue = GetCombustibleCatalogGas();
  // The view gets a size and is shown because real mouse events are sent to its buttons and later
  // to a grid row.
  view->resize(900, 500);
  view->show();
  // Counts this test's rows on the server, independently of what the catalogue holds in memory.
  // The expected course is 1 at the start, 2 after adding, still 2 after the refusal and 1 after
  // deleting.
  auto gasCount = [this] {
    return QString::fromStdString(Sql(QStringLiteral("SELECT count(*) FROM %1tbl_cs_gas_c WHERE name LIKE '%%2%'")
                                          .arg(Ia, FTag)))
        .toInt();
  };

  // add
  const QString added = Tagged(QStringLiteral("Hydrogen"));
  QString caption;
  {
    // The steps must exist before the click that opens the dialog, since the results are checked
    // straight after that click without waiting. The assertions inside leave only the step, not
    // the test, so Done is checked afterwards. The enclosing block ends these steps before the
    // next set is created.
    kvindguitest::TModalSteps steps({[&](QWidget* w) {
      auto* dialog = qobject_cast<Tkv_DataBaseDialog*>(w);
      ASSERT_TRUE(dialog);
      caption = dialog->windowTitle();
      auto* editor = qobject_cast<TFr_kv_CombustibleEditGas*>(dialog->Editor());
      ASSERT_TRUE(editor);
      kvindguitest::TypeInto(editor->CombustibleName, added);
      kvindguitest::TypeInto(editor->LongName, QStringLiteral("Hydr."));
      QTest::mouseClick(dialog->GetYesButton(), Qt::LeftButton);
    }});
    QTest::mouseClick(view->BtnAdd, Qt::LeftButton);
    EXPECT_TRUE(steps.Done());
  }
  EXPECT_EQ(caption, QStringLiteral("Редактирование горючей нагрузки газа"));
  EXPECT_EQ(gasCount(), 2);
  // The count above proved the server side; this proves that the open catalogue knows the new
  // entry without being reopened.
  T_kv_Combustible* entry = catalogue->FindByName(added);
  ASSERT_NE(entry, nullptr);
  // Editing works on the selected entry, so the selection is asserted before the button is
  // pressed.
  ASSERT_TRUE(view->SelectItem(entry));

  // edit: the report name changed
  {
    kvindguitest::TModalSteps steps({[&](QWidget* w) {
      auto* dialog = qobject_cast<Tkv_DataBaseDialog*>(w);
      ASSERT_TRUE(dialog);
      auto* editor = qobject_cast<TFr_kv_CombustibleEditGas*>(dialog->Editor());
      ASSERT_TRUE(editor);
      kvindguitest::TypeInto(editor->LongName, QStringLiteral("H2"));
      QTest::mouseClick(dialog->GetYesButton(), Qt::LeftButton);
    }});
    QTest::mouseClick(view->BtnEdit, Qt::LeftButton);
    EXPECT_TRUE(steps.Done());
  }
  // Read directly from the table, so the new text must have been stored and not merely shown.
  EXPECT_EQ(SqlText(QStringLiteral("SELECT long_name FROM %1tbl_cs_gas_c WHERE name = '%2'").arg(Ia, added)),
            QStringLiteral("H2"));

  // a taken name (Latin letter case aside) is refused: the dialog stays, closed by the user
  entry = catalogue->FindByName(added);
  ASSERT_NE(entry, nullptr);
  ASSERT_TRUE(view->SelectItem(entry));
  QString refusal;
  {
    // Three windows are expected in this order: the entry dialog, the error, and the entry dialog
    // again. The report name is changed along with the taken name, so the checks below can show
    // that the refusal drops the whole edit and not just the name.
    kvindguitest::TModalSteps steps({[&](QWidget* w) {
                                       auto* dialog = qobject_cast<Tkv_DataBaseDialog*>(w);
                                       ASSERT_TRUE(dialog);
                                       auto* editor = qobject_cast<TFr_kv_CombustibleEditGas*>(dialog->Editor());
                                       ASSERT_TRUE(editor);
                                       kvindguitest::TypeInto(editor->LongName, QStringLiteral("H2 (2)"));
                                       // the taken name with its Latin letters in another case
                                       kvindguitest::TypeInto(editor->CombustibleName, taken.toUpper());
                                       QTest::mouseClick(dialog->GetYesButton(), Qt::LeftButton);
                                     },
                                     [&](QWidget* w) {
                                       auto* error = qobject_cast<TKv_ErrorDialog*>(w);
                                       ASSERT_TRUE(error);
                                       refusal = error->GetText();
                                       QTest::mouseClick(error->CloseBtn, Qt::LeftButton);
                                     },
                                     // back in the entry's dialog, which the user cancels
                                     [&](QWidget* w) {
                                       auto* dialog = qobject_cast<Tkv_DataBaseDialog*>(w);
                                       ASSERT_TRUE(dialog);
                                       QTest::mouseClick(dialog->GetNoButton(), Qt::LeftButton);
                                     }});
    QTest::mouseClick(view->BtnEdit, Qt::LeftButton);
    EXPECT_TRUE(steps.Done());
  }
  // The message must quote the name as typed. The comparison is case-sensitive, so the stored
  // spelling of the taken name would not satisfy it.
  EXPECT_TRUE(refusal.contains(taken.toUpper())) << refusal.toStdString();
  EXPECT_EQ(SqlText(QStringLiteral("SELECT long_name FROM %1tbl_cs_gas_c WHERE name = '%2'").arg(Ia, added)),
            QStringLiteral("H2"));
  entry = catalogue->FindByName(added);
  ASSERT_NE(entry, nullptr);
  // The entry in memory must be back at H2 as well; checking the server alone would miss a
  // catalogue changed by the refused edit.
  EXPECT_EQ(entry->LongName, QStringLiteral("H2"));
  EXPECT_EQ(gasCount(), 2);

  // delete, confirmed: the row clicked, then the button
  const int row = static_cast<int>(Rows(view.get()).indexOf(RowOf(view.get(), added)));
  ASSERT_GE(row, 0);
  kvindguitest::ClickRow(view->GetGrid(), row);
  // Sets the answer for the confirmation and clears earlier questions, so the count of one below
  // refers to this deletion alone.
  FAnswerYes = true;
  FQuestions.clear();
  ASSERT_TRUE(view->BtnDelete->isEnabled());
  QTest::mouseClick(view->BtnDelete, Qt::LeftButton);
  EXPECT_EQ(FQuestions.size(), 1) << FQuestions.join(QLatin1Char('|')).toStdString() << FErrors.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(gasCount(), 1);
  EXPECT_EQ(catalogue->FindByName(added), nullptr);
  // The other entry must survive, which shows that the deletion hit the clicked row and no more.
  EXPECT_NE(catalogue->FindByName(taken), nullptr);
}

// The liquid view has no caption of its own: its dialog takes the editor's text, else the
// dialog's "Редактирование элемента"; the liquefied-gas view's is its own.
TEST_F(IndCombustibleViews, DialogCaptionsFollowTheViews) {
  Insert("tbl_cs_liquid_c", QStringLiteral("name, density, molar_mass, combustible_class"),
         QStringLiteral("'%1', 800, 120, 1").arg(Tagged("Жидкость")));
  Insert("tbl_cs_liquefied_gas_c", QStringLiteral("name, density, molar_mass, combustible_class"),
         QStringLiteral("'%1', 500, 44, 1").arg(Tagged("Сжиженный")));
  auto liquid = Open<TFr_kv_CombustibleTableViewLiquid>(GetCombustibleCatalogLiquid());
  auto liquefied = Open<TFr_kv_DataBaseTableViewLiquefied>(GetCombustibleCatalogLiquefied());
  // Built only after both views are opened, because the entries are looked up in the loaded
  // catalogues. The pointers are borrowed and not deleted here.
  const struct {
    TFr_kv_DataBaseTableView* View;
    T_kv_Combustible* Entry;
    QString Expected;  // empty: the editor's own caption or the dialog's default
  } cases[] = {{liquid.get(), GetCombustibleCatalogLiquid()->FindByName(Tagged("Жидкость")), QString()},
               {liquefied.get(), GetCombustibleCatalogLiquefied()->FindByName(Tagged("Сжиженный")),
                QStringLiteral("Редактирование параметров сжиженного газа")}};
  for (const auto& c : cases) {
    ASSERT_NE(c.Entry, nullptr);
    ASSERT_TRUE(c.View->SelectItem(c.Entry));
    QString caption, editorCaption;
    // Both captions are copied while the dialog is open, as it may be gone when the click returns.
    // Leaving through the No button ends the dialog without confirming an edit.
    kvindguitest::TModalSteps steps({[&](QWidget* w) {
      auto* dialog = qobject_cast<Tkv_DataBaseDialog*>(w);
      ASSERT_TRUE(dialog);
      caption = dialog->windowTitle();
      editorCaption = dialog->Editor()->Caption();
      QTest::mouseClick(dialog->GetNoButton(), Qt::LeftButton);
    }});
    QTest::mouseClick(c.View->BtnEdit, Qt::LeftButton);
    EXPECT_TRUE(steps.Done());
    // With no expected text, the editor's caption decides: if it is not empty the dialog must show
    // it, and otherwise the dialog's default is required. A non-empty expectation is compared
    // directly.
    if (c.Expected.isEmpty())
      EXPECT_EQ(caption, editorCaption.isEmpty() ? QStringLiteral("Редактирование элемента") : editorCaption);
    else
      EXPECT_EQ(caption, c.Expected);
  }
}

}  // namespace indcombustibleviews_test
