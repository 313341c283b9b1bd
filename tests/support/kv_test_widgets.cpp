/*
 * Checks how widgets look and behave in tests: it compares pictures with reference images, finds
 * texts that their widgets or ancestors cut off, and ends modal windows nobody answers. A
 * comparison saves the screenshot first, then counts the differing pixels and their largest
 * touching group, and both must stay within the tolerance. The clipping check walks the tree below
 * a root, works out the room each kind of widget has for its text, and gathers problems as strings
 * instead of failing by itself. The modal guards live on timers, so they act only while an event
 * loop runs, such as a dialog's own exec loop.
 */
#include "support/kv_test_widgets.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "support/kv_test_env.h"

namespace kvtest {

namespace kv_test_widgets_impl {

QString ReferenceDir() { return SourceDir() + QStringLiteral("/tests/reference"); }

bool UpdatingReferences() { return qEnvironmentVariable("KV_UPDATE_REFERENCES") == QLatin1String("1"); }

// The style options of the widgets are filled by protected members; a member pointer taken
// through a subclass reaches them without a cast of the widget.
struct PushButtonAccess : QPushButton {
  using QPushButton::initStyleOption;
};
// These structs are never instantiated. The member pointer named through one still has the type
// void (QCheckBox::*)(...) const, so it can be applied to a plain QCheckBox.
struct CheckBoxAccess : QCheckBox {
  using QCheckBox::initStyleOption;
};
struct RadioButtonAccess : QRadioButton {
  using QRadioButton::initStyleOption;
};
struct GroupBoxAccess : QGroupBox {
  using QGroupBox::initStyleOption;
};
struct ComboBoxAccess : QComboBox {
  using QComboBox::initStyleOption;
};
struct LineEditAccess : QLineEdit {
  using QLineEdit::initStyleOption;
};

// Climbs from the widget and prepends, so the path reads from the outside in, with the class name
// where no object name is set: Dialog/QGroupBox/okButton. If root is not an ancestor, the path
// runs to the topmost widget.
QString PathOf(const QWidget* widget, const QWidget* root) {
  QStringList parts;
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    parts.prepend(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
    if (w == root) break;
  }
  return parts.join(QLatin1Char('/'));
}

// The part of `widget` that its ancestors up to `root` leave visible, in its own coordinates.
QRect VisibleRect(const QWidget* widget, const QWidget* root) {
  QRect visible = widget->rect();
  QPoint offset(0, 0);
  // offset is the widget's position within the parent reached so far, so shifting that parent's
  // rectangle by -offset puts it into the widget's coordinates. A widget 50 wide at x = 80 in a
  // parent 100 wide keeps its first 20 pixels. The climb ends at a window, because nothing outside
  // a window clips it.
  for (const QWidget* w = widget; w != root && w->parentWidget() && !w->isWindow(); w = w->parentWidget()) {
    offset += w->pos();
    visible &= w->parentWidget()->rect().translated(-offset);
  }
  return visible;
}

// Gathers one line in Problems for each cut text it finds. The list is not cleared between walks,
// so ClippedTexts makes a new Checker for each call.
class Checker {
public:
  explicit Checker(QWidget* root) : FRoot(root) {}
  QStringList Problems;

  void Walk() {
    QList<QWidget*> widgets = FRoot->findChildren<QWidget*>();
    widgets.prepend(FRoot);
    for (QWidget* w : widgets) {
      // isVisibleTo asks whether a widget would show if the root were shown, so the root itself
      // need not be on screen. Nested windows are left out because their geometry is relative to
      // the screen, not to the root.
      if (w != FRoot && (!w->isVisibleTo(FRoot) || w->isWindow())) continue;
      if (PastRowEnd(w)) continue;
      Check(w);
    }
  }

private:
  QWidget* FRoot;

  // A tool row's button laid wholly past the row's end (TkvOverflowLayout) is not shown but
  // offered by the row's "»" menu: no text of it is cut.
  static bool PastRowEnd(const QWidget* w) {
    const QWidget* parent = w->parentWidget();
    // An overlap of a single pixel is enough to keep the widget in the check.
    if (!parent || parent->rect().intersects(w->geometry())) return false;
    const auto* arrow = parent->findChild<QToolButton*>(QStringLiteral("ToolBarOverflow"), Qt::FindDirectChildrenOnly);
    // Without a visible arrow directly in the same parent, a widget outside it counts as cut and
    // is checked like the others. isVisible also needs the ancestors to be shown, so this
    // exemption takes effect only with the root on screen.
    return arrow && arrow->isVisible();
  }

