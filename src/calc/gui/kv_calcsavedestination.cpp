/*
 * Asks where a copy or a local file of a calculation goes and returns the answer without saving
 * anything. Each question first tries a replaceable function held in a function-level static; when
 * that is empty, a plain dialog answers. The Set functions swap the stored function and hand back
 * the old one, so a caller can put it back later.
 */
#include "calc/gui/kv_calcsavedestination.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

#include "ui/kv_f_standarddialog.h"
#include "ui/kv_filedialog.h"
#include "ui/kv_uiscale.h"

namespace kv_calcsavedestination_impl {

TkvSaveAsChooser& Chooser() {
  static TkvSaveAsChooser chooser;
  return chooser;
}

TkvSaveFileAsker& Asker() {
  static TkvSaveFileAsker asker;
  return asker;
}

// Until the shell's explorers exist: the calculation's own server folder, or a local
// folder picked in the desktop's folder dialog.
class TPlainChooser : public QWidget {
public:
  TPlainChooser(const TkvSaveAsRequest& request) {
    setObjectName(QStringLiteral("Fr_kv_SaveAsDestination"));
    resize(KvScaled(420), KvScaled(90));
    auto* grid = new QGridLayout(this);
    Server = new QRadioButton(QStringLiteral("Сервер (папка расчёта)"), this);
    Local = new QRadioButton(QStringLiteral("Мой компьютер"), this);
    Folder = new QLineEdit(this);
    auto* browse = new QToolButton(this);
    browse->setText(QStringLiteral("..."));
    grid->addWidget(Server, 0, 0, 1, 3);
    grid->addWidget(Local, 1, 0);
    grid->addWidget(Folder, 1, 1);
    grid->addWidget(browse, 1, 2);
    grid->setColumnStretch(1, 1);
    const QFileInfo info(request.LocalPath);
    // A file path is cut to its folder: "/data/plan.krrtef" gives "/data", while an existing
    // folder is taken as it is.
    Folder->setText(info.isDir() ? request.LocalPath : info.path());
    const bool local = request.ActiveSource == kvSourceLocal;
    // The local row also shows when the request starts on the local source, whatever
    // LocalTabVisible says, so the button checked below is never a hidden one.
    for (QWidget* w : {static_cast<QWidget*>(Local), static_cast<QWidget*>(Folder), static_cast<QWidget*>(browse)})
      w->setVisible(request.LocalTabVisible || local);
    (local ? Local : Server)->setChecked(true);
    connect(browse, &QToolButton::clicked, this, [this] {
      const QString dir = KvAskFolder(this, QStringLiteral("Папка"), Folder->text());
      if (!dir.isEmpty()) {
        Folder->setText(dir);
        // Picking a folder also switches the choice to local; a cancelled folder dialog changes
        // neither the text nor the choice.
        Local->setChecked(true);
      }
    });
  }
  QRadioButton* Server;
  QRadioButton* Local;
  QLineEdit* Folder;
};

bool PlainChoose(QWidget* parent, const TkvSaveAsRequest& request, TkvSaveAsDestination& destination) {
  TkvStandartDialog dialog(parent);
  dialog.setWindowTitle(QStringLiteral("Сохранить как"));
  auto* chooser = new TPlainChooser(request);
  dialog.SetControl(chooser);
  if (!dialog.Execute()) return false;
  if (chooser->Local->isChecked()) {
    // A local choice with no folder counts as a cancel, and the destination is left untouched.
    if (chooser->Folder->text().isEmpty()) return false;
    destination.Source = kvSourceLocal;
    destination.LocalFolder = chooser->Folder->text();
  } else {
    destination.Source = kvSourceServer;
    // The plain chooser shows no server tree, so the folder id it was given goes back unchanged.
    destination.FolderId = request.SelectedId;
  }
  return true;
}

}  // namespace kv_calcsavedestination_impl

TkvSaveAsChooser SetKvSaveAsChooser(TkvSaveAsChooser chooser) {
  return std::exchange(kv_calcsavedestination_impl::Chooser(), std::move(chooser));
}

bool ChooseSaveAsDestination(QWidget* parent, const TkvSaveAsRequest& request, TkvSaveAsDestination& destination) {
  using namespace kv_calcsavedestination_impl;
  if (Chooser()) return Chooser()(parent, request, destination);
  return PlainChoose(parent, request, destination);
}

TkvSaveFileAsker SetKvCalcSaveFileAsker(TkvSaveFileAsker asker) {
  return std::exchange(kv_calcsavedestination_impl::Asker(), std::move(asker));
}

bool AskCalcSaveFile(QWidget* parent, const QString& folder, const QString& extension, QString& fileName) {
  using namespace kv_calcsavedestination_impl;
  // The suffix loses its dot while the filter keeps it: ".krrtef" gives "krrtef" and "*.krrtef".
  const QString suffix = extension.startsWith(QLatin1Char('.')) ? extension.mid(1) : extension;
  const QString filter = QStringLiteral("Файл расчёта Rudoded (*%1)").arg(extension);
  const QString chosen = Asker() ? Asker()(parent, folder, fileName, suffix, filter)
                                 : KvAskSaveFileDialog(parent, folder, fileName, suffix, filter);
  // On a cancel fileName keeps the name proposed by the caller.
  if (chosen.isEmpty()) return false;
  fileName = chosen;
  return true;
}
