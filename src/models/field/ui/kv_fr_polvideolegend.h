#pragma once
// The colour legend of the result video: the ranges of the hazard shown, each with the
// colour its cells are drawn in, as a modal window.

#include <QColor>
#include <QString>
#include <QStringList>

#include <vector>

#include "ui/kv_form.h"

class QLabel;
class QListWidget;
class QPainter;
class QRect;
class Tj_fr_bb_yes_no;
class TkvPolOFPHandler;
class TkvPolVideoPlayer;
struct TkvColorF;
struct TkvPolRange;

inline const QString pvsLegendMismatch = QStringLiteral("Несоответствие количества диапазонов и зветов.");

class TkvFormPolVideoLegend : public T_kv_Form {
  Q_OBJECT
public:
  explicit TkvFormPolVideoLegend(QWidget* parent = nullptr);
  ~TkvFormPolVideoLegend() override;

  QLabel* LabelOFP = nullptr;
  QLabel* LabelOFPName = nullptr;
  QLabel* LabelColors = nullptr;
  QListWidget* Ranges = nullptr;
  Tj_fr_bb_yes_no* ButtonBar = nullptr;

  // The ranges of the player's hazard in its file; none empties the window. Raises
  // pvsLegendMismatch when the colours and the ranges disagree.
  void SetPlayer(TkvPolVideoPlayer* player);
  // The same from the parts: colours[i] is the colour of ranges[i]; range 0 (no value) is
  // not listed.
  void SetRanges(const TkvPolOFPHandler* handler, const std::vector<TkvColorF>& colors,
                 const std::vector<TkvPolRange>& ranges);

  // The colour of each listed line (ranges 1 .. n-1).
  const std::vector<QColor>& GetColors() const { return FColors; }
  // The lines' texts, in list order.
  QStringList GetLines() const;

  // One line of the list: the list's colour, the range's square, the text.
  void RangesDrawItem(QPainter& canvas, int index, const QRect& rect);

private:
  void Clear();

  std::vector<QColor> FColors;
};
