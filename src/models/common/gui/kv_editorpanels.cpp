/*
 * Builds the panels shared by the model frames and returns each as a struct of widget pointers,
 * which kv_take_widgets can copy into a frame's members of the same names. The structs own
 * nothing: the widgets belong to their Qt parents and the pointers are valid only as long as those
 * live. The head of the fire page and the report format are added to the caller's layout, while
 * the warning, the after-calculation choice and the load placement are left for the caller to
 * place. Radio buttons exclude each other by sharing one parent box, with no button group.
 */
#include "models/common/gui/kv_editorpanels.h"

#include <array>

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "models/common/gui/kv_editfields.h"
#include "models/common/gui/kv_legacyeditorframe.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_gb_cb.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_gb_richedit.h"
#include "shell/plugin/kv_fr_nve_calc_control.h"
#include "ui/kv_uiscale.h"

TkvEditorTop kv_build_editor_top(TkvLegacyEditorFrame* frame, const QString& export_caption) {
  // Becomes the frame's own layout, so the frame must not have one yet.
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Stored straight in the frame and not in the returned struct, unlike the other widgets made
  // here.
  frame->calc_control = new Tu_fr_nve_calc_control_(frame);
  frame->calc_control->setObjectName(QStringLiteral("calc_control"));
  frame->calc_control->bb_export->setText(export_caption);
  layout->addWidget(frame->calc_control);

  TkvEditorTop top;
  top.p_main = new QWidget(frame);
  top.p_main->setObjectName(QStringLiteral("p_main"));
  // The stretch factor gives p_main the spare height, so the calculation strip above does not grow
  // with the window.
  layout->addWidget(top.p_main, 1);
  top.main_layout = new QVBoxLayout(top.p_main);
  top.main_layout->setContentsMargins(0, 0, 0, 0);
  top.main_layout->setSpacing(0);
  top.bb_yes_no = new Tj_fr_bb_yes_no(top.p_main);
  top.bb_yes_no->setObjectName(QStringLiteral("bb_yes_no"));
  top.main_layout->addWidget(top.bb_yes_no);
  return top;
}

QWidget* kv_build_unlinked_warning(QWidget* parent, int height) {
  auto* panel = new QWidget(parent);
  panel->setObjectName(QStringLiteral("p_placement_group"));
  if (height > 0) panel->setFixedHeight(KvScaled(height, parent));
  auto* layout = new QHBoxLayout(panel);
  auto* label = new QLabel(QStringLiteral("ВНИМАНИЕ! В расчёте есть не связанные помещения."), panel);
  label->setObjectName(QStringLiteral("l_warning"));
  // The label's font is copied, changed and set back, which keeps its family and size.
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  layout->addWidget(label);
  // An explicit hide holds when the parent is shown later, so the warning stays away until it is
  // shown itself.
  panel->hide();
  return panel;
}

TkvFireHead kv_build_fire_head(QWidget* page, QVBoxLayout* layout) {
  TkvFireHead head;
  head.e_name = new Tj_fr_gb_edit(page);
  head.e_name->setObjectName(QStringLiteral("e_name"));
  head.e_name->gb_caption->setTitle(QStringLiteral("Наименование расчёта"));
  head.e_name->check_kind = 0;
  layout->addWidget(head.e_name);
  head.re_description = new Tj_fr_gb_richedit_(page);
  head.re_description->setObjectName(QStringLiteral("re_description"));
  head.re_description->gb_caption->setTitle(QStringLiteral("Заметки по расчёту"));
  head.re_description->setFixedHeight(KvScaled(100, page));
  layout->addWidget(head.re_description);
  head.cb_name_fire_placement = new Tj_fr_gb_cb_(page);
  head.cb_name_fire_placement->setObjectName(QStringLiteral("cb_name_fire_placement"));
  head.cb_name_fire_placement->gb_caption->setTitle(QStringLiteral("Помещение, в котором начинается пожар"));
  layout->addWidget(head.cb_name_fire_placement);
  head.FirePlacementContainsAUP = new QCheckBox(
      QStringLiteral("Помещение очага пожара оборудовано установкой автоматического пожаротушения"), page);
  head.FirePlacementContainsAUP->setObjectName(QStringLiteral("FirePlacementContainsAUP"));
  layout->addWidget(head.FirePlacementContainsAUP);
  return head;
}

