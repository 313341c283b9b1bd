// The integral editor's scheme page: the layout is built (and, in view mode, kept in the
// input cache file) whether or not a view can be made; the view comes from the scheme-view
// factory; the two bars follow the rooms, the openings and what is chosen on the scheme,
// and their commands are the shared scheme commands (kv_schemecommands.h).

#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/common/gui/kv_editfields.h"
#include "models/common/gui/kv_schemeview.h"
#include "models/integral/gui/u_fr_int_model.h"
#include "models/integral/u_rudoded_int_model.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/gui/u_fr_sg_search.h"
#include "ui/kv_uiscale.h"

namespace {

// The integral model's calculation kind (its scheme view registers under it).
constexpr int32_t kIntSchemeKind = 1;

QLabel* bar_caption(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  label->setStyleSheet(QStringLiteral("color: green"));
  return label;
}

}  // namespace

// Lays the page out from top to bottom: the bars, the scroll area, then the search panel. No
// scheme view is made here; show_scheme makes it later and puts it where the scroll area stands,
// which is why the layout and sb_shema have to exist by then.
void Tfr_int_model_::build_scheme_page() {
  auto* layout = new QVBoxLayout(th_shema);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* top = new QWidget(th_shema);
  top->setObjectName(QStringLiteral("p_shema_bars"));
  top->setFixedHeight(KvScaled(41, this));
  auto* topLayout = new QHBoxLayout(top);
  topLayout->setContentsMargins(0, 0, 0, 0);
  topLayout->setSpacing(KvScaled(12, this));
  sb_save_shema = new Tj_fr_sb_control_(top);
  sb_save_shema->setObjectName(QStringLiteral("sb_save_shema"));
  // All buttons are hidden first and then sb_dop2 alone is shown, so this bar carries just the
  // save button. Visibility is settled before arrange_buttons runs, here and for the two captioned
  // bars.
  for (QToolButton* b : sb_save_shema->buttons()) b->hide();
  set_save_scheme_button(sb_save_shema->sb_dop2);
  sb_save_shema->sb_dop2->show();
  sb_save_shema->setFixedWidth(KvScaled(27, this));
  sb_save_shema->arrange_buttons();
  topLayout->addWidget(sb_save_shema);
  // Each captioned bar sits in its own column widget under its green caption. Qt parenting ties
  // caption and bar to the column and the column to top, so nothing here needs deleting by hand.
  const auto captioned = [top, topLayout](const QString& caption, const char* name) {
    auto* column = new QWidget(top);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    columnLayout->addWidget(bar_caption(caption, column));
    auto* bar = new Tj_fr_sb_control_(column);
    bar->setObjectName(QLatin1String(name));
    columnLayout->addWidget(bar);
    topLayout->addWidget(column);
    return bar;
  };
  sb_placement_shema = captioned(QStringLiteral("Работа с помещениями"), "sb_placement_shema");
  sb_placement_shema->sb_copy->setToolTip(QStringLiteral("Копировать (Ctrl+C)"));
  set_fire_button(sb_placement_shema->sb_dop1);
  sb_placement_shema->sb_find->show();
  sb_embrasure_shema = captioned(QStringLiteral("Работа с проёмами"), "sb_embrasure_shema");
  sb_embrasure_shema->sb_insert->setToolTip(QStringLiteral("Добавить (Ctrl+M)"));
  for (Tj_fr_sb_control_* bar : {sb_placement_shema, sb_embrasure_shema}) {
    for (QToolButton* b : {bar->sb_select, bar->sb_word, bar->sb_excel, bar->sb_ok, bar->sb_exit}) b->hide();
    bar->sb_copy->show();
    bar->sb_view->show();
    bar->arrange_buttons();
  }
  topLayout->addStretch(1);
  layout->addWidget(top);

  sb_shema = new QScrollArea(th_shema);
  sb_shema->setObjectName(QStringLiteral("sb_shema"));
  i_shema = new QLabel(sb_shema);
  i_shema->setObjectName(QStringLiteral("i_shema"));
  sb_shema->setWidget(i_shema);
  layout->addWidget(sb_shema, 1);

  shema_search = new Tj_fr_sg_search_(th_shema);
  shema_search->setObjectName(QStringLiteral("j_fr_sg_search_shema"));
  shema_search->fixed_rows = 1;
  shema_search->fixed_cols = 1;
  shema_search->l_where->hide();
  shema_search->cb_cols->hide();
  shema_search->hide();
  layout->addWidget(shema_search);
  // This has to come after the bars and the search panel have been created, because their pointers
  // are handed over by value at this point.
  connect_scheme_commands(this, {this, sb_placement_shema, sb_embrasure_shema, sb_save_shema, sg_placement,
                                 sg_embrasure, shema_search});
}

// Drops the drawn picture in both places that hold one, the calculation's bitmap and the label's
// pixmap. The layout itself and its scheme_built flag stay as they are.
void Tfr_int_model_::taken_down() {
  calc->scheme.bitmap = QImage();
  i_shema->setPixmap(QPixmap());
}

