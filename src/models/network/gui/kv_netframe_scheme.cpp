// The "Схема" tab of both network editors: the segment tree shown by the OpenGL scheme panel,
// the bar whose buttons run the segment grid's actions on the segment picked on the scheme,
// the search over the segment grid and the scheme saved as an enhanced metafile.

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <type_traits>
#include <utility>

#include "models/common/gui/kv_dialogparts.h"
#include "models/common/gui/kv_editfields.h"
#include "models/common/gui/kv_schemecommands.h"
#include "models/common/paint/kv_emf.h"
#include "models/common/paint/kv_schemefont.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/gui/u_fr_sg_search.h"
#include "models/network/gui/kv_netframe.h"
#include "models/network/gui/u_fr_net_model_childrens.h"
#include "models/network/gui/u_gl_net_model.h"
#include "models/network/paint/kv_netschemepaint.h"
#include "models/network/u_rudoded_net_model.h"
#include "models/network/u_rudoded_net_ms_model.h"
#include "ui/kv_stringgrid.h"
#include "ui/kv_uiscale.h"

namespace {

// Gives null both for a null panel and for a panel whose class does not implement
// IkvNetSchemeView, because dynamic_cast passes null through. Callers therefore test the result
// before using it, and may pass scheme_panel before refresh_scheme has created it.
IkvNetSchemeView* net_view(QWidget* panel) { return dynamic_cast<IkvNetSchemeView*>(panel); }

}  // namespace