// Checking one radio is enough, as its siblings in the box uncheck themselves. The pointers must
// be set, as kv_build_after_calc_mode does. The method is const because it changes the widgets and
// not the pointers.
void TkvAfterCalcMode::show(const QString& mode) const {
  if (mode == QLatin1String("NOTIFY")) rb_after_calc_mode_NOTIFY->setChecked(true);
  else if (mode == QLatin1String("FULL")) rb_after_calc_mode_FULL->setChecked(true);
  else if (mode == QLatin1String("NOTHING")) rb_after_calc_mode_NOTSEND->setChecked(true);
}

// NOTIFY is also the answer when no radio is checked. The NOTSEND radio stands for the stored text
// "NOTHING", so show("NOTHING") followed by mode() gives "NOTHING" back.
QString TkvAfterCalcMode::mode() const {
  if (rb_after_calc_mode_FULL->isChecked()) return QStringLiteral("FULL");
  if (rb_after_calc_mode_NOTSEND->isChecked()) return QStringLiteral("NOTHING");
  return QStringLiteral("NOTIFY");
}

TkvAfterCalcMode kv_build_after_calc_mode(QWidget* page) {
  TkvAfterCalcMode m;
  m.p_after_calc_mode = new QWidget(page);
  m.p_after_calc_mode->setObjectName(QStringLiteral("p_after_calc_mode"));
  auto* panelLayout = new QVBoxLayout(m.p_after_calc_mode);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  auto* box = new QGroupBox(QStringLiteral("По завершению расчёта"), m.p_after_calc_mode);
  box->setObjectName(QStringLiteral("gb_after_calc_mode"));
  panelLayout->addWidget(box);
  auto* boxLayout = new QVBoxLayout(box);
  // Each row ties a radio to the struct field that receives it through a pointer to member, so the
  // loop can make all three. The captions are plain UTF-8 literals and need fromUtf8; the names
  // are ASCII.
  const struct {
    QRadioButton* TkvAfterCalcMode::*radio;
    const char* name;
    const char* caption;
  } radios[] = {
      {&TkvAfterCalcMode::rb_after_calc_mode_NOTIFY, "rb_after_calc_mode_NOTIFY", "Выслать уведомление на E-mail"},
      {&TkvAfterCalcMode::rb_after_calc_mode_FULL, "rb_after_calc_mode_FULL", "Выслать отчёт на E-mail"},
      {&TkvAfterCalcMode::rb_after_calc_mode_NOTSEND, "rb_after_calc_mode_NOTSEND", "Не высылать на E-mail"}};
  for (const auto& r : radios) {
    auto* rb = new QRadioButton(QString::fromUtf8(r.caption), box);
    rb->setObjectName(QLatin1String(r.name));
    boxLayout->addWidget(rb);
    // Reads as m.*(r.radio): the field named by the row is set in m.
    m.*r.radio = rb;
  }
  m.rb_after_calc_mode_NOTIFY->setChecked(true);
  return m;
}

