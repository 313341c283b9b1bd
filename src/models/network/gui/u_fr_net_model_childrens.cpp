/*
 * Shows the segments that flow into a chosen segment and lets the user add or detach them. The
 * list window passes a model, a read-only flag and an index to its pane, which lists the children
 * of that segment. Adding gathers the candidates, lets the pick dialog choose one and links it
 * through the model; deleting maps the grid row back to a child and detaches it. After either the
 * pane sets changed and redraws itself from the model. Pane and window are templates, instantiated
 * at the end for both network models.
 */
#include "models/network/gui/u_fr_net_model_childrens.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <vector>

#include "core/kv_convert.h"
#include "models/common/gui/kv_editfields.h"
#include "models/common/gui/kv_gridheaders.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_gb_cb.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/gui/u_fr_status_bar.h"
#include "models/legacy/u_j_functions.h"
#include "models/network/gui/kv_netframe.h"
#include "models/network/u_rudoded_net_model.h"
#include "models/network/u_rudoded_net_ms_model.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_stringgrid.h"
#include "ui/kv_uiscale.h"

// Each pointer is set by the first instance of its class and cleared when that instance is
// destroyed; further instances do not touch it.
Tf_net_model_childrens* f_net_model_childrens = nullptr;
Tf_net_ms_model_childrens* f_net_ms_model_childrens = nullptr;
Tf_net_model_childrens_list* f_net_model_childrens_list = nullptr;
Tf_net_ms_model_childrens_list* f_net_ms_model_childrens_list = nullptr;

namespace {

const std::vector<TkvGridHeaderColumn>& children_header() {
  // Built once on first use, so the returned reference stays valid. The three entries match the
  // three columns that show_segment sets.
  static const std::vector<TkvGridHeaderColumn> columns = {
      {{QStringLiteral("№")}, false},
      {{QStringLiteral("Наименование"), QStringLiteral("участка")}, false},
      {{QStringLiteral("Тип участка")}, true}};
  return columns;
}

// The integer value of a number text, -1 when it is none.
int int_number(const QString& number) {
  int value = -1;
  // The return flag decides, so whatever a failed conversion leaves in value does not get out.
  return kv_net_int_number(number, value) ? value : -1;
}

}  // namespace

// ---------------------------------------------------------------- pick dialog

TkvNetChildrenPick::TkvNetChildrenPick(const char* name, int help, int list_help, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QLatin1String(name));
  setWindowTitle(QStringLiteral("Вливающийся участок"));
  setFixedSize(KvScaled(289, this), KvScaled(90, this));
  kv_set_help_context(this, help);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  cb_plot = new Tj_fr_gb_cb_(this);
  cb_plot->setObjectName(QStringLiteral("cb_plot"));
  cb_plot->gb_caption->setTitle(QStringLiteral("Выберите участок"));
  kv_set_help_context(cb_plot, list_help);
  layout->addWidget(cb_plot);
  const Tj_dialog_strips strips = add_dialog_strips(this, layout, QStringLiteral("j_fr_bb_yes_no"));
  j_fr_bb_yes_no = strips.yes_no;
  fr_status_bar_1 = strips.status;
  kv_set_help_context(j_fr_bb_yes_no, 1159);
  connect(j_fr_bb_yes_no->bb_yes, &QPushButton::clicked, this, [this] { j_fr_bb_yes_no1bb_yesClick(); });
  connect(j_fr_bb_yes_no->bb_no, &QPushButton::clicked, this, [this] { reject(); });
  // Connected after the button strip exists, because the handler uses its Yes button.
  connect(cb_plot->cb, &QComboBox::currentIndexChanged, this, [this] { cb_plotcbChange(); });
  cb_plot->cb->installEventFilter(this);
}

// The caller fills the list and sets the selection first. The result is 1 for Yes and 2 for
// leaving the dialog; the chosen entry is then read from the combo box.
int TkvNetChildrenPick::execute_add() {
  mode = 2;
  setWindowTitle(QStringLiteral("Добавление участка"));
  return exec();
}

void TkvNetChildrenPick::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

void TkvNetChildrenPick::FormShow() {
  cb_plot->cb->setEnabled(mode != 3);
  // The Yes button is set again on each show, so it fits the current selection even if no index
  // change was signalled.
  cb_plotcbChange();
}

