/*
 * Hosts the drawn scheme of plots and links, with buttons and Ctrl keys to add, edit, delete,
 * copy, view and find them. Selection lives in the calculation's own tables; their callbacks, like
 * the panel's, lead to UpdateSchemeButtons. Most edits run through the data links of the plots
 * page, so both pages share one set of tables, and then RefreshScheme rebuilds the drawing. The
 * drawing panel is made late, on the first update that finds plots, and is tied to the calculation
 * it was made with. An opening is a plot in the drawing but a link in the tables, which RowOf
 * sorts out.
 */
#include "models/evacuation/editor/kv_fr_eteitschemepage.h"

#include <QDir>
#include <QStyle>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "models/common/gui/kv_schemecommands.h"
#include "models/common/paint/kv_emf.h"
#include "models/common/paint/kv_schemefont.h"
#include "models/evacuation/editor/kv_eteitplotcopy.h"
#include "models/evacuation/editor/kv_eteitschemepicture.h"
#include "models/evacuation/editor/kv_fr_eteitplotspage.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitlinksview.h"
#include "models/evacuation/eteit/gui/kv_gl_eteitscheme.h"
#include "models/evacuation/eteit/kv_eteitlinks.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_j_edit.h"
#include "models/legacy/gui/u_fr_sg_search.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgridlink.h"
#include "ui/kv_f_dbdialog.h"
#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_msgbox.h"

namespace kv_fr_eteitschemepage_impl {

// Shown when a save of the scheme yields no picture, whether there are no plots or the drawing
// came out empty.
const QString NotBuilt = QStringLiteral("В действие отказано!  Схема не построена.");

// Lays the visible buttons out and makes the bar as wide as they are (it has no size of its
// own in a layout).
void Arrange(Tj_fr_sb_control_* bar) {
  bar->arrange_buttons();
  // Takes the right edge of the furthest button: one at x 56 with width 28 gives 84, and the bar
  // becomes 86 wide. The test is isHidden and not isVisible because the constructor calls this
  // before the page is on screen, when no button counts as visible yet.
  int right = 0;
  for (QToolButton* b : bar->buttons())
    if (!b->isHidden()) right = std::max(right, b->x() + b->width());
  bar->setFixedWidth(right + 2);
}

// Only the buttons listed stay visible.
void ShowOnly(Tj_fr_sb_control_* bar, std::initializer_list<QToolButton*> shown) {
  for (QToolButton* b : bar->buttons()) b->setHidden(std::find(shown.begin(), shown.end(), b) == shown.end());
  Arrange(bar);
}

// Makes a captioned panel and hands its new button bar back through the reference. Both belong to
// the parent's widget tree, so the caller deletes neither.
QWidget* Titled(QWidget* parent, const char* name, const QString& caption, Tj_fr_sb_control_*& bar) {
  auto* panel = new QWidget(parent);
  panel->setObjectName(QString::fromLatin1(name));
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(4, 0, 4, 0);
  row->addWidget(new QLabel(caption, panel));
  bar = new Tj_fr_sb_control_(panel);
  row->addWidget(bar, 1);
  return panel;
}

// Ctrl with the letter's code in upper or lower case.
QToolButton* ButtonOfKey(Tj_fr_sb_control_* bar, int key) {
  switch (key) {
    case 78: case 110: return bar->sb_insert;
    case 69: case 101: return bar->sb_update;
    case 68: case 100: return bar->sb_delete;
    case 67: case 99: return bar->sb_copy;
    case 79: case 111: return bar->sb_view;
    case 73: case 105: return bar->sb_dop1;
    case 70: case 102: return bar->sb_find;
    default: return nullptr;
  }
}

// Null for a null plot, for one without an incoming link and for a link of another class.
T_kv_EteItPlotLink* FirstIncoming(T_kv_Plot* plot) {
  return plot ? dynamic_cast<T_kv_EteItPlotLink*>(plot->GetFirstInputLink()) : nullptr;
}

}  // namespace kv_fr_eteitschemepage_impl

using namespace kv_fr_eteitschemepage_impl;

