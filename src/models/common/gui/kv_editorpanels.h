#pragma once
// The panels the older model frames build alike: the head of the fire page and the choice
// of what the server sends when the calculation ends.

#include <QString>

class QCheckBox;
class QGroupBox;
class QRadioButton;
class QVBoxLayout;
class QWidget;
class TkvLegacyEditorFrame;
class Tj_fr_bb_yes_no;
class Tj_fr_gb_cb_;
class Tj_fr_gb_edit;
class Tj_fr_gb_richedit_;

// The frame's column: the calculation strip (calc_control, its export button captioned
// export_caption), then p_main with the Yes/No bar on top; the frame's pages go below it.
struct TkvEditorTop {
  QWidget* p_main = nullptr;
  QVBoxLayout* main_layout = nullptr;
  Tj_fr_bb_yes_no* bb_yes_no = nullptr;
};
TkvEditorTop kv_build_editor_top(TkvLegacyEditorFrame* frame, const QString& export_caption);

// "ВНИМАНИЕ! В расчёте есть не связанные помещения." (hidden), at height pixels before
// scaling (0: its own).
QWidget* kv_build_unlinked_warning(QWidget* parent, int height);

// "Наименование расчёта", "Заметки по расчёту", the fire room and its extinguishing check.
struct TkvFireHead {
  Tj_fr_gb_edit* e_name = nullptr;
  Tj_fr_gb_richedit_* re_description = nullptr;
  Tj_fr_gb_cb_* cb_name_fire_placement = nullptr;
  QCheckBox* FirePlacementContainsAUP = nullptr;
};

// Made under page and added to layout in that order.
TkvFireHead kv_build_fire_head(QWidget* page, QVBoxLayout* layout);

// "По завершению расчёта": NOTIFY, FULL and NOTHING as the calculation stores them.
struct TkvAfterCalcMode {
  QWidget* p_after_calc_mode = nullptr;
  QRadioButton* rb_after_calc_mode_NOTIFY = nullptr;
  QRadioButton* rb_after_calc_mode_FULL = nullptr;
  QRadioButton* rb_after_calc_mode_NOTSEND = nullptr;

  // An unknown mode leaves the choice as it is.
  void show(const QString& mode) const;
  QString mode() const;
};

// The panel under page (not placed), the notification chosen.
TkvAfterCalcMode kv_build_after_calc_mode(QWidget* page);

// "Параметры размещения горючей нагрузки": the whole room, a spill area, a rectangle or a
// circle, and the size edits the choice shows (all hidden here; the frame shows them).
struct TkvLoadPlacement {
  QWidget* p_combustible_substance_geom = nullptr;
  QRadioButton* rb_geom_comb_subst_is_all_placement = nullptr;
  QRadioButton* rb_geom_comb_subst_is_spill_square = nullptr;
  QRadioButton* rb_geom_comb_subst_is_w_l = nullptr;
  QRadioButton* rb_geom_comb_subst_is_radius = nullptr;
  QWidget *p_l = nullptr, *p_w = nullptr, *p_r = nullptr, *p_s = nullptr;
  Tj_fr_gb_edit *e_l = nullptr, *e_w = nullptr, *e_r = nullptr, *e_s = nullptr;
};

// How a model's stored form lays the panel out.
struct TkvLoadPlacementLook {
  // "Круг" right after "Всё помещение" (else last)
  bool circle_second = false;
  // the choices and the size edits each in a row closed by a stretch (else the sizes
  // stacked)
  bool sizes_in_row = false;
};

// Made under page (not placed), the whole room chosen; the size edits check numbers (102).
TkvLoadPlacement kv_build_load_placement(QWidget* page, const TkvLoadPlacementLook& look);

// "Формат отчёта" of the report options: DOC or DOCX (checked), in the panel p_fileFormat
// with its help context, added to layout.
struct TkvReportFormatBox {
  QWidget* p_fileFormat = nullptr;
  QGroupBox* gb_fileFormat = nullptr;
  QRadioButton* rb_fileFormat_doc = nullptr;
  QRadioButton* rb_fileFormat_docx = nullptr;
};
TkvReportFormatBox kv_build_report_format(QWidget* parent, QVBoxLayout* layout, int help);
// Checks the radio of format ("DOC" or "DOCX", any case); another text leaves both unchecked.
void kv_show_report_format(QRadioButton* doc, QRadioButton* docx, const QString& format);

// A frame keeps the widgets in members of the same names.
template <class Frame>
void kv_take_widgets(Frame& f, const TkvFireHead& h) {
  f.e_name = h.e_name;
  f.re_description = h.re_description;
  f.cb_name_fire_placement = h.cb_name_fire_placement;
  f.FirePlacementContainsAUP = h.FirePlacementContainsAUP;
}

template <class Frame>
void kv_take_widgets(Frame& f, const TkvAfterCalcMode& m) {
  f.p_after_calc_mode = m.p_after_calc_mode;
  f.rb_after_calc_mode_NOTIFY = m.rb_after_calc_mode_NOTIFY;
  f.rb_after_calc_mode_FULL = m.rb_after_calc_mode_FULL;
  f.rb_after_calc_mode_NOTSEND = m.rb_after_calc_mode_NOTSEND;
}

template <class Frame>
void kv_take_widgets(Frame& f, const TkvReportFormatBox& b) {
  f.p_fileFormat = b.p_fileFormat;
  f.gb_fileFormat = b.gb_fileFormat;
  f.rb_fileFormat_doc = b.rb_fileFormat_doc;
  f.rb_fileFormat_docx = b.rb_fileFormat_docx;
}

template <class Frame>
void kv_take_widgets(Frame& f, const TkvLoadPlacement& m) {
  f.p_combustible_substance_geom = m.p_combustible_substance_geom;
  f.rb_geom_comb_subst_is_all_placement = m.rb_geom_comb_subst_is_all_placement;
  f.rb_geom_comb_subst_is_spill_square = m.rb_geom_comb_subst_is_spill_square;
  f.rb_geom_comb_subst_is_w_l = m.rb_geom_comb_subst_is_w_l;
  f.rb_geom_comb_subst_is_radius = m.rb_geom_comb_subst_is_radius;
  f.p_l = m.p_l;
  f.p_w = m.p_w;
  f.p_r = m.p_r;
  f.p_s = m.p_s;
  f.e_l = m.e_l;
  f.e_w = m.e_w;
  f.e_r = m.e_r;
  f.e_s = m.e_s;
}