// An empty list has index -1, so Yes cannot be pressed without a choice.
void TkvNetChildrenPick::cb_plotcbChange() { j_fr_bb_yes_no->bb_yes->setEnabled(cb_plot->cb->currentIndex() >= 0); }

void TkvNetChildrenPick::j_fr_bb_yes_no1bb_yesClick() { done(1); }

void TkvNetChildrenPick::reject() { done(2); }

bool TkvNetChildrenPick::eventFilter(QObject* watched, QEvent* event) {
  // the list opens as soon as the user types into it
  if (watched == cb_plot->cb && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Arrow and modifier keys carry no text, and Enter or Esc carry a control character that
    // isPrint rejects, so these do not open the list.
    if (!key->text().isEmpty() && key->text().at(0).isPrint() && cb_plot->cb->isEnabled()) cb_plot->cb->showPopup();
  }
  // The key press is not swallowed here; it goes on to the combo box, which can still use it to
  // find an entry.
  return QDialog::eventFilter(watched, event);
}

Tf_net_model_childrens::Tf_net_model_childrens(QWidget* parent)
    : TkvNetChildrenPick("f_net_model_childrens", 1284, 1031, parent) {
  if (!f_net_model_childrens) f_net_model_childrens = this;
}

Tf_net_model_childrens::~Tf_net_model_childrens() {
  if (f_net_model_childrens == this) f_net_model_childrens = nullptr;
}

Tf_net_ms_model_childrens::Tf_net_ms_model_childrens(QWidget* parent)
    : TkvNetChildrenPick("f_net_ms_model_childrens", 1328, 1328, parent) {
  if (!f_net_ms_model_childrens) f_net_ms_model_childrens = this;
}

Tf_net_ms_model_childrens::~Tf_net_ms_model_childrens() {
  if (f_net_ms_model_childrens == this) f_net_ms_model_childrens = nullptr;
}

// ---------------------------------------------------------------- pane

template <class Calc>
TkvNetChildrenPane<Calc>::TkvNetChildrenPane(const char* name, int help, QWidget* parent) : QWidget(parent) {
  setObjectName(QLatin1String(name));
  kv_set_help_context(this, help);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  sg_children_plots = new Tj_fr_sg_control_(this);
  sg_children_plots->setObjectName(QStringLiteral("sg_children_plots"));
  sg_children_plots->gb()->setTitle(QStringLiteral("Вливающиеся участки"));
  layout->addWidget(sg_children_plots);
  kv_set_grid_header(sg_children_plots, children_header());
  Tj_fr_sb_control_* bar = sg_children_plots->j_fr_sb_control_1;
  // The shared button bar has more buttons than this pane handles, so all but insert and delete
  // are hidden before it is arranged.
  for (QToolButton* b : bar->buttons()) b->setVisible(b == bar->sb_insert || b == bar->sb_delete);
  bar->arrange_buttons();
  // The replacement handler is looked up at each click, so an owner may install it after
  // construction; without one the pane's own method runs. Delete works the same way.
  connect(bar->sb_insert, &QToolButton::clicked, this,
          [this] { insert_click ? insert_click() : j_fr_sb_control_1sb_insertClick(); });
  connect(bar->sb_delete, &QToolButton::clicked, this,
          [this] { delete_click ? delete_click() : j_fr_sb_control_1sb_deleteClick(); });
  sg_children_plots->sg()->OnSelectCell = [this](QObject*, int col, int row, bool&) { j_fr_sg_1sgSelectCell(col, row); };
  // Nothing is listed and nothing can be deleted until show_segment has been given a segment.
  sg_children_plots->set_data_visible(false);
  bar->sb_delete->setEnabled(false);
}

// Gives the segment to display for a child. An opening stands for its first inflow, so an opening
// whose children begin with segment 7 is listed as 7; an opening without children is listed as
// itself. It looks one level down and no further, and null gives null.
template <class Calc>
typename TkvNetChildrenPane<Calc>::TPlot* TkvNetChildrenPane<Calc>::listed(TPlot* child) {
  if (child && child->type_index == kv_net_opening_type && !child->children.empty()) return child->children.front();
  return child;
}

