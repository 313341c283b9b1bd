#include "shell/mainwindow/kv_fr_about.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVBoxLayout>

#include "models/legacy/u_j_functions.h"
#include "ui/kv_uiscale.h"

// An empty or all-zero exe_version counts as no version and gives way to KV_VERSION_TEXT; other
// values are returned unchanged.
QString KvProgramVersionText() {
  return exe_version.isEmpty() || exe_version == QLatin1String("0.0.0.0") ? QStringLiteral(KV_VERSION_TEXT)
                                                                          : exe_version;
}

namespace kv_fr_about_impl {

QPixmap AboutLogo(int side) {
  QPixmap picture(side, side);
  // A new QPixmap has undefined contents, and the rounded rectangle leaves the corners unpainted,
  // so they must be cleared first.
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0xC6, 0x28, 0x28));
  painter.drawRoundedRect(QRectF(0, 0, side, side), side / 8.0, side / 8.0);
  // a flame
  QPainterPath flame;
  const double s = side;
  // Points are fractions of the side, so the flame scales with the square: at side 100 it starts
  // at (50, 12). The last curve returns there and closes the shape.
  flame.moveTo(0.50 * s, 0.12 * s);
  flame.cubicTo(0.78 * s, 0.40 * s, 0.80 * s, 0.62 * s, 0.68 * s, 0.78 * s);
  flame.cubicTo(0.60 * s, 0.88 * s, 0.40 * s, 0.88 * s, 0.32 * s, 0.78 * s);
  flame.cubicTo(0.22 * s, 0.64 * s, 0.28 * s, 0.46 * s, 0.40 * s, 0.36 * s);
  flame.cubicTo(0.42 * s, 0.48 * s, 0.46 * s, 0.54 * s, 0.52 * s, 0.56 * s);
  flame.cubicTo(0.56 * s, 0.42 * s, 0.54 * s, 0.26 * s, 0.50 * s, 0.12 * s);
  painter.setBrush(QColor(0xFF, 0xC1, 0x07));
  painter.drawPath(flame);
  return picture;
}

QLabel* NewLabel(QWidget* parent, const QString& name, const QString& text, bool bold = false) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  if (bold) {
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
  }
  return label;
}

// A blue, bold, underlined address that reacts to a click.
QLabel* NewLinkLabel(QWidget* parent, const QString& name, const QString& text, std::function<void()> click) {
  QLabel* label = NewLabel(parent, name, text, true);
  QFont font = label->font();
  font.setUnderline(true);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::blue);
  label->setPalette(palette);
  label->setCursor(Qt::PointingHandCursor);
  // the link text is the caption itself; the click goes through our handler
  label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  // Escaping keeps characters such as & in the address from being read as markup. The href is a
  // dummy, since the handler ignores the link it receives.
  label->setText(QStringLiteral("<a href=\"#\" style=\"color:blue\">") + text.toHtmlEscaped() + QStringLiteral("</a>"));
  // From here on text() returns the markup, so the click handlers need the plain address from this
  // property.
  label->setProperty("kvCaption", text);
  QObject::connect(label, &QLabel::linkActivated, label, [click = std::move(click)](const QString&) { click(); });
  return label;
}

bool OpenUrl(const QString& url) {
  // A set hook replaces the desktop call entirely, and its result is returned as is.
  if (Tfr_about_::OnOpenUrl) return Tfr_about_::OnOpenUrl(url);
  return QDesktopServices::openUrl(QUrl(url));
}

}  // namespace kv_fr_about_impl

using namespace kv_fr_about_impl;

Tfr_about_::Tfr_about_(QWidget* owner) : QFrame(owner) {
  setObjectName(QStringLiteral("fr_about_"));
  // Without this a child widget doesn't paint its own background, and the white palette below
  // would not show.
  setAutoFillBackground(true);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(KvScaledMargins(8, 8, 8, 8, this));
  auto* top = new QGridLayout();
  top->setHorizontalSpacing(KvScaled(6, this));
  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setPixmap(AboutLogo(KvScaled(91, this)));
  Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  top->addWidget(Image1, 0, 0, 6, 1);
  l_name_version = NewLabel(this, QStringLiteral("l_name_version"),
                            QStringLiteral("Vuveduv Aduzod версия ") + KvProgramVersionText(), true);
  top->addWidget(l_name_version, 0, 1, 1, 2);
  // Names each caption after its row, Label2 to Label5 here. Rows 7 and 8 would repeat the names
  // of the value labels Label7 and Label8.
  const auto addRow = [&](int row, const QString& caption, QLabel* value) {
    auto* label = NewLabel(this, QStringLiteral("Label%1").arg(row), caption);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    top->addWidget(label, row, 1);
    top->addWidget(value, row, 2);
  };
  l_www = NewLinkLabel(this, QStringLiteral("l_www"), Www, [this] { l_wwwClick(); });
  l_e_mail = NewLinkLabel(this, QStringLiteral("l_e_mail"), EMail, [this] { l_e_mailClick(); });
  Label7 = NewLabel(this, QStringLiteral("Label7"), QStringLiteral("vuveduv.support"), true);
  Label8 = NewLabel(this, QStringLiteral("Label8"), QStringLiteral("+7 (000) 000-00-00"), true);
  addRow(2, QStringLiteral("www: "), l_www);
  addRow(3, QStringLiteral("E-mail: "), l_e_mail);
  addRow(4, QStringLiteral("Skype:"), Label7);
  addRow(5, QStringLiteral("тел.:"), Label8);
  // Row 1 holds no widget of its own and serves as a gap under the version line.
  top->setRowMinimumHeight(1, KvScaled(8, this));
  // The empty column 3 takes the spare width, which keeps captions and values together at the
  // left.
  top->setColumnStretch(3, 1);
  layout->addLayout(top);

  Copyright = NewLabel(this, QStringLiteral("Copyright"), QDateTime::currentDateTime().toString(CopyrightFormat));
  layout->addWidget(Copyright);
  Notice = NewLabel(this, QStringLiteral("Notice"),
                    QStringLiteral("Программа защищена законом об авторском праве. Незаконное воспроизведение "
                                   "или распространение программы или любой её части преследуется по закону."));
  Notice->setWordWrap(true);
  layout->addWidget(Notice);
  layout->addStretch(1);
}

void Tfr_about_::l_e_mailClick() { OpenUrl(QStringLiteral("mailto:") + l_e_mail->property("kvCaption").toString()); }

void Tfr_about_::l_wwwClick() { OpenUrl(l_www->property("kvCaption").toString()); }
