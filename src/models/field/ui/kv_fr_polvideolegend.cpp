/*
 * Shows which colour on the 3D chart stands for which range of the selected hazard. SetPlayer
 * takes the colours and ranges from the player and passes them to SetRanges, which fills two
 * parallel stores: the window colours in FColors and the range texts in the list. The list's
 * delegate sends each line back to RangesDrawItem, which joins the two by row index. Both stores
 * must therefore be filled and cleared together.
 */
#include "models/field/ui/kv_fr_polvideolegend.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

#include "core/kv_convert.h"
#include "models/field/video/kv_polvideoplayer.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "platform/sysutils.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_polvideolegend_impl {

// Offset between kelvin and degrees Celsius, subtracted from temperature ranges for display.
constexpr double KelvinZero = 273.15;

// Hands each line of the list to the form's drawing.
class TkvPolLegendDelegate : public QStyledItemDelegate {
public:
  TkvPolLegendDelegate(TkvFormPolVideoLegend* form, QObject* parent) : QStyledItemDelegate(parent), FForm(form) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The base class's paint is not called, so a line shows only what the form draws.
    FForm->RangesDrawItem(*painter, index.row(), option.rect);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The height never falls below 16 scaled units, which also keeps the colour square usable, as
    // its side is derived from the line height.
    return QSize(size.width(), std::max(size.height(), KvScaled(16, FForm)));
  }

private:
  TkvFormPolVideoLegend* FForm;
};

// Channels are scaled from 0..1 to 0..255, cut to whole numbers and then clamped: 0.5 gives 127,
// 1.2 gives 306 and ends as 255, a negative value ends as 0.
QColor WindowColor(const TkvColorF& c) {
  auto channel = [](float v) { return std::clamp(int(v * 255.0f), 0, 255); };
  return QColor(channel(c.r), channel(c.g), channel(c.b));
}

}  // namespace kv_fr_polvideolegend_impl