  // A line reads like: Dialog/ok: "Save" needs 60x15, has 40x20 at 0,0. A needed width of 0 means
  // that only the height was tested.
  void Report(const QWidget* w, const QString& text, const QSize& needs, const QRect& has, const char* what = "") {
    Problems << QStringLiteral("%1: \"%2\"%6 needs %3x%4, has %5")
                    .arg(PathOf(w, FRoot), text)
                    .arg(needs.width())
                    .arg(needs.height())
                    .arg(QStringLiteral("%1x%2 at %3,%4").arg(has.width()).arg(has.height()).arg(has.x()).arg(has.y()))
                    .arg(QString::fromLatin1(what));
  }

  // The text of `needs` placed in `area` by `alignment` must fit the area and stay in view.
  void CheckPlaced(const QWidget* w, const QString& text, const QSize& needs, const QRect& area, Qt::Alignment alignment) {
    // Size comes before position: a text may fit its own widget and still lie behind a parent's
    // edge. Returning here keeps one text from being reported twice.
    if (needs.width() > area.width() || needs.height() > area.height()) {
      Report(w, text, needs, area);
      return;
    }
    const QRect placed = QStyle::alignedRect(w->layoutDirection(), alignment, needs, area);
    if (!VisibleRect(w, FRoot).contains(placed)) Report(w, text, needs, VisibleRect(w, FRoot), " (cut by its parent)");
  }

  // An & marks the shortcut key here and takes no width, so "&Save" measures like "Save".
  static QSize TextSize(const QFontMetrics& fm, const QString& text) { return fm.size(Qt::TextShowMnemonic, text); }

  // An icon beside a text widens what a button needs.
  static QSize WithIcon(QSize size, const QIcon& icon, const QSize& iconSize) {
    if (icon.isNull()) return size;
    // The 4 is the gap between icon and text: a 50x14 text beside a 16x16 icon needs 70x16.
    return QSize(size.width() + iconSize.width() + 4, std::max(size.height(), iconSize.height()));
  }

  // The first matching class decides which check runs, and a widget of no listed class is passed
  // over. Plain containers therefore matter only as ancestors that may cut their children.
  void Check(QWidget* w) {
    const QFontMetrics fm(w->font());
    if (auto* label = qobject_cast<QLabel*>(w)) return CheckLabel(label);
    if (auto* button = qobject_cast<QPushButton*>(w)) {
      if (button->text().isEmpty()) return;
      QStyleOptionButton option;
      (button->*(&PushButtonAccess::initStyleOption))(&option);
      // The style takes its frame and padding off the button, so the text is held against the room
      // really left for it.
      const QRect area = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
      return CheckPlaced(w, button->text(), WithIcon(TextSize(fm, button->text()), button->icon(), button->iconSize()), area,
                         Qt::AlignCenter);
    }
    if (auto* box = qobject_cast<QCheckBox*>(w)) return CheckIndicatorButton(box, &CheckBoxAccess::initStyleOption, QStyle::SE_CheckBoxContents);
    if (auto* radio = qobject_cast<QRadioButton*>(w))
      return CheckIndicatorButton(radio, &RadioButtonAccess::initStyleOption, QStyle::SE_RadioButtonContents);
    if (auto* tool = qobject_cast<QToolButton*>(w)) {
      // An icon-only button keeps its text for other uses and does not draw it, so that text
      // cannot be cut.
      if (tool->text().isEmpty() || tool->toolButtonStyle() == Qt::ToolButtonIconOnly) return;
      QSize needs = TextSize(fm, tool->text());
      // Only the beside-icon style adds the icon's size; in the other styles the text is measured
      // alone, against the button's whole rectangle.
      if (tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon) needs = WithIcon(needs, tool->icon(), tool->iconSize());
      return CheckPlaced(w, tool->text(), needs, tool->rect(), Qt::AlignCenter);
    }
    if (auto* group = qobject_cast<QGroupBox*>(w)) return CheckGroupBox(group);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      QStyleOptionFrame option;
      (edit->*(&LineEditAccess::initStyleOption))(&option);
      const QRect area = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                             .marginsRemoved(edit->textMargins());
      // The text serves the report only. The height tested is the font's, so an empty field is
      // checked too and shows up as "Ay"; displayText keeps a masked field masked in the message.
      const QString text = edit->text().isEmpty() ? QStringLiteral("Ay") : edit->displayText();
      // a long text scrolls in its field; only its height must fit
      if (fm.height() > area.height()) Report(w, text, QSize(0, fm.height()), area);
      return;
    }
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
      if (combo->isEditable()) return;  // its line edit is checked on its own
      QStyleOptionComboBox option;
      (combo->*(&ComboBoxAccess::initStyleOption))(&option);
      const QRect area = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
      // As with the line edit, a current text wider than the field is not reported.
      if (fm.height() > area.height()) Report(w, combo->currentText(), QSize(0, fm.height()), area);
      return;
    }
    // This must stand before the item view branch: QHeaderView is itself a QAbstractItemView and
    // would otherwise be measured by its cells instead of its captions.
    if (auto* header = qobject_cast<QHeaderView*>(w)) return CheckHeader(header);
    if (auto* view = qobject_cast<QAbstractItemView*>(w)) return CheckCells(view);
  }

