#include "shell/mainwindow/kv_msgvisualeffects.h"

#include <QAction>
#include <QTabWidget>

#include "shell/mainwindow/kv_f_main.h"
#include "shell/mainwindow/kv_mainmenu.h"

TkvMsgVisualEffects::TkvMsgVisualEffects(Tf_kv_MainForm* form) : FForm(form) {
  if (form && form->MessagesItem) {
    FCaption = form->MessagesItem->text();
    FImageIndex = KvItemImage(form->MessagesItem);
  }
}

TkvMsgVisualEffects::~TkvMsgVisualEffects() = default;

void TkvMsgVisualEffects::MessengerChanged(int code) {
  TkvMessengerClient::MessengerChanged(code);
  switch (code) {
    case KvMessengerCode::Attached:
    case KvMessengerCode::Detached:
    case KvMessengerCode::MessagesChanged:
    case KvMessengerCode::UnreadChanged:
      Refresh();
      break;
    default:
      break;
  }
}

void TkvMsgVisualEffects::Refresh() { Apply(Messenger() == nullptr); }

void TkvMsgVisualEffects::Apply(bool detached) {
  FDetached = detached;
  QString text = FCaption;
  const int unread = detached || !Messenger() ? 0 : Messenger()->UnreadCount();
  if (unread > 0) text += QStringLiteral(" (") + QString::number(unread) + QLatin1Char(')');
  if (!FForm) return;
  if (QAction* item = FForm->MessagesItem) {
    item->setText(text);
    KvSetItemImage(item, FImageIndex);
  }
  if (FForm->MessagesTab && FForm->MainTabs) {
    const int index = FForm->MainTabs->indexOf(FForm->MessagesTab);
    if (index >= 0) FForm->MainTabs->setTabText(index, text);
  }
}
