#include "admin/kv_fr_messenger.h"

#include <QLabel>
#include <QVBoxLayout>

TFr_kv_Messenger::TFr_kv_Messenger(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("Fr_kv_Messenger"));
  auto* layout = new QVBoxLayout(this);
  FLabel = new QLabel(this);
  FLabel->setAlignment(Qt::AlignCenter);
  FLabel->setWordWrap(true);
  layout->addWidget(FLabel);
  UpdateText();
}

TFr_kv_Messenger::~TFr_kv_Messenger() { SetMessenger(nullptr); }

void TFr_kv_Messenger::SetActive(bool value) {
  FActive = value;
  UpdateText();
}

QString TFr_kv_Messenger::StateText() const { return FLabel->text(); }

void TFr_kv_Messenger::MessengerChanged(int code) {
  if (code != KvMessengerCode::Delivered) UpdateText();
}

void TFr_kv_Messenger::UpdateText() {
  const TkvMessenger* messenger = Messenger();
  if (!messenger || !messenger->Started()) {
    FLabel->setText(QStringLiteral("Сообщения недоступны: нет связи с сервером сообщений."));
    return;
  }
  const int unread = messenger->UnreadCount();
  FLabel->setText(unread > 0 ? QStringLiteral("Непрочитанных сообщений: %1").arg(unread)
                             : QStringLiteral("Новых сообщений нет."));
}