// The kind is 0 for a room and 1 for an opening, as update_scheme_buttons tests it; the index
// beside it is -1 when nothing is selected.
int32_t Tfr_int_model_::selected_kind() const { return calc->scheme.pick[4]; }

int32_t Tfr_int_model_::selected_index() const { return calc->scheme.pick[5]; }

void Tfr_int_model_::refresh_scheme_if_needed(bool force) {
  // a scheme the cache file brought built still needs show_scheme to make or redraw the view
  const bool on_page = pc_int_model->currentWidget() == th_shema;
  // An empty canvas calls for show_scheme even when another tab is open. An unbuilt layout does so
  // when forced or on the page, a stale view only on the page. For example, with a built layout, a
  // filled canvas, a stale view and another tab open, force changes nothing and the redraw waits
  // for the page.
  if (calc->scheme.canvas_object.empty() || (!calc->scheme_built && (force || on_page)) || (on_page && !gl_shema_fresh))
    show_scheme();
}

void Tfr_int_model_::show_scheme() {
  const bool rooms = calc->placement_count() > 0;
  kv_set_enabled(sb_placement_shema->sb_find, rooms);
  // Without rooms there is nothing to draw, so the view and the search panel are hidden and the
  // freshness flag is left alone. Storing a new room clears scheme_built, so the next call gets
  // past the check below and shows the view again.
  if (!rooms) {
    shema_search->hide();
    if (gl_shema) gl_shema->hide();
    update_scheme_buttons();
    return;
  }
  i_shema->hide();
  // Work is skipped only when the layout is built and the view already shows it. A built layout
  // with a stale view is redrawn without being laid out again.
  if (!(calc->scheme_built && gl_shema_fresh)) {
    if (!calc->scheme_built) {
      // view mode keeps the new layout in the input cache file, so the next open reads it
      if (read_only) {
        calc->cache_write_scheme();
      } else {
        calc->scheme_build();
        calc->scheme_legend();
      }
    }
    if (gl_shema) {
      gl_shema->show();
      gl_shema->update();
      // A widget on a tab that is not current counts as not visible, and Qt would remember a focus
      // request made then and grant it when the tab opens.
      if (gl_shema->isVisible()) gl_shema->setFocus();
    } else {
      // The hooks capture this editor, so the view must not outlive it. Clicks and selection
      // changes both end in update_scheme_buttons, which reads the selection back from the
      // scheme's pick words.
      TkvSchemeViewHooks hooks;
      hooks.on_click = [this] { update_scheme_buttons(); };
      hooks.on_selection_changed = [this] { update_scheme_buttons(); };
      hooks.on_dbl_click = [this] { scheme_double_click(); };
      hooks.on_key = [this](int key, Qt::KeyboardModifiers modifiers) { scheme_key(key, modifiers); };
      gl_shema = kv_make_scheme_view(kIntSchemeKind, th_shema, calc->scheme, hooks);
      if (gl_shema) {
        gl_shema->setObjectName(QStringLiteral("gl_shema"));
        // The view goes in at the scroll area's own index with the same stretch, and the scroll
        // area is then hidden, so the view takes over its space. If the factory gives no view, the
        // scroll area stays.
        if (auto* pageLayout = qobject_cast<QVBoxLayout*>(th_shema->layout()))
          pageLayout->insertWidget(pageLayout->indexOf(sb_shema), gl_shema, 1);
        sb_shema->hide();
      }
    }
    // Set even when the factory returned null, so making a view is not tried again on each call,
    // only after this flag or scheme_built has been cleared.
    gl_shema_fresh = true;
  }
  update_scheme_buttons();
}

void Tfr_int_model_::update_scheme_buttons() {
  const bool rooms = calc->placement_count() > 0;
  // This must come before the opening test below, which reads this button's enabled state in place
  // of the room count.
  kv_set_enabled(sb_save_shema->sb_dop2, rooms);
  kv_set_enabled(sb_embrasure_shema->sb_insert, rooms);
  // Room and opening selection exclude each other because they share one pair of pick words. With
  // kind 1 and index 2 the room buttons go off, and the opening buttons come on if the calculation
  // has openings.
  const bool roomSelected = rooms && selected_kind() == 0 && selected_index() != -1;
  Tj_fr_sb_control_* r = sb_placement_shema;
  for (QToolButton* b : {r->sb_update, r->sb_delete, r->sb_copy, r->sb_view, r->sb_dop1, r->sb_word, r->sb_excel})
    kv_set_enabled(b, roomSelected);
  const bool openingSelected = sb_save_shema->sb_dop2->isEnabled() && calc->embrasure_count() != 0 &&
                               selected_kind() == 1 && selected_index() != -1;
  Tj_fr_sb_control_* o = sb_embrasure_shema;
  for (QToolButton* b : {o->sb_update, o->sb_delete, o->sb_copy, o->sb_view}) kv_set_enabled(b, openingSelected);
}