  // A check box or radio button: its text right of the indicator.
  template <class Button>
  void CheckIndicatorButton(Button* button, void (Button::*init)(QStyleOptionButton*) const, QStyle::SubElement contents) {
    if (button->text().isEmpty()) return;
    QStyleOptionButton option;
    (button->*init)(&option);
    // The contents rectangle already leaves out the indicator, so only the text and a possible
    // icon have to fit into it.
    const QRect area = button->style()->subElementRect(contents, &option, button);
    const QSize text = TextSize(QFontMetrics(button->font()), button->text());
    CheckPlaced(button, button->text(), WithIcon(text, button->icon(), button->iconSize()), area, Qt::AlignLeft | Qt::AlignVCenter);
  }

  void CheckLabel(QLabel* label) {
    if (label->text().isEmpty() || !label->pixmap().isNull()) return;
    const QString text = label->text();
    if (label->wordWrap()) {
      // A wrapping label trades width for height, so its present width is taken as given. Three
      // lines of 15 pixels in a label 30 high are reported as needing 45.
      const int needs = label->heightForWidth(label->width());
      if (needs > label->height()) Report(label, text, QSize(label->width(), needs), label->rect());
      return;
    }
    // The label's own hint is used instead of font metrics because it also covers rich text,
    // margins and the frame.
    const QSize needs = label->minimumSizeHint();
    if (needs.width() > label->width() || needs.height() > label->height()) {
      Report(label, text, needs, label->rect());
      return;
    }
    const QRect placed = QStyle::alignedRect(label->layoutDirection(), label->alignment(), needs, label->rect());
    if (!VisibleRect(label, FRoot).contains(placed)) Report(label, text, needs, VisibleRect(label, FRoot), " (cut by its parent)");
  }

  void CheckGroupBox(QGroupBox* group) {
    if (group->title().isEmpty()) return;
    QStyleOptionGroupBox option;
    (group->*(&GroupBoxAccess::initStyleOption))(&option);
    const QRect label = group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
    // the style sizes the caption by its advance; a closing blank shows nothing
    const QFontMetrics fm(group->font());
    // horizontalAdvance counts each character, so the shortcut marks are removed from a copy of
    // the title first.
    const QString shown = QString(group->title()).remove(QLatin1Char('&'));
    // end stops after the last character that is not a space: "&Name " has become "Name " here,
    // and end goes from 5 to 4.
    qsizetype end = shown.size();
    while (end > 0 && shown.at(end - 1).isSpace()) --end;
    const QSize needs(fm.horizontalAdvance(shown.left(end)), fm.height());
    if (needs.width() > label.width() || needs.height() > label.height() || !VisibleRect(group, FRoot).contains(label)) {
      Report(group, group->title(), needs, label);
      return;
    }
    // nothing the box holds may paint over its caption: the innermost widgets paint, the
    // panels around them are see-through unless they fill their background
    const QRect text = QStyle::alignedRect(group->layoutDirection(), Qt::AlignCenter, needs, label);
    for (QWidget* inner : group->findChildren<QWidget*>()) {
      if (!inner->isVisibleTo(group) || inner->isWindow()) continue;
      // isHidden tells whether a child is itself hidden, whatever its ancestors do. A widget whose
      // children are all hidden counts as innermost, since it then shows its own surface.
      const bool leaf = std::none_of(inner->children().begin(), inner->children().end(), [](QObject* o) {
        auto* w = qobject_cast<QWidget*>(o);
        return w && !w->isHidden() && !w->isWindow();
      });
      if (!leaf && !inner->autoFillBackground()) continue;
      // mapTo brings a widget nested at any depth into the group's coordinates, where the
      // caption's rectangle lies.
      if (QRect(inner->mapTo(group, QPoint(0, 0)), inner->size()).intersects(text)) {
        // The first widget found over the caption is enough for the report. The temporary string
        // behind qPrintable lives until Report returns, and Report copies it.
        Report(group, group->title(), needs, label,
               qPrintable(QStringLiteral(" (covered by %1)").arg(PathOf(inner, group))));
        return;
      }
    }
  }