TkvLoadPlacement kv_build_load_placement(QWidget* page, const TkvLoadPlacementLook& look) {
  using P = TkvLoadPlacement;
  TkvLoadPlacement m;
  m.p_combustible_substance_geom = new QWidget(page);
  m.p_combustible_substance_geom->setObjectName(QStringLiteral("p_combustible_substance_geom"));
  auto* panelLayout = new QVBoxLayout(m.p_combustible_substance_geom);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  auto* box = new QGroupBox(QStringLiteral("Параметры размещения горючей нагрузки"), m.p_combustible_substance_geom);
  panelLayout->addWidget(box);
  auto* boxLayout = new QVBoxLayout(box);
  auto* radioLayout = new QHBoxLayout;
  boxLayout->addLayout(radioLayout);
  // The four entries are variables of one unnamed type, which lets std::array deduce its element
  // type and gives both arms of the choice below the same type.
  const struct {
    QRadioButton* P::*radio;
    const char* name;
    const char* caption;
  } whole{&P::rb_geom_comb_subst_is_all_placement, "rb_geom_comb_subst_is_all_placement", "Всё помещение"},
      spill{&P::rb_geom_comb_subst_is_spill_square, "rb_geom_comb_subst_is_spill_square", "Площадь, м²"},
      rectangle{&P::rb_geom_comb_subst_is_w_l, "rb_geom_comb_subst_is_w_l", "Прямоугольник"},
      circle{&P::rb_geom_comb_subst_is_radius, "rb_geom_comb_subst_is_radius", "Круг"};
  // Only the order on screen changes: with circle_second it is room, circle, area, rectangle. Each
  // entry carries its own field and name, so the struct is filled the same way in both cases.
  const auto order = look.circle_second ? std::array{whole, circle, spill, rectangle}
                                        : std::array{whole, spill, rectangle, circle};
  for (const auto& r : order) {
    // The parent is box even though the radio goes into a nested layout; this makes the four one
    // exclusive group.
    auto* rb = new QRadioButton(QString::fromUtf8(r.caption), box);
    rb->setObjectName(QLatin1String(r.name));
    radioLayout->addWidget(rb);
    m.*r.radio = rb;
  }
  m.rb_geom_comb_subst_is_all_placement->setChecked(true);
  // By default the size panels go into the box's own column below the radios. With sizes_in_row
  // they go into a new row instead, and both rows end in a stretch that keeps their contents to
  // the left.
  QBoxLayout* sizeLayout = boxLayout;
  if (look.sizes_in_row) {
    radioLayout->addStretch(1);
    sizeLayout = new QHBoxLayout;
    boxLayout->addLayout(sizeLayout);
  }
  const struct {
    QWidget* P::*panel;
    Tj_fr_gb_edit* P::*edit;
    const char* panel_name;
    const char* edit_name;
    const char* caption;
  } sizes[] = {{&P::p_l, &P::e_l, "p_l", "e_l", "Длина, м"},
               {&P::p_w, &P::e_w, "p_w", "e_w", "Ширина, м"},
               {&P::p_r, &P::e_r, "p_r", "e_r", "Радиус, м"},
               {&P::p_s, &P::e_s, "p_s", "e_s", "Площадь разлива, м²"}};
  // Each edit sits in a panel of its own, so hiding the panel removes the title and the edit
  // together and the layout closes the gap.
  for (const auto& z : sizes) {
    auto* panel = new QWidget(box);
    panel->setObjectName(QLatin1String(z.panel_name));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* edit = new Tj_fr_gb_edit(panel);
    edit->setObjectName(QLatin1String(z.edit_name));
    edit->gb_caption->setTitle(QString::fromUtf8(z.caption));
    edit->check_kind = 102;
    layout->addWidget(edit);
    sizeLayout->addWidget(panel);
    // Hidden to match the initial choice of the whole room, which has no size to enter.
    panel->hide();
    m.*z.panel = panel;
    m.*z.edit = edit;
  }
  // Added after the loop, since a stretch takes its place in the order of adding and must follow
  // the last panel.
  if (look.sizes_in_row) sizeLayout->addStretch(1);
  return m;
}

TkvReportFormatBox kv_build_report_format(QWidget* parent, QVBoxLayout* layout, int help) {
  TkvReportFormatBox b;
  b.p_fileFormat = new QWidget(parent);
  b.p_fileFormat->setObjectName(QStringLiteral("p_fileFormat"));
  kv_set_help_context(b.p_fileFormat, help);
  auto* format = new QVBoxLayout(b.p_fileFormat);
  format->setContentsMargins(0, 0, 0, 0);
  b.gb_fileFormat = new QGroupBox(QStringLiteral("Формат отчёта"), b.p_fileFormat);
  b.gb_fileFormat->setObjectName(QStringLiteral("gb_fileFormat"));
  format->addWidget(b.gb_fileFormat);
  auto* radios = new QVBoxLayout(b.gb_fileFormat);
  b.rb_fileFormat_doc = new QRadioButton(QStringLiteral("Microsoft Word 97-2003 (.doc)"), b.gb_fileFormat);
  b.rb_fileFormat_doc->setObjectName(QStringLiteral("rb_fileFormat_doc"));
  b.rb_fileFormat_docx = new QRadioButton(QStringLiteral("Microsoft Word 2007 (.docx)"), b.gb_fileFormat);
  b.rb_fileFormat_docx->setObjectName(QStringLiteral("rb_fileFormat_docx"));
  // The default until kv_show_report_format sets the stored format.
  b.rb_fileFormat_docx->setChecked(true);
  radios->addWidget(b.rb_fileFormat_doc);
  radios->addWidget(b.rb_fileFormat_docx);
  layout->addWidget(b.p_fileFormat);
  return b;
}

void kv_show_report_format(QRadioButton* doc, QRadioButton* docx, const QString& format) {
  // both unchecked needs the exclusivity off for a moment
  for (QRadioButton* rb : {doc, docx}) rb->setAutoExclusive(false);
  // The whole text is compared, so "DOCX" does not match "DOC". For "docx" the results are false
  // and true; for an empty text both are false.
  doc->setChecked(format.compare(QLatin1String("DOC"), Qt::CaseInsensitive) == 0);
  docx->setChecked(format.compare(QLatin1String("DOCX"), Qt::CaseInsensitive) == 0);
  // Switching exclusivity back on checks nothing by itself, so both may stay unchecked; from the
  // next click on, the two exclude each other again.
  for (QRadioButton* rb : {doc, docx}) rb->setAutoExclusive(true);
}
