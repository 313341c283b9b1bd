/*
 * Builds a dialog form around a titled check list, sizes it to the screen and exposes the list to
 * callers; the title goes to the frame.
 */
#include "ui/kv_dialogchecklistbox.h"

#include <QGuiApplication>
#include <QScreen>

#include "ui/kv_f_standarddialog.h"
#include "ui/kv_fr_titledwrappers.h"

TkvDialogCheckListBox::TkvDialogCheckListBox(QObject* owner) : TkvCustomDialog(owner) {
  TkvStandartDialog* form = Form();
  Frame = new TFr_kv_TitledCheckListBox();
  Frame->setObjectName(QStringLiteral("Frame"));
  Frame->GetSearch(false);
  form->SetControl(Frame);
  CheckListBox = Frame->GetCheckListBox();
  QScreen* screen = QGuiApplication::primaryScreen();
  // A 1920 x 1080 screen gives a form of 576 x 756; without a screen the fallback gives 307 x 538.
  const QSize area = screen ? screen->geometry().size() : QSize(1024, 768);
  form->resize(qRound(area.width() * 0.3), qRound(area.height() * 0.7));
  // Placed under the dialog's own name, not the frame's.
  form->SettingsKey = QStringLiteral("KvDialog:TkvDialogCheckListBox");
}

TkvDialogCheckListBox::~TkvDialogCheckListBox() = default;

void TkvDialogCheckListBox::SetTitle(const QString& text) { Frame->SetTitle(text); }
