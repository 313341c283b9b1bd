/*
 * Shared helpers for the editor frames: pages, view stamps, loading with a retry, button pictures,
 * and the share and calculation status panes. write_right decides what a user gets to see: without
 * it the start and export buttons and the share page are hidden. Results go out through the
 * callbacks on_share, on_changed and on_new_calc, each of which may be unset.
 */
#include "models/common/gui/kv_legacyeditorframe.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "calc/kv_calcstatus.h"
#include "models/common/kv_modelloader.h"
#include "shell/plugin/kv_fr_nve_calc_control.h"
#include "shell/plugin/kv_fr_shared.h"
#include "ui/kv_msgbox.h"

TkvLegacyEditorFrame::TkvLegacyEditorFrame(QWidget* parent) : QFrame(parent) {}

TkvLegacyEditorFrame::~TkvLegacyEditorFrame() = default;

void TkvLegacyEditorFrame::apply_write_right() {
  // Only hides; with the right to write, the controls stay as they are.
  if (write_right || !calc_control) return;
  calc_control->bb_start->hide();
  calc_control->bb_export->hide();
  // isHidden() tells whether the label itself was hidden, even before the frame is on screen. The
  // pane stays while there is a status to read.
  if (calc_control->l_last_status->isHidden()) calc_control->hide();
}

bool TkvLegacyEditorFrame::set_page_checked(QTabWidget* pages, int32_t index) {
  if (!pages || index < 0 || index >= pages->count()) return false;
  pages->setCurrentIndex(index);
  return true;
}

QTabWidget* TkvLegacyEditorFrame::add_page_control(QWidget* owner, const char* name) {
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* pages = new QTabWidget(owner);
  pages->setObjectName(QLatin1String(name));
  layout->addWidget(pages);
  return pages;
}

QWidget* TkvLegacyEditorFrame::add_page(QTabWidget* pages, const char* name, const QString& caption) {
  auto* page = new QWidget(pages);
  page->setObjectName(QLatin1String(name));
  pages->addTab(page, caption);
  return page;
}

void TkvLegacyEditorFrame::set_page_visible(QTabWidget* pages, QWidget* page, bool visible) {
  // Hiding a tab keeps the page and the indexes of the others, so indexes passed to
  // set_page_checked still fit.
  pages->setTabVisible(pages->indexOf(page), visible);
}

// Only these four stamps count. kv_legacy_changes fills five values, so a change in the remaining
// one does not make two sets differ.
bool TkvLegacyEditorFrame::same_view_stamps(const TFileChanges& a, const TFileChanges& b) {
  return a.Calc == b.Calc && a.Res == b.Res && a.Data == b.Data && a.Report == b.Report;
}

// Afterwards same_view_stamps gives false against any set that does not itself hold "-1" in all
// four.
void TkvLegacyEditorFrame::forget_view_stamps(TFileChanges& stamps) {
  const QString stale = QStringLiteral("-1");
  stamps.Calc = stamps.Res = stamps.Data = stamps.Report = stale;
}

// Repeats until the load succeeds or the user gives any answer but Yes. A failure, a Yes and a
// success make two calls of load and return true.
bool TkvLegacyEditorFrame::load_with_retry(const std::function<bool()>& load, const QString& question) {
  for (;;) {
    if (load()) return true;
    // the program is ending: nobody to ask
    if (kv_model_loads_ended()) return false;
    const int answer =
        KvMessageBox(TkvMessageKind::Question, question, KvApplicationTitle(), QMessageBox::Yes | QMessageBox::Cancel);
    if (answer != QMessageBox::Yes) return false;
  }
}

QString TkvLegacyEditorFrame::load_failed_question() {
  return QStringLiteral(
      "Произошла ошибка загрузки расчёта. Данная ошибка является фатальной для работы программы. Закрыть (Cancel) "
      "или попробовать загрузить расчёт ещё раз(Yes)");
}

