// The lists the older model frames build alike: the error list's fill with its page shown
// and hidden (the list to look at only), and the report-order list sorting its text columns as texts.

#include <QTabWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include "models/common/gui/kv_editfields.h"
#include "models/common/gui/kv_editorlists.h"
#include "models/common/gui/kv_legacyeditorframe.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "ui/kv_stringgrid.h"

namespace {

struct TPages {
  QTabWidget pages;
  QWidget* calc = TkvLegacyEditorFrame::add_page(&pages, "th_calc", QStringLiteral("Расчёт"));
  QWidget* error = kv_add_help_page(&pages, "th_error", QStringLiteral("Ошибки"), 1238);
  QWidget* report = kv_add_help_page(&pages, "th_files_report_options", QStringLiteral("Отчёты"), 0);
  TkvErrorReportLists lists = kv_build_error_report_lists(error, report);
};

TEST(EditorLists, ErrorsAreNumberedAndTheirPageComesAndGoesKeepingTheCurrentPage) {
  TPages p;
  EXPECT_EQ(p.lists.sg_error->objectName(), QStringLiteral("sg_error"));
  EXPECT_EQ(p.lists.sg_files_report_options->objectName(), QStringLiteral("sg_files_report_options"));
  EXPECT_EQ(p.error->property(kv_help_property).toInt(), 1238);
  EXPECT_FALSE(p.report->property(kv_help_property).isValid());
  kv_set_view_only_list(p.lists.sg_error);
  const Tj_fr_sb_control_* bar = p.lists.sg_error->j_fr_sb_control_1;
  for (const QToolButton* b : {bar->sb_insert, bar->sb_update, bar->sb_delete, bar->sb_select})
    EXPECT_TRUE(b->isHidden()) << b->objectName().toStdString();

  kv_show_error_texts(&p.pages, p.error, p.lists.sg_error, {QStringLiteral("Нет имени"), QStringLiteral("Нет схемы")});
  TStringGrid* g = p.lists.sg_error->sg();
  EXPECT_TRUE(p.pages.isTabVisible(p.pages.indexOf(p.error)));
  ASSERT_EQ(g->RowCount(), 3);
  EXPECT_EQ(g->Cells(0, 2), QStringLiteral("2"));
  EXPECT_EQ(g->Cells(1, 2), QStringLiteral("Нет схемы"));

  // from another page: that page stays current
  p.pages.setCurrentWidget(p.report);
  kv_show_error_texts(&p.pages, p.error, p.lists.sg_error, {});
  EXPECT_FALSE(p.pages.isTabVisible(p.pages.indexOf(p.error)));
  EXPECT_EQ(p.pages.currentWidget(), p.report);

  // from the error page itself: it goes and another visible page is shown
  kv_show_error_texts(&p.pages, p.error, p.lists.sg_error, {QStringLiteral("Нет имени")});
  p.pages.setCurrentWidget(p.error);
  kv_show_error_texts(&p.pages, p.error, p.lists.sg_error, {});
  EXPECT_NE(p.pages.currentWidget(), p.error);
}

// The file name column sorted as numbers kept the fill order.
TEST(EditorLists, ReportListSortsFileNamesAsTexts) {
  TPages p;
  Tj_fr_sg_control_* list = p.lists.sg_files_report_options;
  TStringGrid* g = list->sg();
  g->SetRowCount(4);
  const QStringList names = {QStringLiteral("Отчёт.rtf"), QStringLiteral("Анализ.pdf"), QStringLiteral("Итог.docx")};
  const int name_col = 1;
  for (int r = 0; r < names.size(); ++r) g->SetCells(name_col, r + 1, names[r]);
  list->sort_rows(name_col - g->FixedCols(), true);
  EXPECT_EQ(g->Cells(name_col, 1), QStringLiteral("Анализ.pdf"));
  EXPECT_EQ(g->Cells(name_col, 3), QStringLiteral("Отчёт.rtf"));
}

}  // namespace