  void CheckHeader(QHeaderView* header) {
    if (!header->model()) return;
    const QFontMetrics fm(header->font());
    const QRect view = header->viewport()->rect();
    // i is a logical index in every call of this loop, so a section the user has moved is still
    // matched with its own caption.
    for (int i = 0; i < header->count(); ++i) {
      if (header->isSectionHidden(i) || header->sectionSize(i) <= 0) continue;
      const QString text = header->model()->headerData(i, header->orientation(), Qt::DisplayRole).toString();
      if (text.isEmpty()) continue;
      // This position already takes scrolling into account and may be negative, which the test
      // against the viewport below relies on.
      const int at = header->sectionViewportPosition(i);
      const QRect section = header->orientation() == Qt::Horizontal ? QRect(at, 0, header->sectionSize(i), view.height())
                                                                     : QRect(0, at, view.width(), header->sectionSize(i));
      if (!view.contains(section)) continue;  // scrolled partly out of view
      // two pixels of room on each side, as a cell has; a header that wraps its captions
      // needs their wrapped lines
      QSize needs = TextSize(fm, text) + QSize(4, 0);
      // Wrapping is tried only when one line is too wide. In a section 60 wide the caption is laid
      // out in 56 and the 4 are added back, so a single word of 70 still needs 74 and is reported.
      // The lower bound of 1 keeps the layout width positive in very narrow sections.
      if ((header->defaultAlignment() & Qt::TextWordWrap) && needs.width() > section.width())
        needs = fm.boundingRect(QRect(0, 0, std::max(section.width() - 4, 1), 0), Qt::TextWordWrap, text).size() + QSize(4, 0);
      if (needs.width() > section.width() || needs.height() > section.height()) Report(header, text, needs, section);
    }
  }

  void CheckCells(QAbstractItemView* view) {
    QAbstractItemModel* model = view->model();
    if (!model) return;
    auto* table = qobject_cast<QTableView*>(view);
    // A wrapping table breaks long texts into lines, which the single-line measure below does not
    // fit. QTableView wraps by default, so only tables that turn it off are measured.
    if (table && table->wordWrap()) return;
    const QFontMetrics fm(view->font());
    const QRect viewport = view->viewport()->rect();
    // Without a parent index these counts cover the top level only, so the child rows of a tree
    // are not visited.
    for (int row = 0; row < model->rowCount(); ++row)
      for (int column = 0; column < model->columnCount(); ++column) {
        const QModelIndex index = model->index(row, column);
        const QString text = model->data(index, Qt::DisplayRole).toString();
        if (text.isEmpty() || text.contains(QLatin1Char('\n'))) continue;
        const QRect cell = view->visualRect(index);
        if (!cell.isValid() || !viewport.contains(cell)) continue;  // not shown whole
        // a table's cell shows its text whole; other views may elide a long one
        const QSize needs(table ? fm.horizontalAdvance(text) + 4 : 0, fm.height());
        // A text 60 wide needs 64 in a table. In other views the needed width is 0, so only the
        // height can fail there.
        if (needs.width() > cell.width() || needs.height() > cell.height()) Report(view, text, needs, cell);
      }
  }
};

}  // namespace kv_test_widgets_impl

QString ScreenshotDir() {
  const QString dir = BinaryDir() + QStringLiteral("/screenshots");
  QDir().mkpath(dir);
  return dir;
}