// Builds the static part of the tab: the button strip, the p_shema placeholder with its scroll
// bars, and the hidden search bar. The scheme panel itself is not made here; refresh_scheme
// creates it later and inserts it just before the search bar, so that bar has to be in the layout
// by then.
template <class Calc>
void TkvNetFrame<Calc>::build_scheme_page() {
  auto* layout = new QVBoxLayout(th_chart);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  p_sb_plots_shema = new QWidget(th_chart);
  p_sb_plots_shema->setObjectName(QStringLiteral("p_sb_plots_shema"));
  p_sb_plots_shema->setFixedHeight(KvScaled(41, this));
  auto* strip = new QVBoxLayout(p_sb_plots_shema);
  strip->setContentsMargins(0, 0, 0, 0);
  strip->setSpacing(0);
  QLabel* caption = kv_section_caption(p_sb_plots_shema, "l_plots_shema", QStringLiteral("Схема участков и проёмов"));
  caption->setFixedHeight(KvScaled(16, this));
  strip->addWidget(caption);
  auto* bars = new QHBoxLayout();
  bars->setContentsMargins(0, 0, 0, 0);
  bars->setSpacing(0);
  strip->addLayout(bars);
  sb_save_shema = new Tj_fr_sb_control_(p_sb_plots_shema);
  sb_save_shema->setObjectName(QStringLiteral("sb_save_shema"));
  // The shared button bar comes with more buttons than this tab uses: hide them all, then show the
  // wanted ones. arrange_buttons runs after the visibility is settled, so that it arranges the
  // final set.
  for (QToolButton* b : sb_save_shema->buttons()) b->hide();
  sb_save_shema->sb_dop2->setToolTip(QStringLiteral("Сохранить схему в EMF-файл."));
  sb_save_shema->sb_dop2->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  sb_save_shema->sb_dop2->show();
  // Disabled until scheme_opened or refresh_scheme finds at least one segment to draw.
  sb_save_shema->sb_dop2->setEnabled(false);
  sb_save_shema->setFixedWidth(KvScaled(26, this));
  sb_save_shema->arrange_buttons();
  bars->addWidget(sb_save_shema);
  sb_plots_shema = new Tj_fr_sb_control_(p_sb_plots_shema);
  sb_plots_shema->setObjectName(QStringLiteral("sb_plots_shema"));
  Tj_fr_sb_control_* bar = sb_plots_shema;
  for (QToolButton* b : bar->buttons()) b->hide();
  for (QToolButton* b : {bar->sb_insert, bar->sb_update, bar->sb_delete, bar->sb_copy, bar->sb_view, bar->sb_dop1,
                         bar->sb_find})
    b->show();
  bar->sb_copy->setToolTip(QStringLiteral("Копировать/размножить (Ctrl+C)"));
  bar->sb_dop1->setToolTip(look.multi_stream ? QStringLiteral("Вливающиеся участки")
                                             : QStringLiteral("Вливающиеся участки(Ctrl+I)"));
  bar->sb_dop1->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
  bar->sb_find->setEnabled(false);
  bar->arrange_buttons();
  bars->addWidget(bar, 1);
  layout->addWidget(p_sb_plots_shema);

  // shown only while the calculation has no segment
  p_shema = new QWidget(th_chart);
  p_shema->setObjectName(QStringLiteral("p_shema"));
  auto* grid = new QHBoxLayout(p_shema);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  auto* left = new QVBoxLayout();
  left->setSpacing(0);
  grid->addLayout(left, 1);
  i_shema = new QLabel(p_shema);
  i_shema->setObjectName(QStringLiteral("i_shema"));
  // A label showing a pixmap asks for the pixmap's size. The 1x1 minimum and the Ignored policy
  // let it shrink again after p_shemaResize has given it a bitmap as large as itself; otherwise
  // the old bitmap would hold the area open.
  i_shema->setMinimumSize(1, 1);
  i_shema->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  left->addWidget(i_shema, 1);
  p_sb_h = new QWidget(p_shema);
  p_sb_h->setObjectName(QStringLiteral("p_sb_h"));
  p_sb_h->setFixedHeight(KvScaled(16, this));
  auto* bottom = new QHBoxLayout(p_sb_h);
  bottom->setContentsMargins(0, 0, KvScaled(16, this), 0);
  sb_h = new QScrollBar(Qt::Horizontal, p_sb_h);
  sb_h->setObjectName(QStringLiteral("sb_h"));
  bottom->addWidget(sb_h);
  left->addWidget(p_sb_h);
  sb_v = new QScrollBar(Qt::Vertical, p_shema);
  sb_v->setObjectName(QStringLiteral("sb_v"));
  sb_v->setFixedWidth(KvScaled(16, this));
  grid->addWidget(sb_v);
  // The range of 50 is just a starting value, replaced by p_shemaResize from the real scheme size.
  // NoFocus keeps the bars from taking the keyboard focus. Both bars report to the same sb_Change
  // without passing a value.
  for (QScrollBar* s : {sb_h, sb_v}) {
    s->setPageStep(5);
    s->setMaximum(50);
    s->setFocusPolicy(Qt::NoFocus);
    QObject::connect(s, &QScrollBar::valueChanged, this, [this] { sb_Change(); });
  }
  p_shema->installEventFilter(this);
  layout->addWidget(p_shema, 1);

  // The search is tied to column 1 of the segment grid, with one fixed row and one fixed column,
  // so the column chooser and its label are hidden. A hit comes back through search_found, which
  // carries the grid's row over to the scheme.
  j_fr_sg_search_1 = new Tj_fr_sg_search_(th_chart);
  j_fr_sg_search_1->setObjectName(QStringLiteral("j_fr_sg_search_1"));
  j_fr_sg_search_1->setFixedHeight(KvScaled(25, this));
  j_fr_sg_search_1->fixed_rows = 1;
  j_fr_sg_search_1->fixed_cols = 1;
  j_fr_sg_search_1->search_col = 1;
  j_fr_sg_search_1->l_where->hide();
  j_fr_sg_search_1->cb_cols->hide();
  j_fr_sg_search_1->OnFound = [this](QObject*) { search_found(); };
  j_fr_sg_search_1->hide();
  layout->addWidget(j_fr_sg_search_1);

  // Pairs buttons with member functions of the frame. The same handlers are also called directly
  // by scheme_key, so a check on a button's state belongs in the handler and not in this wiring.
  const std::pair<QToolButton*, void (TkvNetFrame::*)()> actions[] = {
      {bar->sb_insert, &TkvNetFrame::sb_plots_shemasb_insertClick},
      {bar->sb_update, &TkvNetFrame::sb_plots_shemasb_updateClick},
      {bar->sb_copy, &TkvNetFrame::sb_plots_shemasb_copyClick},
      {bar->sb_delete, &TkvNetFrame::sb_plots_shemasb_deleteClick},
      {bar->sb_view, &TkvNetFrame::sb_plots_shemasb_viewClick},
      {bar->sb_dop1, &TkvNetFrame::sb_plots_shemasb_dop1Click},
      {bar->sb_find, &TkvNetFrame::sb_plots_shemasb_findClick},
      {sb_save_shema->sb_dop2, &TkvNetFrame::sb_plots_shemasb_saveClick}};
  // The init-capture copies the member pointer into the lambda. The copy is needed because the
  // table is a local array that is gone once this method returns, while the connections live on.
  for (const auto& [button, action] : actions)
    QObject::connect(button, &QToolButton::clicked, this, [this, action = action] { (this->*action)(); });
  // Edits made on another tab just set calc->modified; the scheme catches up here, when its tab
  // becomes the current one.
  QObject::connect(pc_net_model, &QTabWidget::currentChanged, this, [this] {
    if (pc_net_model->currentWidget() == th_chart) th_chartShow();
  });
}