// Needs a plots page, whose callbacks it takes over and whose tables its commands work on.
TFr_kv_EteIt_SchemePage::TFr_kv_EteIt_SchemePage(TFr_kv_EteIt_PlotsPage* plots, QWidget* parent)
    : QWidget(parent), FPlots(plots) {
  setObjectName(QStringLiteral("TabSchemePage"));
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);

  auto* top = new QWidget(this);
  top->setObjectName(QStringLiteral("p_sb_shema"));
  auto* topRow = new QHBoxLayout(top);
  topRow->setContentsMargins(4, 0, 4, 0);
  sb_save_shema = new Tj_fr_sb_control_(top);
  sb_save_shema->setObjectName(QStringLiteral("sb_save_shema"));
  topRow->addWidget(sb_save_shema);
  topRow->addStretch(1);
  rows->addWidget(top);

  auto* bars = new QWidget(this);
  bars->setObjectName(QStringLiteral("p_sb_plots_links"));
  auto* barRow = new QHBoxLayout(bars);
  barRow->setContentsMargins(0, 0, 0, 0);
  barRow->addWidget(Titled(bars, "PlotsSchemePanel", QStringLiteral("Работа с участками"), PlotsSchemeButtons));
  barRow->addWidget(Titled(bars, "p_sb_links_shema", QStringLiteral("Работа со связями"), sb_links_shema));
  barRow->addStretch(1);
  PlotsSchemeButtons->setObjectName(QStringLiteral("PlotsSchemeButtons"));
  sb_links_shema->setObjectName(QStringLiteral("sb_links_shema"));
  rows->addWidget(bars);

  j_fr_sg_search_1 = new Tj_fr_sg_search_(this);
  j_fr_sg_search_1->setObjectName(QStringLiteral("j_fr_sg_search_1"));
  j_fr_sg_search_1->fixed_cols = 1;
  j_fr_sg_search_1->fixed_rows = 1;
  j_fr_sg_search_1->search_col = 1;
  // With the column chooser hidden, the user stays on the search column set above.
  j_fr_sg_search_1->l_where->hide();
  j_fr_sg_search_1->cb_cols->hide();
  j_fr_sg_search_1->OnFound = [this](QObject*) { PlotFound(); };
  j_fr_sg_search_1->hide();
  rows->addWidget(j_fr_sg_search_1);

  // stays empty: the scheme panel takes its place once there are plots
  p_shema = new QWidget(this);
  p_shema->setObjectName(QStringLiteral("p_shema"));
  rows->addWidget(p_shema, 1);

  sb_save_shema->sb_dop2->setToolTip(QStringLiteral("Сохранить схему в EMF-файл."));
  // the bar's extra buttons carry a digit until given a picture
  sb_save_shema->sb_dop2->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  ShowOnly(sb_save_shema, {sb_save_shema->sb_dop2});
  PlotsSchemeButtons->sb_copy->setToolTip(QStringLiteral("Копировать/размножить (Ctrl+C)"));
  PlotsSchemeButtons->sb_dop1->setToolTip(QStringLiteral("Связи с другими участками(Ctrl+I)"));
  PlotsSchemeButtons->sb_dop1->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
  Tj_fr_sb_control_* p = PlotsSchemeButtons;
  ShowOnly(p, {p->sb_insert, p->sb_update, p->sb_copy, p->sb_delete, p->sb_view, p->sb_dop1, p->sb_find});
  Tj_fr_sb_control_* l = sb_links_shema;
  ShowOnly(l, {l->sb_insert, l->sb_update, l->sb_delete, l->sb_view});

  // Connects a button to a member function and runs it inside RunShowingErrors. Ctrl keys click
  // these same buttons, so they take this route as well.
  const auto on = [this](QToolButton* b, void (TFr_kv_EteIt_SchemePage::*handler)()) {
    connect(b, &QToolButton::clicked, this,
            [this, handler] { RunShowingErrors([this, handler] { (this->*handler)(); }); });
  };
  on(p->sb_insert, &TFr_kv_EteIt_SchemePage::SchemeAddPlot);
  on(p->sb_update, &TFr_kv_EteIt_SchemePage::SchemeEditPlot);
  on(p->sb_delete, &TFr_kv_EteIt_SchemePage::SchemeDeletePlot);
  on(p->sb_copy, &TFr_kv_EteIt_SchemePage::CopyPlot);
  on(p->sb_view, &TFr_kv_EteIt_SchemePage::SchemeViewSelectedPlot);
  on(p->sb_dop1, &TFr_kv_EteIt_SchemePage::SchemeViewPlotLinks);
  on(p->sb_find, &TFr_kv_EteIt_SchemePage::sb_plots_shemasb_findClick);
  on(l->sb_insert, &TFr_kv_EteIt_SchemePage::SchemeAddLink);
  on(l->sb_update, &TFr_kv_EteIt_SchemePage::SchemeEditLink);
  on(l->sb_delete, &TFr_kv_EteIt_SchemePage::SchemeDeleteLink);
  on(l->sb_view, &TFr_kv_EteIt_SchemePage::SchemeViewSelectedLink);
  on(sb_save_shema->sb_dop2, &TFr_kv_EteIt_SchemePage::sb_plots_shemasb_saveClick);

  // From here on the plots page asks this page which selection counts and reports its changes to
  // it. Both callbacks capture this page, so the destructor has to clear them.
  FPlots->IsSchemeActive = [this] { return IsActive(); };
  FPlots->OnPlotsChanged = [this] { RefreshScheme(); };
  UpdateSchemeButtonsVisible();
  UpdateSchemeButtons();
}