TkvFormPolVideoLegend::TkvFormPolVideoLegend(QWidget* parent) : T_kv_Form(parent) {
  using namespace kv_fr_polvideolegend_impl;
  setObjectName(QStringLiteral("FormPolVideoLegend"));
  setWindowTitle(QStringLiteral("Цвета на графике динамики ОФП в 3D"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // a dialog border: the window manager offers no resizing
  setFixedSize(KvScaled(360, this), KvScaled(300, this));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* top = new QWidget(this);
  top->setObjectName(QStringLiteral("TopPanel"));
  auto* topLayout = new QHBoxLayout(top);
  topLayout->setContentsMargins(KvScaledMargins(6, 6, 6, 6, this));
  topLayout->setSpacing(KvScaled(6, this));
  LabelOFP = new QLabel(QStringLiteral("ОФП:"), top);
  LabelOFP->setObjectName(QStringLiteral("LabelOFP"));
  LabelOFPName = new QLabel(QStringLiteral("---"), top);
  LabelOFPName->setObjectName(QStringLiteral("LabelOFPName"));
  topLayout->addWidget(LabelOFP);
  topLayout->addWidget(LabelOFPName, 1);
  layout->addWidget(top);

  LabelColors = new QLabel(QStringLiteral("Цвета на графике"), this);
  LabelColors->setObjectName(QStringLiteral("LabelColors"));
  QFont bold = LabelColors->font();
  bold.setBold(true);
  LabelColors->setFont(bold);
  QPalette green = LabelColors->palette();
  green.setColor(QPalette::WindowText, QColor(0, 128, 0));
  LabelColors->setPalette(green);
  LabelColors->setContentsMargins(KvScaledMargins(6, 0, 6, 4, this));
  layout->addWidget(LabelColors);

  Ranges = new QListWidget(this);
  Ranges->setObjectName(QStringLiteral("Ranges"));
  // a legend: nothing to choose, and the owner drawing shows no selection
  Ranges->setSelectionMode(QAbstractItemView::NoSelection);
  Ranges->setFocusPolicy(Qt::NoFocus);
  Ranges->setUniformItemSizes(true);
  // The view does not own its delegate; the list as parent is what deletes it.
  Ranges->setItemDelegate(new TkvPolLegendDelegate(this, Ranges));
  layout->addWidget(Ranges, 1);

  ButtonBar = new Tj_fr_bb_yes_no(this);
  ButtonBar->setObjectName(QStringLiteral("j_fr_bb_yes_no"));
  // The shared yes/no bar serves as a single Close button: yes is hidden, and no is renamed and
  // rejects the dialog.
  ButtonBar->bb_yes->hide();
  ButtonBar->bb_no->setText(QStringLiteral("Закрыть"));
  layout->addWidget(ButtonBar);
  connect(ButtonBar->bb_no, &QPushButton::clicked, this, &QDialog::reject);
}

TkvFormPolVideoLegend::~TkvFormPolVideoLegend() = default;

void TkvFormPolVideoLegend::Clear() {
  LabelOFPName->clear();
  Ranges->clear();
  FColors.clear();
}

// Without a player, a hazard handler or an open file there is nothing to explain, so the legend is
// emptied. Otherwise the ranges are copied out of the table of that file.
void TkvFormPolVideoLegend::SetPlayer(TkvPolVideoPlayer* player) {
  TkvPolOFPHandler* handler = player ? player->GetOFPHandler() : nullptr;
  if (!player || !handler || !player->GetFile()) {
    Clear();
    return;
  }
  const std::vector<TkvColorF> colors = player->GetColors();
  const TkvPolRangeTable& table = handler->GetRangeTable(*player->GetFile());
  std::vector<TkvPolRange> ranges;
  ranges.reserve(size_t(table.GetCount()));
  for (int i = 0; i < table.GetCount(); ++i) ranges.push_back(table.Item(i));
  SetRanges(handler, colors, ranges);
}

void TkvFormPolVideoLegend::SetRanges(const TkvPolOFPHandler* handler, const std::vector<TkvColorF>& colors,
                                      const std::vector<TkvPolRange>& ranges) {
  using namespace kv_fr_polvideolegend_impl;
  // Clearing comes before the checks, so a null handler or a mismatch exception leaves an empty
  // legend, not the previous hazard's lines.
  Clear();
  if (!handler) return;
  // Counted as colours, not as colours past the first plus one: a hazard without ranges
  // has no colours either, and that is no mismatch.
  if (colors.size() != ranges.size()) throw Exception(pvsLegendMismatch);
  // Entry 0 is skipped here and in the range loop below, so list row i belongs to entry i + 1 in
  // both. Four colours and four ranges give three lines, the first using colours[1] and ranges[1].
  for (size_t i = 1; i < colors.size(); ++i) FColors.push_back(WindowColor(colors[i]));
  LabelOFPName->setText(handler->GetCaption());
  // Only the temperature handler's bounds are converted: 293.15 to 323.15 is listed as 20 to 50.
  // Other hazards keep their numbers.
  const bool celsius = dynamic_cast<const TkvPolOFPHandlerTemperature*>(handler) != nullptr;
  for (size_t i = 1; i < ranges.size(); ++i) {
    double begin = ranges[i].begin, end = ranges[i].end;
    if (celsius) {
      begin -= KelvinZero;
      end -= KelvinZero;
    }
    Ranges->addItem(QStringLiteral("от ") + FloatToText(begin) + QStringLiteral(" до ") + FloatToText(end));
  }
}

// Returns the texts from top to bottom, the same ones RangesDrawItem draws.
QStringList TkvFormPolVideoLegend::GetLines() const {
  QStringList lines;
  for (int i = 0; i < Ranges->count(); ++i) lines << Ranges->item(i)->text();
  return lines;
}

// Paints one line: background, colour square, black frame, text. The painter is shared with the
// view, so its pen, brush and font are saved first and restored at the end.
void TkvFormPolVideoLegend::RangesDrawItem(QPainter& canvas, int index, const QRect& rect) {
  canvas.save();
  canvas.fillRect(rect, Ranges->palette().color(QPalette::Base));
  const int side = rect.height() - 2;
  const QRect square(rect.left() + 1, rect.top() + 1, side, side);
  // A row without a stored colour keeps the background inside its frame.
  if (index >= 0 && size_t(index) < FColors.size()) canvas.fillRect(square, FColors[size_t(index)]);
  canvas.setPen(Qt::black);
  canvas.setBrush(Qt::NoBrush);
  // A one-pixel outline covers one pixel more than the rectangle's width and height, so it is
  // shrunk to stay on the square.
  canvas.drawRect(square.adjusted(0, 0, -1, -1));
  const QListWidgetItem* item = Ranges->item(index);
  if (item) {
    canvas.setPen(Ranges->palette().color(QPalette::Text));
    canvas.setFont(Ranges->font());
    // The text begins a scaled gap of 4 after the square; at scale 1, with the line at x = 0 and
    // 16 high, that is 14 + 4 = 18.
    const QRect text(square.right() + KvScaled(4, this), rect.top(), rect.right() - square.right(), rect.height());
    canvas.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, item->text());
  }
  canvas.restore();
}
