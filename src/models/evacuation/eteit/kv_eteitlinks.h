#pragma once
// Links of the individual-flow model: a link of the plot network with the passage between
// its two plots, its check state and its polyline on the calculation scheme; their table
// attaches the plots after loading and keeps the one highlighted link.

#include <QPoint>
#include <QString>

#include <functional>

#include "core/kv_errorlist.h"
#include "core/kv_nullable.h"
#include "models/evacuation/plots/kv_plotnetwork.h"

class IkvEteItCalculation;
namespace kv_eteit {
class TUpstreamIndex;
}
class TkvEteItLinkOutWidth;
class T_kv_EteItLinkTable;
struct TkvEteItLocator;

class T_kv_EteItPlotLink : public TkvPlotLink {
public:
  enum : int { csUnchecked = 0, csValid = 1, csInvalid = 2 };

  explicit T_kv_EteItPlotLink(TCollection* collection = nullptr);
  ~T_kv_EteItPlotLink() override;

  QString GetDisplayName() const override;
  void MarkModified() override;
  void RestoreFrom(TkvDBItem* source) override;
  void UndoFrom(TkvDBItem* source) override;
  void ReadFields(TkvDataSet* dataSet) override;
  void WriteFields(TkvDBFields* fields) override;
  void SaveToStream(QIODevice* stream) override;
  void LoadFromStream(QIODevice* stream) override;
  // The link's ends were placed anew: the passages around its plots follow.
  void UpdateGeometry() override;
  // The link line (kv_eteitgraphics.h), with the passage band as its child.
  TEtePolyLine* CreateGraphic() override;
  // The plot table's OnRowDeleting hears of it first.
  void DoDeleting() override;

  // The calculation of the link's table; none in no table.
  IkvEteItCalculation* GetCalculation() const;
  T_kv_EteItLinkTable* GetEteItLinkTable() const;
  T_kv_PlotTable* GetPlotTable() const;
  TkvEteItLinkOutWidth* GetOutWidth() const { return FOutWidth; }
  // From the passage's destructor.
  void OutWidthDestroyed() { FOutWidth = nullptr; }
  // Neither plot is an opening.
  bool HasTransition() const;
  bool GetHighlighted() const { return FHighlighted; }
  void SetHighlighted(bool on);

  // The first error found (severity 4) into errors; false then. Without a link it checks
  // a link about to be made. The loop check asks `upstream` when given (a whole network's
  // check).
  static bool CheckLink(T_kv_EteItPlotLink* link, T_kv_Plot* from, T_kv_Plot* to, bool throughOpening,
                        const TkvEteItLocator& locator, TkvErrorList* errors,
                        const kv_eteit::TUpstreamIndex* upstream = nullptr);
  static bool CheckCoordinate(T_kv_EteItPlotLink* link, TkvErrorList* errors, const TkvEteItLocator& locator,
                              const kv_eteit::TUpstreamIndex* upstream = nullptr);

  // Base block with an empty id, two empty plot ids, four null values, no groups, no passage.
  static constexpr qint64 MinStreamBytes = 8 + 1 + 8 + 2 * 8 + 2 * 9 + 2 * 5 + 4 + 1;

  QString id_plot_from;
  QString id_plot_to;
  kvInt i_id_plot_from;
  kvInt i_id_plot_to;
  int CheckState = csUnchecked;
  kvDouble Reserve;
  QPoint SchemePoints[3];
  // The start plot the editor of a link being added offers; read only while adding.
  T_kv_Plot* FallbackFromPlot = nullptr;

private:
  friend class T_kv_EteItLinkTable;
  TkvEteItLinkOutWidth* FOutWidth = nullptr;
  bool FHighlighted = false;
};

class T_kv_EteItLinkTable : public TkvLinkTable {
  Q_OBJECT
public:
  static inline const QString DeleteSQL =
      QStringLiteral("SELECT sh_computing_ete_it.fn_kv_plots_links_d('$ITEM_ID$');");

  Q_INVOKABLE explicit T_kv_EteItLinkTable(QObject* owner = nullptr);
  ~T_kv_EteItLinkTable() override;

  T_kv_EteItPlotLink* GetEteItLink(int index) const { return static_cast<T_kv_EteItPlotLink*>(GetItem(index)); }
  // The owner as an individual-flow calculation; none otherwise.
  IkvEteItCalculation* GetCalculation() const;

  // Set while the table is written to or read from a calculation file.
  bool FileForm = false;

  // Links whose plots cannot be found are deleted.
  void AttachPlots();
  // In scheme pixels; the last link hit becomes the highlighted one (none when none is).
  T_kv_EteItPlotLink* HitTest(int x, int y, int tolerance);
  T_kv_EteItPlotLink* GetHighlightedLink() const { return FHighlighted; }
  void SetHighlightedLink(T_kv_EteItPlotLink* link);
  void CheckAll(TkvErrorList* errors, const TkvEteItLocator& locator);

  std::function<void(T_kv_EteItLinkTable* sender)> OnHighlightChanged;

protected:
  void AfterLoad() override;
  void RowRemoved(TkvDBItem* row) override;

private:
  friend class T_kv_EteItPlotLink;
  T_kv_EteItPlotLink* FHighlighted = nullptr;
  bool FDestroyingTable = false;
};

// One scheme segment from (x0, y0) to (x1, y1) against the square of half side t about (x, y).
bool KvEteItSegmentHit(int x0, int y0, int x1, int y1, int x, int y, int t);
