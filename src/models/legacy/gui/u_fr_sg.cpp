/*
 * Builds the table frame, wraps it in a titled group box, and fits column widths to cell texts.
 * The table starts with very narrow columns, which auto_size_grid widens once the cells are
 * filled. Short tables are measured text by text and long ones by adding up character widths, so a
 * refill stays quick at any length.
 */
#include "models/legacy/gui/u_fr_sg.h"

#include "models/legacy/gui/u_fr_clb.h"
#include "models/legacy/u_j_layout.h"
#include "ui/kv_stringgrid.h"
#include "ui/kv_uiscale.h"

#include <QFontMetrics>
#include <QHash>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QVBoxLayout>

#include <algorithm>

Tj_fr_sg_::Tj_fr_sg_(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("j_fr_sg"));
  resize(KvScaled(320, this), KvScaled(160, this));
  p_sg = make_no_data_panel(this, QStringLiteral("p_sg"));
  auto* inner = new QVBoxLayout(p_sg);
  inner->setContentsMargins(0, 0, 0, 0);
  sg = new TStringGrid(p_sg);
  sg->setObjectName(QStringLiteral("sg"));
  sg->SetDefaultColWidth(KvScaled(5, this));
  sg->SetDefaultRowHeight(KvScaled(16, this));
  // Rows are selected whole, and the user may drag both row and column borders.
  sg->SetOptions(sgoFixedVertLine | sgoFixedHorzLine | sgoVertLine | sgoHorzLine | sgoRowSizing | sgoColSizing |
                 sgoRowSelect);
  inner->addWidget(sg);
}

Tj_fr_gb_sg_::Tj_fr_gb_sg_(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("j_fr_gb_sg"));
  resize(KvScaled(320, this), KvScaled(180, this));
  p_gb = new QFrame(this);
  p_gb->setObjectName(QStringLiteral("p_gb"));
  gb = new QGroupBox(p_gb);
  gb->setObjectName(QStringLiteral("gb"));
  j_fr_sg_1 = new Tj_fr_sg_(gb);
  j_fr_sg_1->setObjectName(QStringLiteral("j_fr_sg_1"));
  FrameResize();
}

void Tj_fr_gb_sg_::FrameResize() {
  const double s = KvUiScale(this);
  p_gb->setGeometry(rect());
  gb->setGeometry(j_px(6, s), j_px(1, s), p_gb->width() - j_px(12, s), p_gb->height() - j_px(7, s));
  // the stored top of 13 fits the original's small caption; a larger font's caption
  // would be painted over, so the grid starts below it
  QStyleOptionGroupBox option;
  // Copies the group box's current size, font and state, so it has to come after setGeometry
  // above.
  option.initFrom(gb);
  // An untitled box is measured with a sample that has a tall letter and a descender, so room for
  // a caption line is kept.
  option.text = gb->title().isEmpty() ? QStringLiteral("Ay") : gb->title();
  option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  option.lineWidth = 1;
  const QRect label = gb->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, gb);
  const int top = std::max(j_px(13, s), label.bottom() + 1);
  // The height gives up what the top gains, so the bottom edge stays put. At scale 1, a label
  // ending at 17 moves the top from 13 to 18 and takes 5 off the height.
  const int grow = top - j_px(13, s);
  j_fr_sg_1->setGeometry(j_px(7, s), top, gb->width() - j_px(14, s), gb->height() - j_px(20, s) - grow);
}

void Tj_fr_gb_sg_::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  FrameResize();
}

// Returns the widest text plus padding, but not less than least, which gets no padding: with least
// 5 and pad 5, a widest text of 40 gives 45. Every row counts, headings included, and a grid
// without rows returns least.
int fitted_column_width(const TStringGrid* grid, int col, int least) {
  const int pad = KvScaled(5, grid);
  const QFontMetrics fm(grid->GridFont());
  int w = least;
  const int rows = grid->RowCount();
  if (rows <= kExactFitRows) {
    for (int r = 0; r < rows; ++r) w = std::max(w, fm.horizontalAdvance(grid->Cells(col, r)) + pad);
    return w;
  }
  // Long tables (the hazard dynamics: 180,000 rows) would spend seconds shaping every
  // text: the sum of the characters' own advances is used instead. Kerning only narrows
  // a text, so the column is never too narrow for it.
  QHash<char16_t, int> advances;
  for (int r = 0; r < rows; ++r) {
    int text = 0;
    for (const QChar c : grid->Cells(col, r)) {
      // Each distinct character is measured once per call; a column of numbers needs little more
      // than the ten digits and a separator.
      auto it = advances.constFind(c.unicode());
      if (it == advances.constEnd()) it = advances.insert(c.unicode(), fm.horizontalAdvance(c));
      text += *it;
    }
    w = std::max(w, text + pad);
  }
  return w;
}

// Takes a width that already includes the text padding and adds a further 10 scaled pixels for
// column 0: 45 becomes 55 at scale 1.
void fit_first_column(TStringGrid* grid, int w) {
  const double s = KvUiScale(grid);
  if (grid->ColWidths(0) != w + j_px(11, s)) grid->SetColWidths(0, w + j_px(10, s));
}

// Call it after the cells are filled. Columns from 1 on only grow, so a width the user dragged
// wider, or one left by longer data, survives a refill; column 0 is fitted anew and may shrink.
void auto_size_grid(TStringGrid* grid) {
  for (int c = 0; c < grid->ColCount(); ++c) {
    const int w = fitted_column_width(grid, c, KvScaled(5, grid));
    if (c == 0)
      fit_first_column(grid, w);
    else if (grid->ColWidths(c) < w)
      grid->SetColWidths(c, w);
  }
}