namespace {

// The size of the largest group of marked pixels that touch, diagonals included.
qint64 LargestCluster(std::vector<bool>& marked, int width, int height) {
  // A flood fill with its own stack, so a large group cannot exhaust the call stack. It uses up
  // its input: every mark has been cleared when it returns.
  qint64 largest = 0;
  std::vector<size_t> stack;
  for (size_t start = 0; start < marked.size(); ++start) {
    if (!marked[start]) continue;
    // Marks are cleared when a pixel is pushed, not when it is popped; otherwise a pixel reached
    // from two neighbours would be counted twice.
    marked[start] = false;
    stack.assign(1, start);
    qint64 size = 0;
    while (!stack.empty()) {
      const size_t at = stack.back();
      stack.pop_back();
      ++size;
      // In a picture 10 wide, index 23 is x = 3, y = 2, and its right neighbour is 2 * 10 + 4 =
      // 24.
      const int x = int(at % size_t(width)), y = int(at / size_t(width));
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          // The test on nx matters even where the index would be valid: the index after a row's
          // last pixel is the first pixel of the next row, which does not touch it.
          if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
          const size_t next = size_t(ny) * size_t(width) + size_t(nx);
          if (!marked[next]) continue;
          marked[next] = false;
          stack.push_back(next);
        }
      }
    }
    largest = std::max(largest, size);
  }
  return largest;
}

}  // namespace

ImageDiff DiffImages(const QImage& actual, const QImage& reference, const ImageTolerance& tolerance) {
  ImageDiff diff;
  // Pictures of unequal size leave before SameSize is set, so a caller must look at that flag
  // before using the counts.
  if (actual.size() != reference.size()) return diff;
  // Both pictures get one 32-bit format, which allows each scan line to be read as an array of
  // QRgb.
  const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
  const QImage r = reference.convertToFormat(QImage::Format_ARGB32);
  diff.SameSize = true;
  diff.Total = qint64(a.width()) * a.height();
  diff.Picture = QImage(a.size(), QImage::Format_ARGB32);
  std::vector<bool> differing(size_t(diff.Total), false);
  for (int y = 0; y < a.height(); ++y) {
    const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* lr = reinterpret_cast<const QRgb*>(r.constScanLine(y));
    auto* out = reinterpret_cast<QRgb*>(diff.Picture.scanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      if (std::any_of(tolerance.Ignored.begin(), tolerance.Ignored.end(), [&](const QRect& r) { return r.contains(x, y); })) {
        // Ignored pixels are tinted light blue in the diff picture. They are never counted as
        // differing but remain part of Total.
        out[x] = qRgb(160, 200, 255);
        continue;
      }
      const QRgb pa = la[x], pr = lr[x];
      // The largest difference of one channel counts, not the sum: differences of 10, 0, 3 and 0
      // give 10, which passes a Channel of 10 because the test is strict.
      const int delta = std::max({std::abs(qRed(pa) - qRed(pr)), std::abs(qGreen(pa) - qGreen(pr)),
                                  std::abs(qBlue(pa) - qBlue(pr)), std::abs(qAlpha(pa) - qAlpha(pr))});
      if (delta > tolerance.Channel) {
        ++diff.Differing;
        differing[size_t(y) * size_t(a.width()) + size_t(x)] = true;
        out[x] = qRgb(255, 0, 0);
      } else {
        // Matching pixels become a pale grey copy of the reference, so the red ones stand out:
        // black turns into 255 - 63 = 192 and white stays 255.
        const int grey = 255 - (255 - qGray(pr)) / 4;
        out[x] = qRgb(grey, grey, grey);
      }
    }
  }
  // This comes last because it clears the marks; Differing has been counted separately.
  diff.LargestCluster = LargestCluster(differing, a.width(), a.height());
  return diff;
}