// The index counts within calc->ordinary, which is not the numbering of calc->segment(i). A
// missing model or an index out of range gives null, which the callers test for.
template <class Calc>
typename TkvNetChildrenPane<Calc>::TPlot* TkvNetChildrenPane<Calc>::current_segment() const {
  if (!calc || current < 0 || current >= static_cast<int32_t>(calc->ordinary.size())) return nullptr;
  return calc->ordinary[static_cast<size_t>(current)];
}

template <class Calc>
typename TkvNetChildrenPane<Calc>::TPlot* TkvNetChildrenPane<Calc>::root_of(TPlot* s) const {
  // The limit ends the climb even if the parent links form a loop: with 3 segments it takes at
  // most 4 steps.
  int32_t steps = calc->count() + 1;  // bounded on links made by hand
  while (s && s->parent && steps-- > 0) s = s->parent;
  return s;
}

template <class Calc>
void TkvNetChildrenPane<Calc>::show_segment(int32_t index) {
  // Stored first, because update_add_enabled works out its answer from current.
  current = index;
  update_add_enabled();
  Tj_fr_sg_control_* list = sg_children_plots;
  TPlot* c = current_segment();
  // A missing segment and one without inflows look alike: the data is hidden and delete is off,
  // while the add button keeps the state set just above.
  if (!c || c->children.empty()) {
    list->set_data_visible(false);
    list->j_fr_sb_control_1->sb_delete->setEnabled(false);
    return;
  }
  TStringGrid* g = list->sg();
  const int n = static_cast<int>(c->children.size());
  g->SetColCount(3);
  // One row more than there are children, for the header: child k is written to row k + 1, so the
  // first child is in row 1.
  g->SetRowCount(n + 1);
  for (int k = 0; k < n; ++k) {
    const TPlot* s = listed(c->children[static_cast<size_t>(k)]);
    g->SetCells(0, k + 1, QString::number(k + 1));
    g->SetCells(1, k + 1, s->number);
    // Number and type both come from the listed segment, so an opening with an inflow does not
    // appear under its own type.
    g->SetCells(2, k + 1, kv_net_type_text(s->type_index, s->type_plot));
  }
  list->set_data_visible(true);
  list->auto_size_columns();
  g->SetRow(1);
  // Called directly, so the delete button is right whether or not SetRow raises the grid's
  // selection event.
  j_fr_sg_1sgSelectCell(0, 1);
}

// Adding is offered only if the model has at least one candidate for the current segment. This
// uses the same test as the insert click, so the button and the list agree.
template <class Calc>
void TkvNetChildrenPane<Calc>::update_add_enabled() {
  QToolButton* add = sg_children_plots->j_fr_sb_control_1->sb_insert;
  TPlot* c = current_segment();
  if (!calc || current < 0 || read_only || calc->count() == 0 || !c) {
    add->setEnabled(false);
    return;
  }
  const TPlot* c_root = root_of(c);
  bool any = false;
  // The loop stops at the first hit, since one candidate is enough.
  for (int32_t i = 0; i < calc->count() && !any; ++i) any = candidate(calc->segment(i), c_root);
  add->setEnabled(any);
}

template <class Calc>
void TkvNetChildrenPane<Calc>::update_buttons() {
  Tj_fr_sb_control_* bar = sg_children_plots->j_fr_sb_control_1;
  if (!calc || read_only) {
    bar->sb_insert->hide();
    bar->sb_delete->hide();
  }
  bar->sb_insert->setVisible(!read_only);
  bar->sb_delete->setVisible(!read_only);
  bar->arrange_buttons();
  update_add_enabled();
  TStringGrid* g = sg_children_plots->sg();
  // Row 0 is the header, so deleting needs a shown grid, a data row and an editable pane.
  bar->sb_delete->setEnabled(!g->isHidden() && g->Row() > 0 && !read_only);
}

template <class Calc>
void TkvNetChildrenPane<Calc>::j_fr_sg_1sgSelectCell(int, int row) {
  sg_children_plots->j_fr_sb_control_1->sb_delete->setEnabled(row > 0 && !read_only);
}