// The plots page and the calculation's tables can outlive this page and hold callbacks that
// capture it, so all of them are cleared. The flag goes up first, which makes UpdateSchemeButtons
// do nothing if something still calls it meanwhile.
TFr_kv_EteIt_SchemePage::~TFr_kv_EteIt_SchemePage() {
  FDestroying = true;
  if (FPlots) {
    FPlots->IsSchemeActive = nullptr;
    FPlots->OnPlotsChanged = nullptr;
  }
  if (FCalc) {
    if (FCalc->Plots) FCalc->Plots->OnSelectionChanged = nullptr;
    if (FCalc->Links) FCalc->Links->OnHighlightChanged = nullptr;
  }
}

// A change of calculation releases the old one completely before the new one is taken: callbacks,
// drawing panel, then the signal. The new panel is not made here but by the next UpdateScheme.
// With the same calculation only the buttons are brought up to date.
void TFr_kv_EteIt_SchemePage::SetCalculation(TkvEteItModel* calc) {
  if (calc != FCalc) {
    if (FCalc) {
      if (FCalc->Plots) FCalc->Plots->OnSelectionChanged = nullptr;
      if (FCalc->Links) FCalc->Links->OnHighlightChanged = nullptr;
    }
    // the panel draws the calculation it was made with
    delete FView;
    FView = nullptr;
    // If this connection stayed, the later end of the old calculation would delete the panel made
    // for the new one.
    if (FCalc) disconnect(FCalc, nullptr, this, nullptr);
    FCalc = calc;
    if (FCalc) {
      connect(FCalc, &QObject::destroyed, this, [this] {
        delete FView;
        FView = nullptr;
      });
      // The selected plot and the highlighted link decide which buttons are enabled, so a change
      // of either updates them, wherever it was made.
      if (FCalc->Plots) FCalc->Plots->OnSelectionChanged = [this](T_kv_EteItPlotTable*) { UpdateSchemeButtons(); };
      if (FCalc->Links) FCalc->Links->OnHighlightChanged = [this](T_kv_EteItLinkTable*) { UpdateSchemeButtons(); };
    }
  }
  UpdateSchemeButtonsVisible();
  UpdateSchemeButtons();
}

void TFr_kv_EteIt_SchemePage::SetReadOnly(bool value) {
  FReadOnly = value;
  UpdateSchemeButtonsVisible();
  UpdateSchemeButtons();
}

void TFr_kv_EteIt_SchemePage::UpdateControls() {
  UpdateSchemeButtonsVisible();
  UpdateSchemeButtons();
}

// Until SetActive is first called the widget's own visibility decides; after that the stated value
// does, even if the widget is hidden or shown.
bool TFr_kv_EteIt_SchemePage::IsActive() const { return FActiveSet ? FActive : isVisible(); }