// Puts the bar into its starting state for the calculation at hand. The editing buttons disappear
// in read-only mode, and whatever needs a picked segment is disabled until
// scheme_highlight_changed reports one. If the scheme tab is already current, currentChanged will
// not fire, so th_chartShow is called directly.
template <class Calc>
void TkvNetFrame<Calc>::scheme_opened() {
  const bool R = read_only;
  Tj_fr_sb_control_* bar = sb_plots_shema;
  for (QToolButton* b : {bar->sb_insert, bar->sb_update, bar->sb_copy, bar->sb_delete}) b->setVisible(!R);
  kv_set_enabled(bar->sb_insert, !R);
  for (QToolButton* b : {bar->sb_update, bar->sb_copy, bar->sb_delete, bar->sb_view, bar->sb_dop1})
    kv_set_enabled(b, false);
  bar->arrange_buttons();
  kv_set_enabled(sb_save_shema->sb_dop2, calc->count() > 0);
  if (pc_net_model->currentWidget() == th_chart) th_chartShow();
}

// Brings the scheme up to date before focusing it, since the panel may not exist or may be hidden
// until refresh_scheme has run. The focus is what lets the panel's Ctrl shortcuts reach
// scheme_key.
template <class Calc>
void TkvNetFrame<Calc>::th_chartShow() {
  refresh_scheme();
  if (scheme_panel && scheme_panel->isVisible() && scheme_panel->focusPolicy() != Qt::NoFocus)
    scheme_panel->setFocus();
}