// Offers the candidates in the pick dialog and links the chosen one to the current segment. The
// model is left as it is if the user cancels or the model refuses the link.
template <class Calc>
void TkvNetChildrenPane<Calc>::j_fr_sb_control_1sb_insertClick() {
  TPlot* c = current_segment();
  if (!c || read_only) return;
  TkvNetChildrenPick* pick = pick_dialog();
  QComboBox* cb = pick->cb_plot->cb;
  // The dialog may hold entries from an earlier use; they have to go, or its indexes would no
  // longer match candidates.
  cb->clear();
  // If the current segment's number is not a whole number this is -1, no label can be below it,
  // and the first entry is proposed.
  const int own = int_number(c->number);
  const TPlot* c_root = root_of(c);
  // Both lists grow together, so the index in the combo box is also the index in candidates.
  std::vector<TPlot*> candidates;
  QStringList labels;
  int best = -1, proposed = -1;
  for (int32_t i = 0; i < calc->count(); ++i) {
    TPlot* r = calc->segment(i);
    if (!candidate(r, c_root)) continue;
    const QString label = listed(r)->number.trimmed();
    const int value = int_number(label);
    // the highest whole number below the current segment's
    if (value >= 0 && value > best && value < own) {
      // For segment 5 with the labels 2, 4 and 7, best becomes 2 and then 4, while 7 is too high;
      // entry 1, labelled 4, is proposed. Of equal numbers the first is kept.
      best = value;
      proposed = static_cast<int>(candidates.size());
    }
    candidates.push_back(r);
    labels << label;
  }
  if (candidates.empty()) {
    // The state may have changed since the button was last updated, so it is switched off here as
    // well.
    sg_children_plots->j_fr_sb_control_1->sb_insert->setEnabled(false);
    net_information(QStringLiteral("Нет доступных участков для выбора как 'Вливающийся'."));
    return;
  }
  cb->addItems(labels);
  cb->setCurrentIndex(proposed >= 0 ? proposed : 0);
  if (pick->execute_add() != 1) return;
  const int chosen = cb->currentIndex();
  // Covers index -1, which a combo box reports when nothing is selected.
  if (chosen < 0 || chosen >= static_cast<int>(candidates.size())) return;
  // each entry stands for its own candidate, equal labels included
  if (!calc->add_inflow(c, candidates[static_cast<size_t>(chosen)])) return;
  // Reached only after the model has accepted the link, so a refused one does not mark the data as
  // changed.
  changed = true;
  show_segment(current);
}

// Detaches the child behind the selected row after a confirmation. The steps before the question
// end quietly if there is no segment, the pane is read-only or no data row is selected.
template <class Calc>
void TkvNetChildrenPane<Calc>::j_fr_sb_control_1sb_deleteClick() {
  TPlot* c = current_segment();
  if (!c || read_only) return;
  update_add_enabled();
  TStringGrid* g = sg_children_plots->sg();
  if (g->isHidden()) return;
  // a sorted grid shows the children in another order: its row map says which one
  const int k = sg_children_plots->row_to_index(-1) - g->FixedRows();
  // Subtracting the header rows made the index zero-based: with one fixed row, grid index 2 is the
  // second child. A selected header gives -1 and ends here.
  if (k < 0 || k >= static_cast<int>(c->children.size())) return;
  // For an opening the question names its first inflow, as the grid does, but it is the opening
  // itself that gets detached from the current segment.
  TPlot* child = c->children[static_cast<size_t>(k)];
  if (!QuestionYesNo(QStringLiteral("Вы уверены, что хотите удалить вливающийся участок '") + listed(child)->number +
                     QStringLiteral("'?")))
    return;
  if (!calc->detach_segment(child)) return;
  changed = true;
  // Reads the children again, since the indexes behind the old rows no longer fit.
  show_segment(current);
}

Tfr_net_model_childrens_::Tfr_net_model_childrens_(QWidget* parent)
    : TkvNetChildrenPane<Raraduru_net_model_calc>("fr_net_model_childrens_", 1284, parent) {}

// The pane's template asks for its dialog through this method, which is how each model gets its
// own pick dialog with its own help numbers.
TkvNetChildrenPick* Tfr_net_model_childrens_::pick_dialog() { return kv_net_dialog(f_net_model_childrens, this); }

Tfr_net_ms_model_childrens_::Tfr_net_ms_model_childrens_(QWidget* parent)
    : TkvNetChildrenPane<Raraduru_net_ms_model_calc>("fr_net_ms_model_childrens_", 1328, parent) {}