void TFr_kv_EteIt_SchemePage::SetActive(bool value) {
  FActiveSet = true;
  FActive = value;
}

// Rebuilds an existing drawing for the loaded data; it makes no panel if there is none yet.
void TFr_kv_EteIt_SchemePage::DataLoaded() {
  if (TGL_ete_it_model* panel = SchemePanel()) panel->RebuildScheme();
  UpdateSchemeButtons();
}

void TFr_kv_EteIt_SchemePage::SelectionChanged() {
  // A repaint is asked for only once Qt has created the panel's window; until then there is
  // nothing on screen to bring up to date.
  if (FView && FView->testAttribute(Qt::WA_WState_Created)) FView->update();
  UpdateSchemeButtons();
}

// True only with a calculation, so code behind this test may use FCalc without checking it again.
bool TFr_kv_EteIt_SchemePage::Editing() const { return FCalc && !FReadOnly; }

// Null before the panel is made, and also when the widget made is of another class, so every
// caller tests it.
TGL_ete_it_model* TFr_kv_EteIt_SchemePage::SchemePanel() const { return dynamic_cast<TGL_ete_it_model*>(FView); }

T_kv_EteItPlot* TFr_kv_EteIt_SchemePage::SelectedPlot() const {
  return FCalc && FCalc->Plots ? FCalc->Plots->GetSelectedPlot() : nullptr;
}

T_kv_EteItPlotLink* TFr_kv_EteIt_SchemePage::SelectedLink() const {
  return FCalc && FCalc->Links ? FCalc->Links->GetHighlightedLink() : nullptr;
}

// Finds the table row behind a plot of the scheme. An opening has no row of its own in the plots
// table, so its first incoming link is returned and isLink tells the caller to use the links
// table. An opening without such a link gives isLink true with a null row, so the row itself must
// be tested.
TkvDBItem* TFr_kv_EteIt_SchemePage::RowOf(T_kv_EteItPlot* plot, bool& isLink) const {
  isLink = plot && plot->IsDoorway();
  if (isLink) return FirstIncoming(plot);
  return plot;
}

// Makes the drawing agree with whether there are plots. Without plots the panel is hidden but
// kept, and the search bar is closed; with plots the panel is made if need be and shown in place
// of the empty p_shema.
void TFr_kv_EteIt_SchemePage::UpdateScheme() {
  const bool hasPlots = FCalc && FCalc->Plots && FCalc->Plots->GetCount() > 0;
  sb_save_shema->sb_dop2->setEnabled(hasPlots);
  PlotsSchemeButtons->sb_find->setEnabled(hasPlots);
  if (!hasPlots) {
    j_fr_sg_search_1->hide();
    if (FView) FView->hide();
    return;
  }
  p_shema->hide();
  // Remembered because only a new panel is laid out here; an existing one keeps its layout and
  // just gets its scroll bars adjusted. RefreshScheme does the rebuild after data changes.
  const bool made = !FView;
  if (made) {
    TkvSchemeViewHooks hooks;
    // A double click can open an editor, so it goes through RunShowingErrors like the buttons do.
    hooks.on_dbl_click = [this] { RunShowingErrors([this] { SchemeItemActivated(); }); };
    hooks.on_key = [this](int key, Qt::KeyboardModifiers modifiers) { SchemeKeyDown(key, modifiers); };
    hooks.on_selection_changed = [this] { UpdateSchemeButtons(); };
    FView = KvMakeEteItSchemeView(this, FCalc, hooks);
    if (FView) {
      FView->setObjectName(QStringLiteral("GL_ete_it_model_panel"));
      static_cast<QVBoxLayout*>(layout())->addWidget(FView, 1);
    }
  }
  // The maker may give no widget; the page then stays without a drawing, and the next update tries
  // again.
  if (!FView) return;
  if (TGL_ete_it_model* panel = SchemePanel()) {
    if (made) panel->RebuildScheme();
    panel->UpdateScrollBars();
  }
  FView->show();
  // The focus lets the panel receive the Ctrl keys. It is taken only when the panel is really on
  // screen, so an update from another page does not steal it.
  if (FView->focusPolicy() != Qt::NoFocus && FView->isVisible()) FView->setFocus();
}