// Rebuilds the scheme if calc->modified says the segments have changed since the last rebuild.
// Code that changes the tree must set that flag before calling this, or just the save and find
// buttons are updated. The flag is lowered here after the view has been told about the new layout.
template <class Calc>
void TkvNetFrame<Calc>::refresh_scheme() {
  const bool any = calc->count() > 0;
  kv_set_enabled(sb_save_shema->sb_dop2, any);
  kv_set_enabled(sb_plots_shema->sb_find, any);
  // With no segments there is nothing to search or draw. This path returns without lowering
  // calc->modified, so a flag that is set still triggers the rebuild once a segment is added.
  if (!any) {
    if (!j_fr_sg_search_1->isHidden()) j_fr_sg_search_1->hide();
    if (scheme_panel) scheme_panel->hide();
    scheme_highlight_changed();
    return;
  }
  if (!p_shema->isHidden()) p_shema->hide();
  // Returning here keeps the existing panel, its layout and the picked segment untouched, so
  // switching tabs without an edit does not lose the selection.
  if (!calc->modified) return;
  // Roles are reassigned before the view lays itself out. A read-only calculation is not altered
  // and keeps the roles it has.
  if (!read_only) calc->assign_roles();
  // The panel is created on the first rebuild that has something to show and is reused afterwards.
  // Creation may give null, so the uses below test the pointer again.
  if (!scheme_panel) {
    TkvSchemeViewHooks hooks;
    hooks.on_dbl_click = [this] { i_shemaDblClick(); };
    hooks.on_selection_changed = [this] { scheme_highlight_changed(); };
    hooks.on_key = [this](int key, Qt::KeyboardModifiers modifiers) { scheme_key(key, modifiers); };
    scheme_panel = kv_make_net_scheme_view(th_chart, *calc, hooks);
    if (scheme_panel) {
      // The view asks this test when it needs to know whether the frame is busy; it reads the
      // loading member at the time of the call, not a value captured now.
      if (IkvNetSchemeView* view = net_view(scheme_panel)) view->set_busy_test([this] { return loading; });
      // The cast relies on build_scheme_page having given th_chart a QVBoxLayout. Inserting at the
      // search bar's index puts the panel above that bar, and stretch 1 gives it the free height.
      auto* layout = static_cast<QVBoxLayout*>(th_chart->layout());
      layout->insertWidget(layout->indexOf(j_fr_sg_search_1), scheme_panel, 1);
    }
  }
  if (scheme_panel) {
    if (IkvNetSchemeView* view = net_view(scheme_panel)) view->layout_changed();
    scheme_panel->show();
  }
  calc->modified = false;
  if (scheme_panel) {
    scheme_panel->update();
    if (scheme_panel->isVisible() && scheme_panel->focusPolicy() != Qt::NoFocus) scheme_panel->setFocus();
  }
  // The view state holds segment indices, which may point at other segments after an insert or a
  // delete. They are reset to their defaults, and the bar is then updated to match the dropped
  // selection.
  calc->segment_view = TkvNetViewIndices{};
  scheme_highlight_changed();
}

// Derives the button states from segment_view.selected, where -1 means that nothing is picked.
// Viewing and the inflowing-segment dialog stay available in read-only mode; changing, copying and
// deleting need a writable calculation too. Code that writes the selection itself has to call this
// afterwards, as search_found does.
template <class Calc>
void TkvNetFrame<Calc>::scheme_highlight_changed() {
  Tj_fr_sb_control_* bar = sb_plots_shema;
  const bool picked = calc->segment_view.selected != -1;
  kv_set_enabled(bar->sb_view, picked);
  kv_set_enabled(bar->sb_dop1, picked);
  for (QToolButton* b : {bar->sb_update, bar->sb_copy, bar->sb_delete}) kv_set_enabled(b, picked && !read_only);
}

// Maps Ctrl shortcuts pressed in the scheme panel to the bar's handlers. Keys without Ctrl are
// ignored. The handlers test their own button's enabled state, so a shortcut for a disabled button
// ends without effect.
template <class Calc>
void TkvNetFrame<Calc>::scheme_key(int key, Qt::KeyboardModifiers modifiers) {
  if (!scheme_panel || !(modifiers & Qt::ControlModifier)) return;
  // the button's handler runs whatever the button's state
  switch (key) {
    case Qt::Key_N: sb_plots_shemasb_insertClick(); break;
    case Qt::Key_E: sb_plots_shemasb_updateClick(); break;
    case Qt::Key_D: sb_plots_shemasb_deleteClick(); break;
    case Qt::Key_C: sb_plots_shemasb_copyClick(); break;
    case Qt::Key_O: sb_plots_shemasb_viewClick(); break;
    case Qt::Key_I: sb_plots_shemasb_dop1Click(); break;
    case Qt::Key_F: sb_plots_shemasb_findClick(); break;
    default: break;
  }
}