TkvNetChildrenPick* Tfr_net_ms_model_childrens_::pick_dialog() {
  return kv_net_dialog(f_net_ms_model_childrens, this);
}

// The member bodies are in this source file, so both versions have to be instantiated here for
// other sources to link.
template class TkvNetChildrenPane<Raraduru_net_model_calc>;
template class TkvNetChildrenPane<Raraduru_net_ms_model_calc>;

// ---------------------------------------------------------------- list window

template <class Pane>
TkvNetChildrenWindow<Pane>::TkvNetChildrenWindow(const char* name, const char* pane_name, int help, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QLatin1String(name));
  setWindowTitle(QStringLiteral("Вливающиеся участки"));
  setFixedSize(KvScaled(420, this), KvScaled(386, this));
  kv_set_help_context(this, help);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Pane must be constructible from a parent alone; each concrete pane supplies its name and help
  // number itself.
  pane = new Pane(this);
  pane->setObjectName(QLatin1String(pane_name));
  layout->addWidget(pane, 1);
  j_fr_bb_yes_no1 = new Tj_fr_bb_yes_no(this);
  j_fr_bb_yes_no1->setObjectName(QStringLiteral("j_fr_bb_yes_no1"));
  // Edits in the pane reach the model at once, so there is nothing to confirm and closing does not
  // undo them.
  j_fr_bb_yes_no1->bb_yes->hide();
  j_fr_bb_yes_no1->bb_no->setText(QStringLiteral("Закрыть"));
  j_fr_bb_yes_no1->arrange();
  layout->addWidget(j_fr_bb_yes_no1);
  fr_status_bar_1 = new Tfr_status_bar_(this);
  fr_status_bar_1->setObjectName(QStringLiteral("fr_status_bar_1"));
  layout->addWidget(fr_status_bar_1);
  QObject::connect(j_fr_bb_yes_no1->bb_no, &QPushButton::clicked, this, [this] { j_fr_bb_yes_no1bb_noClick(); });
}

template <class Pane>
int TkvNetChildrenWindow<Pane>::execute(typename Pane::TCalc* model, bool read_only, int32_t index) {
  // Model and flag have to be in place before the two pane calls, which read them. show_segment
  // comes last: until then the pane still holds the index of the previous use, and it works out
  // the add button again for the new one.
  pane->calc = model;
  pane->read_only = read_only;
  pane->update_buttons();
  pane->show_segment(index);
  // The modal result says nothing about edits; the pane notes them in changed, which this method
  // leaves untouched.
  return exec();
}

template <class Pane>
void TkvNetChildrenWindow<Pane>::j_fr_bb_yes_no1bb_noClick() {
  done(2);
}

Tf_net_model_childrens_list::Tf_net_model_childrens_list(QWidget* parent)
    : TkvNetChildrenWindow<Tfr_net_model_childrens_>("f_net_model_childrens_list", "fr_net_model_childrens_list_1",
                                                     1284, parent) {
  // The same pane under a typed name; the window template has already created it.
  fr_net_model_childrens_list_1 = pane;
  if (!f_net_model_childrens_list) f_net_model_childrens_list = this;
}

Tf_net_model_childrens_list::~Tf_net_model_childrens_list() {
  if (f_net_model_childrens_list == this) f_net_model_childrens_list = nullptr;
}

Tf_net_ms_model_childrens_list::Tf_net_ms_model_childrens_list(QWidget* parent)
    : TkvNetChildrenWindow<Tfr_net_ms_model_childrens_>("f_net_ms_model_childrens_list",
                                                        "fr_net_ms_model_childrens_list_1", 1328, parent) {
  fr_net_ms_model_childrens_list_1 = pane;
  if (!f_net_ms_model_childrens_list) f_net_ms_model_childrens_list = this;
}

Tf_net_ms_model_childrens_list::~Tf_net_ms_model_childrens_list() {
  if (f_net_ms_model_childrens_list == this) f_net_ms_model_childrens_list = nullptr;
}

// Needed here for the same reason as the pane's; a window for another pane type would need its own
// line.
template class TkvNetChildrenWindow<Tfr_net_model_childrens_>;
template class TkvNetChildrenWindow<Tfr_net_ms_model_childrens_>;
