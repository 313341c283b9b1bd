#pragma once
// The editor's "Схема" page: the OpenGL scheme of evacuation with the plot and link bars
// over it (add, edit, view, delete, copy, links of a plot, search) and the scheme saved as
// an EMF file. It works on the tables of the plots page.

#include <QPointer>
#include <QWidget>

#include "models/evacuation/editor/kv_fr_eteitplotspage.h"

class QLabel;
class TGL_ete_it_model;
class TkvDBItem;
class TkvEteItModel;
class T_kv_EteItPlot;
class T_kv_EteItPlotLink;
class Tj_fr_sb_control_;
class Tj_fr_sg_search_;

class TFr_kv_EteIt_SchemePage : public QWidget {
  Q_OBJECT
public:
  // plots: the page whose tables the commands use (must outlive this one).
  TFr_kv_EteIt_SchemePage(TFr_kv_EteIt_PlotsPage* plots, QWidget* parent = nullptr);
  ~TFr_kv_EteIt_SchemePage() override;

  void SetCalculation(TkvEteItModel* calc);
  void SetReadOnly(bool value);
  // After a change of the drawing mode or the edit state.
  void UpdateControls();

  // Whether the page is the frame's active page (the frame tells; default: shown).
  bool IsActive() const;
  void SetActive(bool value);

  // After a load: the panel, when it exists, lays the scheme out anew.
  void DataLoaded();
  // The selected plot or link changed elsewhere: the panel redraws.
  void SelectionChanged();

  void UpdateScheme();
  void TabSchemeShow();
  void RefreshScheme();
  void UpdateSchemeButtonsVisible();
  void UpdateSchemeButtons();
  // The scheme panel, made on first need; none without OpenGL (offscreen).
  QWidget* SchemeView() const { return FView; }
  TGL_ete_it_model* SchemePanel() const;

  void SchemeAddPlot();
  void SchemeEditPlot();
  void SchemeDeletePlot();
  void SchemeViewSelectedPlot();
  void SchemeViewPlotLinks();
  void SchemeAddLink();
  void SchemeEditLink();
  void SchemeDeleteLink();
  void SchemeViewSelectedLink();
  void SchemeItemActivated();
  void SchemeKeyDown(int key, Qt::KeyboardModifiers modifiers);
  void CopyPlot();
  void sb_plots_shemasb_findClick();
  void PlotFound();
  void sb_plots_shemasb_saveClick();

  // The selected plot and link of the tables (shared with the scheme panel).
  T_kv_EteItPlot* SelectedPlot() const;
  T_kv_EteItPlotLink* SelectedLink() const;

  Tj_fr_sb_control_* sb_save_shema = nullptr;
  Tj_fr_sb_control_* PlotsSchemeButtons = nullptr;
  Tj_fr_sb_control_* sb_links_shema = nullptr;
  Tj_fr_sg_search_* j_fr_sg_search_1 = nullptr;
  QWidget* p_shema = nullptr;

private:
  // The row standing for the plot in the tables: an opening's first incoming link.
  TkvDBItem* RowOf(T_kv_EteItPlot* plot, bool& isLink) const;
  bool Editing() const;

  // may go first when both die with their tabs
  QPointer<TFr_kv_EteIt_PlotsPage> FPlots;
  // the framework may free the calculation before the page
  QPointer<TkvEteItModel> FCalc;
  bool FReadOnly = true;
  bool FActive = false;
  bool FActiveSet = false;
  bool FDestroying = false;
  QWidget* FView = nullptr;
};