// Opens the search bar, or just returns the focus to it when it is already open. The text is
// cleared and the grid bound again only on opening, so pressing Ctrl+F a second time keeps what
// was typed.
template <class Calc>
void TkvNetFrame<Calc>::sb_plots_shemasb_findClick() {
  if (!sb_plots_shema->sb_find->isEnabled()) return;
  Tj_fr_sg_search_* search = j_fr_sg_search_1;
  if (search->isHidden()) {
    search->edit->clear();
    search->bind(sg_plots->sg(), sg_plots->cols, 1);
    search->show();
  }
  if (search->edit->isEnabled() && search->edit->isVisible()) search->edit->setFocus();
}

// Carries a hit in the segment grid over to the scheme: grid row, then index in calc->ordinary,
// then segment pointer, then index in the full segment list, which is what segment_view stores.
template <class Calc>
void TkvNetFrame<Calc>::search_found() {
  if (!scheme_panel) return;
  // row_to_index counts from 1, so grid index 3 becomes ordinary[2]. The range check below also
  // drops a result of 0, which becomes -1.
  const int32_t i = sg_plots->row_to_index(sg_plots->sg()->Row()) - 1;
  if (i < 0 || i >= static_cast<int32_t>(calc->ordinary.size())) return;
  const auto* s = calc->ordinary[static_cast<size_t>(i)];
  const int32_t k = calc->index_of_segment(s);
  if (k == -1) return;
  calc->segment_view.selected = k;
  // A segment behind an opening is marked together with that opening. Without an opening as parent
  // the index is -1, which also clears a mark left by an earlier hit.
  calc->segment_view.selected_opening =
      s->parent && s->parent->type_index == kv_net_opening_type ? calc->index_of_segment(s->parent) : -1;
  if (IkvNetSchemeView* view = net_view(scheme_panel)) view->center_selection();
  scheme_highlight_changed();
}

// Renders the picture before asking for a file name, so an empty result is refused without showing
// the file dialog.
template <class Calc>
void TkvNetFrame<Calc>::sb_plots_shemasb_saveClick() {
  // the picture is laid out with the metafile's own box widths: the panel's layout and the
  // modified flag it waits for stay as they were
  const bool modified = calc->modified;
  const QByteArray picture = calc->count() > 0 ? kv_net_scheme_emf(*calc, TkvSchemeFont::shared()) : QByteArray();
  calc->modified = modified;
  // The rendering used the calculation's own layout data with other box widths, so the panel, if
  // there is one, is told to lay itself out again.
  if (IkvNetSchemeView* view = net_view(scheme_panel)) view->layout_changed();
  if (picture.isEmpty()) {
    net_error_box(QStringLiteral("В действие отказано!  Схема не построена."));
    return;
  }
  // The process's working directory is remembered before the file dialog and put back afterwards,
  // so that choosing a folder there does not change how relative paths resolve elsewhere. This
  // also happens when the dialog is cancelled or saving fails.
  const QString current = QDir::currentPath();
  const QString file = kv_ask_scheme_picture_file(window(), calc->name);
  QString error;
  if (!file.isEmpty() && !kv_emf_save(file, picture, &error))
    net_error_box(QStringLiteral("Не удалось сохранить схему в файл \"%1\".\n%2").arg(file, error));
  QDir::setCurrent(current);
}

// Fits the scroll ranges and the bitmap of the placeholder to its current size.
template <class Calc>
void TkvNetFrame<Calc>::p_shemaResize() {
  const int w = i_shema->width(), h = i_shema->height();
  // One scroll step stands for 10 units of the scheme, with 20 units of spare room. A scheme 500
  // wide in a label 400 wide gives (500 - 400 + 20) / 10 = 12 steps; at 300 wide the result is
  // negative and is clamped to 0.
  const int hmax = std::max((calc->scheme_width - w + 20) / 10, 0);
  const int vmax = std::max((calc->scheme_height + 20 - h) / 10, 0);
  sb_h->setMaximum(hmax);
  sb_v->setMaximum(vmax);
  // Both bars are shown as soon as one direction needs scrolling. isHidden() == bars holds exactly
  // when the present state is the wrong one, so visibility is not set again needlessly.
  const bool bars = hmax > 0 || vmax > 0;
  if (sb_v->isHidden() == bars) sb_v->setVisible(bars);
  if (p_sb_h->isHidden() == bars) p_sb_h->setVisible(bars);
  // A new bitmap is made only when the size differs from the last one handled. QPixmap needs a
  // non-zero size to be drawable, hence the minimum of 1. The white bitmap has to be in place
  // before sb_Change runs.
  if (w != image_width || h != image_height) {
    QPixmap bitmap(std::max(w, 1), std::max(h, 1));
    bitmap.fill(Qt::white);
    i_shema->setPixmap(bitmap);
    sb_Change();
    image_width = w;
    image_height = h;
  }
}

