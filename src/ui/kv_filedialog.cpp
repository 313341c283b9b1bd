#include "ui/kv_filedialog.h"

#include <QCoreApplication>

#include <algorithm>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QListView>
#include <QMimeDatabase>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardPaths>
#include <QTreeView>

namespace kv_filedialog_impl {

QString& LastFolder() {
  static QString folder;
  return folder;
}

bool SameFolder(const QString& a, const QString& b) {
  const QString ca = QDir(a).canonicalPath();
  return !ca.isEmpty() && ca == QDir(b).canonicalPath();
}

// The program folder is where a dialog without a folder would open: no place for the user's files.
bool IsProgramFolder(const QString& folder) {
  return SameFolder(folder, QCoreApplication::applicationDirPath()) || SameFolder(folder, QDir::currentPath());
}

QString DefaultFolder() {
  const QString& last = LastFolder();
  if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
  return QDir::homePath();
}

// Wide enough for its longest entry, the scroll bar and the frame.
int SidebarWidth(QListView* sidebar) {
  int width = sidebar->sizeHintForColumn(0) + 2 * sidebar->frameWidth();
  if (sidebar->verticalScrollBar()->isVisible()) width += sidebar->verticalScrollBar()->sizeHint().width();
  return width + sidebar->fontMetrics().averageCharWidth();
}

// Names a file's kind and picks its icon by its name alone. Qt's own provider reads the
// start of each file listed to tell its kind: a file that never ends, such as the kernel
// log under /proc, held up the list, and on the main thread the whole program, for good.
class TkvFileDialogIcons : public QFileIconProvider {
public:
  using QFileIconProvider::icon;
  QIcon icon(const QFileInfo& info) const override {
    if (!info.isFile()) return QFileIconProvider::icon(info);
    const QMimeType kind = ByName(info);
    QIcon picture = QIcon::fromTheme(kind.iconName());
    if (picture.isNull()) picture = QIcon::fromTheme(kind.genericIconName());
    return picture.isNull() ? QFileIconProvider::icon(File) : picture;
  }
  QString type(const QFileInfo& info) const override {
    if (!info.isFile()) return QFileIconProvider::type(info);
    const QMimeType kind = ByName(info);
    return kind.comment().isEmpty() ? kind.name() : kind.comment();
  }

private:
  QMimeType ByName(const QFileInfo& info) const { return FKinds.mimeTypeForFile(info, QMimeDatabase::MatchExtension); }
  QMimeDatabase FKinds;
};

// Shared by every dialog; the list's reader thread asks it too.
TkvFileDialogIcons* DialogIcons() {
  static auto* icons = new TkvFileDialogIcons;
  return icons;
}

}  // namespace kv_filedialog_impl

namespace kvfd = kv_filedialog_impl;

QString KvFileDialogLastFolder() { return kvfd::LastFolder(); }

void SetKvFileDialogLastFolder(const QString& folder) { kvfd::LastFolder() = folder; }

QString KvFileDialogStartFolder(const QString& asked) {
  if (asked.isEmpty() || QFileInfo(asked).isRelative()) return kvfd::DefaultFolder();
  const QFileInfo info(asked);
  const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
  if (!QFileInfo(folder).isDir() || kvfd::IsProgramFolder(folder)) return kvfd::DefaultFolder();
  return folder;
}