namespace {

// A flame: a red-orange tongue with a side tongue, round a yellow core, at the given size.
QPixmap flame_picture(int size) {
  QPixmap picture(size, size);
  // A new pixmap starts with undefined content, so it is cleared before painting.
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  // The shapes are given on a 16 by 16 grid: at size 32 the factor is 2 and the tip (9.5, 0.5)
  // lands on (19, 1).
  p.scale(size / 16.0, size / 16.0);
  QPainterPath outer(QPointF(9.5, 0.5));
  outer.cubicTo(QPointF(10.5, 4), QPointF(13.5, 6), QPointF(13.5, 10));
  outer.cubicTo(QPointF(13.5, 13.5), QPointF(11, 15.5), QPointF(8, 15.5));
  outer.cubicTo(QPointF(5, 15.5), QPointF(2.5, 13.5), QPointF(2.5, 10.5));
  outer.cubicTo(QPointF(2.5, 8), QPointF(3.5, 6.5), QPointF(4.5, 5.5));
  outer.cubicTo(QPointF(4.5, 7.5), QPointF(5.5, 8.5), QPointF(6.5, 8.5));
  outer.cubicTo(QPointF(6, 5), QPointF(8, 3), QPointF(9.5, 0.5));
  p.setPen(QPen(QColor(160, 30, 0), 0.8));
  p.setBrush(QColor(230, 80, 10));
  p.drawPath(outer);
  // Drawn after the outer flame, so that the core lies on top of it.
  QPainterPath core(QPointF(8.5, 7));
  core.cubicTo(QPointF(9, 9), QPointF(11, 10), QPointF(11, 12.5));
  core.cubicTo(QPointF(11, 14.2), QPointF(9.8, 15), QPointF(8, 15));
  core.cubicTo(QPointF(6.2, 15), QPointF(5, 14), QPointF(5, 12.5));
  core.cubicTo(QPointF(5, 10.5), QPointF(7.5, 9.5), QPointF(8.5, 7));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 200, 40));
  p.drawPath(core);
  return picture;
}

}  // namespace

void TkvLegacyEditorFrame::set_fire_button(QToolButton* button) {
  button->setToolTip(QStringLiteral("Начать пожар здесь"));
  QIcon icon;
  // Each size is drawn from the curves, so the icon need not enlarge the small picture.
  for (int size : {16, 32}) icon.addPixmap(flame_picture(size));
  button->setIcon(icon);
}

void TkvLegacyEditorFrame::set_save_scheme_button(QToolButton* button) {
  button->setToolTip(QStringLiteral("Сохранить схему в EMF-файл."));
  button->setIcon(button->style()->standardIcon(QStyle::SP_DialogSaveButton));
}

void TkvLegacyEditorFrame::show_share_page(Tfr_shared_* pane, QTabWidget* pages, QWidget* page, const QString& id) {
  pane->FileId = id;
  if (write_right) {
    // on_share is looked up when a change arrives, so it may be set after this call. The lambda
    // keeps this, so the frame must outlive the pane's use of it.
    pane->OnChange = [this](Tfr_shared_*) {
      if (on_share) on_share();
    };
    pane->LoadUsers();
  }
  set_page_visible(pages, page, write_right);
}

void TkvLegacyEditorFrame::show_calc_status(int32_t kind, int32_t status, const QString& fire_time,
                                            const std::optional<QString>& calc_time) {
  // Needs an existing calc_control, which apply_write_right does without.
  calc_control->show();
  calc_control->LastStatus = status;
  const auto hide_calc_time = [this] {
    calc_control->l_calc_time_second->hide();
    calc_control->l_calc_time_second_caption->hide();
  };
  // No value means that there is no calculation time to show; an empty string still keeps the
  // labels.
  if (!calc_time) hide_calc_time();
  // A negative status leaves the texts as they were, but is still stored in LastStatus before the
  // placing.
  if (status >= 0) {
    calc_control->l_last_status->setText(GetCalcStatusText(kind, status, false));
    calc_control->l_fire_time_second->setText(fire_time);
    if (calc_time) calc_control->l_calc_time_second->setText(*calc_time);
  }
  calc_control->ArrangeControls();
  // the placing shows every label again
  if (!calc_time) hide_calc_time();
}

void TkvLegacyEditorFrame::notify_changed() {
  if (on_changed) on_changed(this);
}

void TkvLegacyEditorFrame::report_saved(const QString& saved_id) {
  reload_tree = true;
  // An empty calc_id marks a calculation not saved before. It is not assigned here, so the owner
  // has to set it, or the next save is announced as new again.
  if (calc_id.isEmpty() && !saved_id.isEmpty() && on_new_calc) on_new_calc(saved_id);
}

TFileChanges kv_legacy_changes(const QStringList& stamps) {
  // A short list gives empty strings instead of a read past its end. The stamps 5, 7, 9, 2, 3
  // become 5, 7, 7, 9, 3: the second is used twice and the fourth is not used.
  const auto at = [&stamps](int i) { return i < stamps.size() ? stamps[i] : QString(); };
  // the time series go with the results
  return {at(0), at(1), at(1), at(2), at(4)};
}