// Moves the segment grid to the segment picked on the scheme, so that the grid's own actions,
// which work on the grid's current row, apply to it. Returns false without moving the row if
// nothing valid is picked, an opening is picked, the grid is hidden or no row shows the segment.
template <class Calc>
bool TkvNetFrame<Calc>::select_scheme_segment_row() {
  // the row is found through the segment itself: numbers may repeat, and the grid may be sorted
  const auto* picked = calc->segment(calc->segment_view.selected);
  if (!picked || picked->type_index == kv_net_opening_type) return false;
  TStringGrid* g = sg_plots->sg();
  if (g->isHidden()) return false;
  const int n = static_cast<int>(calc->ordinary.size());
  for (int row = 1; row < g->RowCount(); ++row) {
    const int i = sg_plots->row_to_index(row) - 1;
    if (i < 0 || i >= n || calc->ordinary[static_cast<size_t>(i)] != picked) continue;
    // SetRow is skipped when the row is already current, so the selection handler is called
    // explicitly: the grid's buttons and the inflowing-segment pane then match this segment in
    // either case.
    if (g->Row() != row) g->SetRow(row);
    sg_plots_SelectCell(0, row);
    return true;
  }
  return false;
}

// Common path of the bar's actions that need a picked segment. select_scheme_segment_row stands
// last in the condition because it moves the grid's row, which must not happen when the action is
// going to be refused. With refresh set, the scheme is rebuilt afterwards if the action raised
// calc->modified.
template <class Calc>
void TkvNetFrame<Calc>::run_scheme_action(QToolButton* button, void (TkvNetFrame::*action)(), bool refresh) {
  if (calc->segment_view.selected == -1 || !button->isEnabled() || !select_scheme_segment_row()) return;
  (this->*action)();
  if (refresh) refresh_scheme();
}

// Adding needs no picked segment, so this does not go through run_scheme_action. If the dialog is
// cancelled, calc->modified is not raised by the insert and refresh_scheme has no new change to
// lay out.
template <class Calc>
void TkvNetFrame<Calc>::sb_plots_shemasb_insertClick() {
  if (!sb_plots_shema->sb_insert->isEnabled()) return;
  sg_plots_insertClick();
  refresh_scheme();
}

template <class Calc>
void TkvNetFrame<Calc>::sb_plots_shemasb_updateClick() {
  run_scheme_action(sb_plots_shema->sb_update, &TkvNetFrame::sg_plots_updateClick, true);
}

template <class Calc>
void TkvNetFrame<Calc>::sb_plots_shemasb_copyClick() {
  run_scheme_action(sb_plots_shema->sb_copy, &TkvNetFrame::sg_plots_copyClick, true);
}

template <class Calc>
void TkvNetFrame<Calc>::sb_plots_shemasb_deleteClick() {
  run_scheme_action(sb_plots_shema->sb_delete, &TkvNetFrame::sg_plots_deleteClick, true);
}

// Viewing changes nothing in the tree, so no refresh is requested and the selection on the scheme
// survives.
template <class Calc>
void TkvNetFrame<Calc>::sb_plots_shemasb_viewClick() {
  run_scheme_action(sb_plots_shema->sb_view, &TkvNetFrame::sg_plots_viewClick, false);
}