::testing::AssertionResult CompareWithReferenceFile(const QImage& image, const QString& referencePath, const QString& name,
                                                    const ImageTolerance& tolerance) {
  const QString shot = ScreenshotDir() + QLatin1Char('/') + name + QStringLiteral(".png");
  if (image.isNull()) return ::testing::AssertionFailure() << "no picture for " << name.toStdString();
  // names may carry a subfolder ("shell/x")
  QDir().mkpath(QFileInfo(shot).absolutePath());
  // Saved before anything is compared, so the picture is there to look at, or to take over as
  // reference, when the test fails below.
  image.save(shot);
  const QImage reference(referencePath);
  if (reference.isNull())
    return ::testing::AssertionFailure() << "no reference " << referencePath.toStdString()
                                         << " (KV_UPDATE_REFERENCES=1 writes it from " << shot.toStdString() << ")";
  const ImageDiff diff = DiffImages(image, reference, tolerance);
  if (!diff.SameSize)
    return ::testing::AssertionFailure() << name.toStdString() << ": the picture is " << image.width() << "x" << image.height()
                                         << ", the reference " << reference.width() << "x" << reference.height() << " ("
                                         << shot.toStdString() << ")";
  const double allowed = tolerance.Fraction * double(diff.Total);
  // Both limits must hold. With a Fraction of 0.001, 480 pixels of an 800x600 picture may differ,
  // yet fewer than that still fail when more than MaxCluster of them touch, as they do when
  // something moved or is missing.
  if (double(diff.Differing) <= allowed && diff.LargestCluster <= tolerance.MaxCluster)
    return ::testing::AssertionSuccess();
  const QString diffPath = ScreenshotDir() + QStringLiteral("/diff/") + name + QStringLiteral(".png");
  QDir().mkpath(QFileInfo(diffPath).absolutePath());
  diff.Picture.save(diffPath);
  return ::testing::AssertionFailure() << name.toStdString() << ": " << diff.Differing << " of " << diff.Total
                                       << " pixels differ from the reference (at most " << qint64(allowed)
                                       << " may), " << diff.LargestCluster << " of them together (at most "
                                       << tolerance.MaxCluster << " may); picture " << shot.toStdString()
                                       << ", differences " << diffPath.toStdString();
}

::testing::AssertionResult CompareWithReference(const QImage& image, const QString& name, const ImageTolerance& tolerance) {
  using namespace kv_test_widgets_impl;
  const QString reference = ReferenceDir() + QLatin1Char('/') + name + QStringLiteral(".png");
  // A null picture never replaces a reference; it goes on to the comparison, which fails it.
  if (UpdatingReferences() && !image.isNull()) {
    QDir().mkpath(ReferenceDir());
    if (!image.save(reference)) return ::testing::AssertionFailure() << "cannot write " << reference.toStdString();
  }
  // After an update the file just written is read back, so the comparison also fails when it
  // cannot be loaded.
  return CompareWithReferenceFile(image, reference, name, tolerance);
}

QImage Snapshot(QWidget* widget) {
  // Handling events can post new ones, such as a layout change that asks for a repaint, so one
  // round may leave the widget unfinished.
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// An empty list means that no cut text was found. No events are processed here, so the widgets
// must already have their final layout.
QStringList ClippedTexts(QWidget* root) {
  kv_test_widgets_impl::Checker checker(root);
  checker.Walk();
  return checker.Problems;
}

QStringList VisibleTexts(QWidget* root) {
  QStringList texts;
  QList<QWidget*> widgets{root};
  widgets += root->findChildren<QWidget*>();
  for (QWidget* w : widgets) {
    // The root's own text is taken even while the root is hidden.
    if (!w->isVisibleTo(root) && w != root) continue;
    if (auto* label = qobject_cast<QLabel*>(w)) {
      texts << label->text();
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      // QAbstractButton covers push and tool buttons, check boxes and radio buttons. Their texts
      // keep the & of a shortcut, so an expected text must contain it too.
      texts << button->text();
    } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
      texts << box->title();
    } else if (auto* line = qobject_cast<QLineEdit*>(w)) {
      texts << line->text();
    } else if (auto* text = qobject_cast<QTextEdit*>(w)) {
      texts << text->toPlainText();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
      texts << plain->toPlainText();
    } else if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model()) {
      // The texts come from the model, so rows scrolled out of view are included, but the child
      // rows of a tree are not.
      const QAbstractItemModel* model = view->model();
      for (int r = 0; r < model->rowCount(); ++r)
        for (int c = 0; c < model->columnCount(); ++c) texts << model->index(r, c).data(Qt::DisplayRole).toString();
    }
  }
  texts.removeAll(QString());
  return texts;
}

void AtDesktopFontSizes(const std::function<void(double points)>& body) {
  const QFont previous = QApplication::font();
  for (double points : {9.0, 11.0, 14.0}) {
    // Adds the point size to the message of a failure inside body, which otherwise would not tell
    // which of the three runs failed.
    SCOPED_TRACE(points);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(points);
    // The font applies to the whole application, so body has to measure its widgets before it
    // returns; the next round changes the font again.
    QApplication::setFont(font);
    body(points);
  }
  QApplication::setFont(previous);
}