void TFr_kv_EteIt_SchemePage::TabSchemeShow() {
  UpdateScheme();
  if (FView && FView->isVisible() && FView->focusPolicy() != Qt::NoFocus) FView->setFocus();
}

// Called after plots or links may have changed. If the page is not active and no panel exists,
// nothing is drawn; the panel is then made when the page is opened.
void TFr_kv_EteIt_SchemePage::RefreshScheme() {
  if (IsActive() || FView) {
    UpdateScheme();
    if (TGL_ete_it_model* panel = SchemePanel()) panel->RebuildScheme();
  }
  UpdateSchemeButtons();
}

// Decides which commands exist in the current mode, while UpdateSchemeButtons decides which can be
// used right now. Editing shows the changing commands, and a drawing takes away adding and copying
// of plots, as on the plots page. Viewing and finding stay in either mode. Both bars are arranged
// again because hidden buttons leave gaps and change the width.
void TFr_kv_EteIt_SchemePage::UpdateSchemeButtonsVisible() {
  const bool editing = Editing();
  const bool drawing = FCalc && FCalc->HasDrawing;
  Tj_fr_sb_control_* p = PlotsSchemeButtons;
  p->sb_insert->setVisible(editing && !drawing);
  p->sb_copy->setVisible(editing && !drawing);
  for (QToolButton* b : {p->sb_update, p->sb_delete, p->sb_dop1}) b->setVisible(editing);
  Tj_fr_sb_control_* l = sb_links_shema;
  for (QToolButton* b : {l->sb_insert, l->sb_update, l->sb_delete}) b->setVisible(editing);
  Arrange(p);
  Arrange(l);
}

void TFr_kv_EteIt_SchemePage::UpdateSchemeButtons() {
  if (FDestroying) return;
  const bool editing = Editing();
  const bool plot = SelectedPlot() != nullptr;
  const bool link = SelectedLink() != nullptr;
  Tj_fr_sb_control_* p = PlotsSchemeButtons;
  p->sb_view->setEnabled(plot);
  p->sb_insert->setEnabled(editing);
  for (QToolButton* b : {p->sb_update, p->sb_copy, p->sb_delete, p->sb_dop1}) b->setEnabled(editing && plot);
  Tj_fr_sb_control_* l = sb_links_shema;
  l->sb_view->setEnabled(link);
  // A link joins two plots, so it takes at least two to add one: with one plot the button stays
  // disabled. FCalc is reached only when editing is true, which implies a calculation.
  l->sb_insert->setEnabled(editing && FCalc->Plots && FCalc->Plots->GetCount() >= 2);
  l->sb_update->setEnabled(editing && link);
  l->sb_delete->setEnabled(editing && link);
}

void TFr_kv_EteIt_SchemePage::SchemeViewSelectedPlot() {
  bool isLink = false;
  TkvDBItem* row = RowOf(SelectedPlot(), isLink);
  if (!row) return;
  // An opening is viewed as the link that leads into it, since the links table is where its row
  // is.
  if (isLink) FPlots->LinksTableView->ViewItem(row);
  else FPlots->PlotsTableView->ViewItem(row);
}

void TFr_kv_EteIt_SchemePage::SchemeViewSelectedLink() {
  if (T_kv_EteItPlotLink* link = SelectedLink()) FPlots->LinksTableView->ViewItem(link);
}

void TFr_kv_EteIt_SchemePage::SchemeAddPlot() {
  // The add button is hidden when the plan comes from a drawing, so testing it applies that rule
  // to direct calls too.
  if (!Editing() || PlotsSchemeButtons->sb_insert->isHidden()) return;
  FPlots->PlotsTableView->GetDataLink()->Append();
  FPlots->UpdatePeopleCount();
  RefreshScheme();
}

void TFr_kv_EteIt_SchemePage::SchemeAddLink() {
  if (!Editing()) return;
  // Appending through the plots page's data link runs its InitNewLink, which gives the link the
  // ticked groups and, while the scheme is active, the selected plot as fallback start.
  FPlots->LinksTableView->GetDataLink()->Append();
  RefreshScheme();
}