// Opens the inflowing-segment dialog for the picked segment. Selecting the grid row first matters,
// because that also points the frame's own pane at the segment, and the dialog is started from
// that pane's state.
template <class Calc>
void TkvNetFrame<Calc>::sb_plots_shemasb_dop1Click() {
  if (calc->segment_view.selected == -1 || !sb_plots_shema->sb_dop1->isEnabled() || !select_scheme_segment_row())
    return;
  // The two calculation types have separate dialog objects of different classes. if constexpr
  // drops the branch that does not apply, which lets the lambda's return type differ between
  // instantiations.
  auto* window = [this] {
    if constexpr (std::is_same_v<Calc, Raraduru_net_model_calc>)
      return kv_net_dialog(f_net_model_childrens_list, this);
    else
      return kv_net_dialog(f_net_ms_model_childrens_list, this);
  }();
  auto* pane = window->pane;
  window->execute(childrens->calc, childrens->read_only, childrens->current);
  // The dialog's pane reports edits through its changed flag. It is lowered here so that a later
  // opening without edits is not taken for a change.
  if (!pane->changed) return;
  pane->changed = false;
  fill_segment_grid();
  // Must be set before refresh_scheme, which otherwise returns early and leaves the old layout on
  // screen.
  calc->modified = true;
  refresh_scheme();
  calc->validate();
  sg_error_select();
  childrens->show_segment(pane->current);
}

// A double click opens the segment for viewing or for changing, depending on read_only. The hover
// marks are cleared first, so they do not stay on the scheme while the dialog is open.
template <class Calc>
void TkvNetFrame<Calc>::i_shemaDblClick() {
  if (calc->segment_view.selected == -1) return;
  calc->segment_view.hovered = -1;
  calc->segment_view.hovered_opening = -1;
  if (read_only)
    sb_plots_shemasb_viewClick();
  else
    sb_plots_shemasb_updateClick();
}

// the class itself is instantiated with the frame; these are its members defined here
#define KV_NET_SCHEME_TAB(C)                                                                                   \
  template void TkvNetFrame<C>::build_scheme_page();                                                           \
  template void TkvNetFrame<C>::scheme_opened();                                                               \
  template void TkvNetFrame<C>::th_chartShow();                                                                \
  template void TkvNetFrame<C>::refresh_scheme();                                                              \
  template void TkvNetFrame<C>::scheme_highlight_changed();                                                    \
  template void TkvNetFrame<C>::scheme_key(int, Qt::KeyboardModifiers);                                        \
  template void TkvNetFrame<C>::sb_plots_shemasb_findClick();                                                  \
  template void TkvNetFrame<C>::search_found();                                                                \
  template void TkvNetFrame<C>::sb_plots_shemasb_saveClick();                                                  \
  template void TkvNetFrame<C>::p_shemaResize();                                                               \
  template bool TkvNetFrame<C>::select_scheme_segment_row();                                                   \
  template void TkvNetFrame<C>::run_scheme_action(QToolButton*, void (TkvNetFrame<C>::*)(), bool);             \
  template void TkvNetFrame<C>::sb_plots_shemasb_insertClick();                                                \
  template void TkvNetFrame<C>::sb_plots_shemasb_updateClick();                                                \
  template void TkvNetFrame<C>::sb_plots_shemasb_copyClick();                                                  \
  template void TkvNetFrame<C>::sb_plots_shemasb_deleteClick();                                                \
  template void TkvNetFrame<C>::sb_plots_shemasb_viewClick();                                                  \
  template void TkvNetFrame<C>::sb_plots_shemasb_dop1Click();                                                  \
  template void TkvNetFrame<C>::i_shemaDblClick();
// The member bodies live in this source file, so both calculation types are instantiated
// explicitly. A new member defined here needs a line in the macro, or its use from another source
// file will not link.
KV_NET_SCHEME_TAB(Raraduru_net_model_calc)
KV_NET_SCHEME_TAB(Raraduru_net_ms_model_calc)
#undef KV_NET_SCHEME_TAB