// Call this before the dialog's exec, which blocks: the timer then fires inside the dialog's own
// event loop. The timer belongs to the dialog and ends with it if the dialog is never shown.
void WhenShown(QDialog* dialog, std::function<void()> step) {
  auto* poll = new QTimer(dialog);
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, dialog, [dialog, poll, step] {
    if (!dialog->isVisible()) return;
    // Stopped before step runs: step may open an event loop of its own, in which the timer would
    // fire again and run step a second time.
    poll->stop();
    poll->deleteLater();
    // step may close and delete the dialog; the guarded pointer is then null and the dialog is not
    // touched again.
    const QPointer<QDialog> still(dialog);
    step();
    if (still && dialog->isModal() && dialog->isVisible())
      FailIfStillOpen(dialog, QString::fromLatin1(dialog->metaObject()->className()));
  });
  poll->start();
}

namespace kv_test_widgets_impl {

QString Describe(QWidget* window) {
  return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(window->metaObject()->className()), window->windowTitle());
}

void Fail(const QString& message) {
  // Between tests there is no current test to charge with the failure, so the message is only
  // printed.
  if (::testing::UnitTest::GetInstance()->current_test_info())
    ADD_FAILURE() << message.toStdString();
  else
    std::fprintf(stderr, "FAILED: %s\n", qPrintable(message));
}

void Close(QWidget* window) {
  // reject ends a running exec with a rejected result, so the code waiting behind it continues.
  if (auto* dialog = qobject_cast<QDialog*>(window))
    dialog->reject();
  else
    window->close();
}

// Lives on the window: the window's hiding ends it, its timer fails the test.
class TModalBound : public QObject {
public:
  TModalBound(QWidget* window, const QString& what, int ms) : QObject(window), FWindow(window), FWhat(what) {
    window->installEventFilter(this);
    // With this object as context, the pending shot is dropped when the object is deleted.
    QTimer::singleShot(ms, this, [this, ms] {
      Fail(QStringLiteral("%1 (%2) still open %3 ms after the test answered it").arg(FWhat, Describe(FWindow)).arg(ms));
      // The pointer is copied because closing may run code that deletes this object. Closing also
      // sends the Hide event to eventFilter, which calls deleteLater again; a repeated call does
      // no harm.
      QWidget* window = FWindow;
      deleteLater();
      Close(window);
    });
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == FWindow && event->type() == QEvent::Hide) {
      FWindow->removeEventFilter(this);
      // Deletion is queued because the object is still inside its own event filter.
      deleteLater();
    }
    return false;
  }

private:
  // A plain pointer is enough: the window is the parent and deletes this object with itself.
  QWidget* FWindow;
  QString FWhat;
};

}  // namespace kv_test_widgets_impl

void FailIfStillOpen(QWidget* window, const QString& what, int ms) {
  // The result is not kept, since the window owns the bound and the bound removes itself. A null
  // or hidden window gets none.
  if (window && window->isVisible()) new kv_test_widgets_impl::TModalBound(window, what, ms);
}

void GuardModalWindows(int ms) {
  struct TWatch {
    // Becomes null when the window is destroyed, so a new window at the same address is not taken
    // for the old one.
    QPointer<QWidget> Modal;
    QElapsedTimer Since;
  };
  auto watch = std::make_shared<TWatch>();
  auto* poll = new QTimer(qApp);
  // Polls at a quarter of the limit, kept between 1 and 1000 ms: 400 gives 100, 20000 gives 1000
  // and 2 gives 1. A window may thus stay about one interval beyond the limit.
  poll->setInterval(std::min(1000, std::max(ms / 4, 1)));
  QObject::connect(poll, &QTimer::timeout, qApp, [watch, ms] {
    QWidget* modal = QApplication::activeModalWidget();
    // Any change restarts the clock, including a second dialog opening on top; when that one
    // closes, the first gets its full time again.
    if (modal != watch->Modal) {
      watch->Modal = modal;
      watch->Since.start();
      return;
    }
    if (!modal || watch->Since.elapsed() < ms) return;
    kv_test_widgets_impl::Fail(QStringLiteral("%1 was the modal window for %2 ms: nothing answered it")
                                   .arg(kv_test_widgets_impl::Describe(modal))
                                   .arg(watch->Since.elapsed()));
    // Forgotten before closing, so a window that survives the attempt counts as new at the next
    // poll and gets another full period before it is failed again.
    watch->Modal = nullptr;
    kv_test_widgets_impl::Close(modal);
  });
  poll->start();
}

}  // namespace kvtest