// The selection decides the editor: a plot opens from the plots table, an opening from the links
// table. Afterwards the total, the drawing and the links list are all updated, as the edit may
// have touched each of them.
void TFr_kv_EteIt_SchemePage::SchemeEditPlot() {
  if (!Editing()) return;
  bool isLink = false;
  TkvDBItem* row = RowOf(SelectedPlot(), isLink);
  if (!row) return;
  if (isLink) FPlots->LinksTableView->GetDataLink()->EditItem(row);
  else FPlots->PlotsTableView->GetDataLink()->EditItem(row);
  FPlots->UpdatePeopleCount();
  RefreshScheme();
  FPlots->LinksTableView->GetDataLink()->Refresh();
}

void TFr_kv_EteIt_SchemePage::SchemeEditLink() {
  if (!Editing()) return;
  if (T_kv_EteItPlotLink* link = SelectedLink()) FPlots->LinksTableView->GetDataLink()->EditItem(link);
  RefreshScheme();
}

void TFr_kv_EteIt_SchemePage::SchemeDeletePlot() {
  if (!Editing()) return;
  bool isLink = false;
  TkvDBItem* row = RowOf(SelectedPlot(), isLink);
  if (!row) return;
  // The casts to the common base let one expression choose between two table types. An opening is
  // removed by deleting its link from the links table.
  TkvTable* table = isLink ? static_cast<TkvTable*>(FCalc->Links) : static_cast<TkvTable*>(FCalc->Plots);
  table->DeleteItemEx(row, TkvTable::dmDecide, false, TkvTable::cmAsk);
  // Runs whatever came of the deletion, so the total and the drawing match the tables also after a
  // refusal.
  FPlots->UpdatePeopleCount();
  RefreshScheme();
}

void TFr_kv_EteIt_SchemePage::SchemeDeleteLink() {
  if (!Editing()) return;
  if (T_kv_EteItPlotLink* link = SelectedLink())
    FCalc->Links->DeleteItemEx(link, TkvTable::dmDecide, false, TkvTable::cmAsk);
  RefreshScheme();
}

// A double click views in read-only mode and edits otherwise. If both a plot and a link are
// selected, the plot wins.
void TFr_kv_EteIt_SchemePage::SchemeItemActivated() {
  if (!FCalc) return;
  const bool plot = SelectedPlot() != nullptr;
  const bool link = SelectedLink() != nullptr;
  if (FReadOnly) {
    if (plot) SchemeViewSelectedPlot();
    else if (link) SchemeViewSelectedLink();
  } else {
    if (plot) SchemeEditPlot();
    else if (link) SchemeEditLink();
  }
}

// Here the source is the scheme's selected plot without asking IsSchemeActive, unlike the copy
// command of the plots page.
void TFr_kv_EteIt_SchemePage::CopyPlot() {
  if (!Editing()) return;
  T_kv_EteItPlot* source = SelectedPlot();
  if (!source) return;
  KvEteItCopyPlotAsk(this, source);
  RefreshScheme();
  FPlots->UpdatePeopleCount();
}