void KvFitFileDialogColumns(QFileDialog* dialog) {
  // the list: each column as wide as its widest text
  int listShort = 0;
  if (auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
    int columns = 0;
    for (int c = 0; c < tree->header()->count(); ++c) {
      if (tree->isColumnHidden(c)) continue;
      tree->resizeColumnToContents(c);
      columns += tree->columnWidth(c);
    }
    if (tree->isVisible()) listShort = std::max(0, columns - tree->viewport()->width());
  }
  // the places: their longest name
  auto* sidebar = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
  QPointer<QSplitter> splitter = dialog->findChild<QSplitter*>(QStringLiteral("splitter"));
  int placesShort = 0, places = 0;
  if (sidebar && splitter && splitter->indexOf(sidebar) == 0 && splitter->count() == 2) {
    places = kvfd::SidebarWidth(sidebar);
    sidebar->setMinimumWidth(places);
    QList<int> sizes = splitter->sizes();
    if (sizes[0] < places) {
      placesShort = places - sizes[0];
      sizes[1] = std::max(0, sizes[1] - placesShort);
      sizes[0] = places;
      splitter->setSizes(sizes);
    }
  }
  // the dialog grows for what is short, as far as the screen allows (the list scrolls beyond)
  const int grow = listShort + placesShort;
  if (grow <= 0 || !dialog->isVisible()) return;
  const QScreen* screen = dialog->screen();
  const int room = screen ? screen->availableGeometry().width() - (dialog->frameGeometry().width() - dialog->width())
                          : dialog->width() + grow;
  const int width = std::min(dialog->width() + grow, room);
  if (width <= dialog->width()) return;
  dialog->resize(width, dialog->height());
  // the room gained goes to the list, once the splitter has it
  if (places > 0)
    QMetaObject::invokeMethod(
        splitter,
        [splitter, places] {
          if (splitter) splitter->setSizes({places, std::max(0, splitter->width() - places - splitter->handleWidth())});
        },
        Qt::QueuedConnection);
  if (screen) {
    // kept on the screen it grew on
    const QRect available = screen->availableGeometry();
    QRect frame = dialog->frameGeometry();
    if (frame.right() > available.right()) frame.moveRight(available.right());
    if (frame.left() < available.left()) frame.moveLeft(available.left());
    dialog->move(frame.topLeft());
  }
}

void KvPrepareFileDialog(QFileDialog* dialog, const QString& asked) {
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setIconProvider(kvfd::DialogIcons());
  const QString folder = KvFileDialogStartFolder(asked);
  dialog->setDirectory(folder);
  const QFileInfo info(asked);
  if (!asked.isEmpty() && !info.isDir() && !info.fileName().isEmpty()) dialog->selectFile(info.fileName());
  // on every folder read, and on entering one read before (a path typed is listed for the
  // completion first, so entering it reads nothing new)
  if (auto* model = dialog->findChild<QFileSystemModel*>()) {
    QObject::connect(model, &QFileSystemModel::directoryLoaded, dialog, [dialog] { KvFitFileDialogColumns(dialog); });
    QObject::connect(model, &QFileSystemModel::rootPathChanged, dialog, [dialog] { KvFitFileDialogColumns(dialog); },
                     Qt::QueuedConnection);
  }
  // once the dialog is laid out, whatever was read before it showed
  QMetaObject::invokeMethod(dialog, [dialog] { KvFitFileDialogColumns(dialog); }, Qt::QueuedConnection);
  QObject::connect(dialog, &QDialog::accepted, dialog, [dialog] {
    const QStringList files = dialog->selectedFiles();
    const QFileInfo chosen(files.isEmpty() ? dialog->directory().absolutePath() : files.constFirst());
    const bool folders = dialog->fileMode() == QFileDialog::Directory;
    SetKvFileDialogLastFolder(folders && chosen.isDir() ? chosen.absoluteFilePath() : chosen.absolutePath());
  });
}

QString KvAskOpenFileName(QWidget* owner, const QString& caption, const QString& asked, const QString& filter) {
  QFileDialog dialog(owner, caption, QString(), filter);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  KvPrepareFileDialog(&dialog, asked);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().constFirst();
}

namespace kv_filedialog_impl {

// "Изображение JPEG (*.jpg)" -> "jpg"; empty for a kind without one extension.
QString ExtensionOfKind(const QString& kind) {
  const int star = kind.lastIndexOf(QLatin1String("*."));
  const int close = kind.indexOf(QLatin1Char(')'), star);
  if (star < 0 || close < 0) return QString();
  const QString extension = kind.mid(star + 2, close - star - 2).trimmed();
  return extension.contains(QLatin1Char(' ')) || extension.contains(QLatin1Char('*')) ? QString() : extension;
}

}  // namespace kv_filedialog_impl

QString KvAskSaveFileName(QWidget* owner, const QStringList& kinds, const QString& objectName) {
  QFileDialog dialog(owner);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  if (!objectName.isEmpty()) dialog.setObjectName(objectName);
  KvPrepareFileDialog(&dialog, QString());
  dialog.setNameFilters(kinds);
  dialog.setDefaultSuffix(kv_filedialog_impl::ExtensionOfKind(kinds.value(0)));
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& kind) {
    dialog.setDefaultSuffix(kv_filedialog_impl::ExtensionOfKind(kind));
  });
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().constFirst();
}

QString KvAskFolder(QWidget* owner, const QString& caption, const QString& asked) {
  QFileDialog dialog(owner, caption);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  KvPrepareFileDialog(&dialog, asked);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().constFirst();
}
