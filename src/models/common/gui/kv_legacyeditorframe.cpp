#include "models/common/gui/kv_legacyeditorframe.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "calc/kv_calcstatus.h"
#include "shell/kv_fr_nve_calc_control.h"
#include "shell/kv_fr_shared.h"
#include "ui/kv_msgbox.h"

TkvLegacyEditorFrame::TkvLegacyEditorFrame(QWidget* parent) : QFrame(parent) {}

TkvLegacyEditorFrame::~TkvLegacyEditorFrame() = default;

void TkvLegacyEditorFrame::apply_write_right() {
  if (write_right || !calc_control) return;
  calc_control->bb_start->hide();
  calc_control->bb_export->hide();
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
  pages->setTabVisible(pages->indexOf(page), visible);
}

bool TkvLegacyEditorFrame::same_view_stamps(const TFileChanges& a, const TFileChanges& b) {
  return a.Calc == b.Calc && a.Res == b.Res && a.Data == b.Data && a.Report == b.Report;
}

void TkvLegacyEditorFrame::forget_view_stamps(TFileChanges& stamps) {
  const QString stale = QStringLiteral("-1");
  stamps.Calc = stamps.Res = stamps.Data = stamps.Report = stale;
}

bool TkvLegacyEditorFrame::load_with_retry(const std::function<bool()>& load, const QString& question) {
  for (;;) {
    if (load()) return true;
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

void TkvLegacyEditorFrame::show_share_page(Tfr_shared_* pane, QTabWidget* pages, QWidget* page, const QString& id) {
  pane->FileId = id;
  if (write_right) {
    pane->OnChange = [this](Tfr_shared_*) {
      if (on_share) on_share();
    };
    pane->LoadUsers();
  }
  set_page_visible(pages, page, write_right);
}

void TkvLegacyEditorFrame::show_calc_status(int32_t kind, int32_t status, const QString& fire_time,
                                            const std::optional<QString>& calc_time) {
  calc_control->show();
  calc_control->LastStatus = status;
  const auto hide_calc_time = [this] {
    calc_control->l_calc_time_second->hide();
    calc_control->l_calc_time_second_caption->hide();
  };
  if (!calc_time) hide_calc_time();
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

TFileChanges kv_legacy_changes(const QStringList& stamps) {
  const auto at = [&stamps](int i) { return i < stamps.size() ? stamps[i] : QString(); };
  // the time series go with the results
  return {at(0), at(1), at(1), at(2), at(4)};
}