// Opens the links of the selected plot in a dialog. For an opening it steps back along the
// incoming links to the plot before it, because the links of interest are those of that plot.
void TFr_kv_EteIt_SchemePage::SchemeViewPlotLinks() {
  T_kv_Plot* plot = SelectedPlot();
  if (!plot || !FCalc) return;
  if (plot->IsDoorway()) {
    T_kv_EteItPlotLink* in = FirstIncoming(plot);
    plot = in ? in->GetFromPlot() : nullptr;
    // Two openings may follow one another, so a second step is made: from plot A through openings
    // B and C, a selected C leads to B and then to A. If B has no incoming link, the dialog shows
    // the links of B itself.
    if (plot && plot->IsDoorway()) {
      in = FirstIncoming(plot);
      if (in) plot = in->GetFromPlot();
    }
    if (!plot) return;
  }
  auto dialog = std::make_unique<Tkv_DataBaseDialog>(window());
  auto* view = static_cast<TFr_kv_EteIt_LinksTableView*>(
      dialog->SetViewClass(&TFr_kv_EteIt_LinksTableView::staticMetaObject));
  // the plot's filter after the table: binding shows every link
  view->SetTable(FCalc->Links);
  view->SetPlot(plot);
  // This view has its own data link, so the handler set on the plots page's table does not cover
  // it; without this, links added in the dialog would miss their groups and fallback start.
  view->GetDataLink()->OnAdd = [this](TkvTable*, TkvDBItem* item, bool&) { FPlots->InitNewLink(item); };
  dialog->SetReadOnly(FReadOnly);
  view->SetReadOnly(FReadOnly);
  dialog->GetYesButton()->setEnabled(false);
  dialog->setWindowTitle(QStringLiteral("Связи между участками"));
  dialog->GetNoButton()->setText(QStringLiteral("Закрыть"));
  // The page may be gone by the time the dialog closes; the guarded pointer is then null and the
  // refresh is skipped.
  QPointer<TFr_kv_EteIt_SchemePage> self(this);
  dialog->ShowTable(nullptr, nullptr);
  // The dialog and its view of the links go before the scheme is rebuilt.
  dialog.reset();
  if (self) RefreshScheme();
}

void TFr_kv_EteIt_SchemePage::sb_plots_shemasb_findClick() {
  // Repeats the button's condition, so a direct call without plots opens no search.
  if (!PlotsSchemeButtons->sb_find->isEnabled()) return;
  if (j_fr_sg_search_1->isHidden()) {
    // The search runs over the grid of the plots page, not over the drawing. It is bound each time
    // the bar is opened; if it is already open, only the focus moves.
    j_fr_sg_search_1->bind_view(FPlots->PlotsTableView->GetGrid(), 0);
    j_fr_sg_search_1->show();
  }
  j_fr_sg_search_1->edit->setFocus();
}

// Carries a search hit over to the drawing: the found row is the current one of the plots table,
// and that plot is selected and brought to the centre.
void TFr_kv_EteIt_SchemePage::PlotFound() {
  TGL_ete_it_model* panel = SchemePanel();
  T_kv_EteItPlot* plot = FPlots->CurrentPlot();
  if (!panel || !plot) return;
  plot->SetSelected(true);
  panel->CenterOnSelectedPlot();
}

void TFr_kv_EteIt_SchemePage::SchemeKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  if (!FView || !(modifiers & Qt::ControlModifier)) return;
  QToolButton* button = ButtonOfKey(PlotsSchemeButtons, key);
  // The key works by clicking the button, so it obeys the same mode and selection rules: Ctrl+N
  // does nothing while the add button is hidden or disabled.
  if (button && button->isVisible() && button->isEnabled()) button->click();
}

// Draws the picture before asking for a file, so the user is not asked for a name when there is
// nothing to save. The picture comes from the tables and needs no panel on screen.
void TFr_kv_EteIt_SchemePage::sb_plots_shemasb_saveClick() {
  const bool hasPlots = FCalc && FCalc->Plots && FCalc->Plots->GetCount() > 0;
  QByteArray picture;
  if (hasPlots) picture = KvEteItSchemeEmf(*FCalc->Plots, FCalc->Links, TkvSchemeFont::shared());
  // the picture's layout wrote the plots' rectangles: the panel lays out its own again
  if (TGL_ete_it_model* panel = SchemePanel()) panel->RebuildScheme();
  // Covers both having no plots and a drawing that gave no data. Past this point there were plots,
  // so FCalc is not null when its name is used.
  if (picture.isEmpty()) {
    legacy_error_box(NotBuilt);
    return;
  }
  // a file dialog may move the process's folder: it is put back
  const QString folder = QDir::currentPath();
  const QString path = kv_ask_scheme_picture_file(window(), FCalc->Name());
  QDir::setCurrent(folder);
  // An empty path means no file was chosen, and the save ends without a message; only a failed
  // write is reported, with the path and the reason.
  if (path.isEmpty()) return;
  QString error;
  if (!kv_emf_save(path, picture, &error))
    legacy_error_box(QStringLiteral("Не удалось сохранить схему в файл \"%1\".\n%2").arg(path, error));
}
