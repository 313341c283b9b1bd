#pragma once
// Report options of both network models: the edits and boxes they share, the network
// model's segment choice ("Пути эвакуации") and the multi-stream model's streams table.
// One sits in each order dialog, one on the editor's "Уведомления и отчёты".

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QString>
#include <QWidget>

#include "models/legacy/gui/u_fr_gb_edit.h"

class QGroupBox;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class Raraduru_net_model_calc;
struct _RARADURU_NET_MODEL_PLOT_;
struct _RARADURU_net_model_REPORT_FORMAT_;
struct _RARADURU_NET_MS_MODEL_REPORT_FORMAT_;

// The controls both models' options have, in their order on the page.
class TkvNetReportOptions : public QWidget {
  Q_OBJECT
public:
  // Controls read-only or disabled (show_options applies it).
  bool read_only = false;

  QWidget* p_methodicSection = nullptr;
  QCheckBox* cb_methodicSection = nullptr;
  Tj_fr_gb_edit *e_sectionNumber = nullptr, *e_subSectionNumber = nullptr, *e_tabNumber = nullptr, *e_mark = nullptr;
  QWidget* p_timeInMinutes = nullptr;
  QCheckBox* cb_timeInMinutes = nullptr;
  QWidget* p_isPrintSchema = nullptr;
  QCheckBox *cb_isPrintSchema = nullptr, *cb_printBlankPages = nullptr;
  QWidget* p_fileFormat = nullptr;
  QGroupBox* gb_fileFormat = nullptr;
  QRadioButton *rb_fileFormat_doc = nullptr, *rb_fileFormat_docx = nullptr;

  // The four edits show their field checks on form.
  void set_owner_form(QWidget* form);
  void cb_isPrintSchemaClick();

protected:
  struct THelp {
    int methodic, section, subsection, tab, mark, minutes, schema, format;
  };
  explicit TkvNetReportOptions(QWidget* parent);
  // The shared controls up to the scheme boxes onto layout.
  void build_top(QWidget* page, QVBoxLayout* layout, const THelp& help);
  // The file format group at the end.
  void build_format(QWidget* page, QVBoxLayout* layout, const THelp& help);
  // A panel with a check box of its own.
  static QCheckBox* boxed_check(QWidget* page, QVBoxLayout* layout, const char* panel, const char* name,
                                const QString& caption, int help, QWidget** panel_out);

  template <class F>
  void show_shared(const F& o) {
    e_sectionNumber->e_text->setText(o.sectionNumber);
    e_subSectionNumber->e_text->setText(QString::number(o.subSectionNumber));
    e_mark->e_text->setText(o.mark);
    show_format(o.fileFormat);
    e_tabNumber->e_text->setText(QString::number(o.tabNumber));
    cb_timeInMinutes->setChecked(o.timeInMinutes);
    cb_printBlankPages->setChecked(o.printBlankPages);
    cb_methodicSection->setChecked(o.showMethodicSection);
    cb_isPrintSchema->setChecked(o.isPrintSchema);
    cb_isPrintSchemaClick();
    for (Tj_fr_gb_edit* e : {e_sectionNumber, e_subSectionNumber, e_tabNumber, e_mark}) e->e_text->setReadOnly(read_only);
    for (QWidget* p : {p_fileFormat, p_timeInMinutes, p_isPrintSchema, p_methodicSection}) p->setEnabled(!read_only);
  }
  template <class F>
  void read_shared(F& o) const {
    o.sectionNumber = e_sectionNumber->e_text->text();
    o.subSectionNumber = e_subSectionNumber->e_text->text().trimmed().toInt();
    o.mark = e_mark->e_text->text();
    if (rb_fileFormat_doc->isChecked()) o.fileFormat = QStringLiteral("DOC");
    else if (rb_fileFormat_docx->isChecked()) o.fileFormat = QStringLiteral("DOCX");
    o.tabNumber = e_tabNumber->e_text->text().trimmed().toInt();
    o.timeInMinutes = cb_timeInMinutes->isChecked();
    o.printBlankPages = cb_printBlankPages->isChecked();
    o.showMethodicSection = cb_methodicSection->isChecked();
    o.isPrintSchema = cb_isPrintSchema->isChecked();
  }

private:
  // DOC / DOCX ignoring case; any other text leaves both unchecked.
  void show_format(const QString& format);
};

class Tfr_net_model_report_ : public TkvNetReportOptions {
  Q_OBJECT
public:
  explicit Tfr_net_model_report_(QWidget* parent = nullptr);

  Raraduru_net_model_calc* calc = nullptr;  // whose segments are listed; not owned

  QTabWidget* pc_level_options = nullptr;
  QWidget *th_main = nullptr, *th_selected_plots = nullptr;
  QWidget* p_lastPlotType = nullptr;
  QGroupBox* gb_lastPlotType = nullptr;
  QRadioButton *rb_plots_all = nullptr, *rb_plots_manual = nullptr;
  QWidget* p_showSertificate = nullptr;
  QCheckBox* cb_showSertificate = nullptr;
  // "№", "Номер участка"; each item carries its segment
  QTreeWidget* lv_plots = nullptr;

  void show_options(const _RARADURU_net_model_REPORT_FORMAT_& o, Raraduru_net_model_calc* calculation);
  // The controls into o, the chosen segments' ids included; false (after the error box,
  // o unchanged) when a chosen segment has no id.
  bool read_options(_RARADURU_net_model_REPORT_FORMAT_& o) const;
  // All but the segment list (lastPlotType follows the choice).
  void read_settings(_RARADURU_net_model_REPORT_FORMAT_& o) const;
  // The first chosen segment without an id (null: none), for the order's checks.
  _RARADURU_NET_MODEL_PLOT_* chosen_without_id() const;

  // A row of lv_plots: caption n, the segment's number, its check mark.
  QTreeWidgetItem* add_plot_item(_RARADURU_NET_MODEL_PLOT_* s, bool checked);
  static _RARADURU_NET_MODEL_PLOT_* item_segment(const QTreeWidgetItem* item);
  // "Пути эвакуации" visible exactly when "по всем" is not chosen.
  void rb_plotsClick();

Q_SIGNALS:
  // lv_plots' check mark changed by the user (the editor keeps the segments' flags).
  void plot_checked(QTreeWidgetItem* item);
};

class Tfr_net_ms_model_report_ : public TkvNetReportOptions {
  Q_OBJECT
public:
  explicit Tfr_net_ms_model_report_(QWidget* parent = nullptr);

  QWidget* p_main = nullptr;
  QWidget* p_isPrintStreamsTable = nullptr;
  QCheckBox* cb_isPrintStreamsTable = nullptr;

  void show_options(const _RARADURU_NET_MS_MODEL_REPORT_FORMAT_& o);
  void read_options(_RARADURU_NET_MS_MODEL_REPORT_FORMAT_& o) const;
  // The streams table goes only into DOCX.
  void cb_isPrintStreamsTableClick();
};

// "(" + id + ")," in a provider list.
bool kv_net_provider_has(const QString& provider, const QString& id);
