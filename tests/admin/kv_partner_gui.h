#pragma once
// Driving the partner programme's windows as the user does: modal windows are answered
// once they are up (a timer fires inside their exec()), and the partner test fixture
// with templates small enough to compare.

#include <QApplication>
#include <QDate>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "admin/kv_partnerdocs.h"
#include "admin/kv_partners.h"
#include "core/gui/kv_data.h"
#include "core/kv_appparams.h"
#include "core/kv_application.h"
#include "kv_partner_fixture.h"
#include "support/kv_test_widgets.h"

namespace kvtest {

// With KV_PARTNER_SCREENS naming a folder, the widget's picture is saved there (for the
// documentation; nothing is compared).
inline void SaveScreen(QWidget* widget, const QString& name) {
  const QString dir = qEnvironmentVariable("KV_PARTNER_SCREENS");
  if (dir.isEmpty()) return;
  QCoreApplication::processEvents();
  widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Acts on the next modal window of class T once it is up. A window the act leaves open
// fails the test after a while and is closed (FailIfStillOpen); when no T comes up, the
// modal window up instead is closed too, so the caller's exec() returns.
template <class T>
void OnModal(std::function<void(T*)> act, int triesLeft = 300) {
  QTimer::singleShot(triesLeft == 300 ? 0 : 10, [act, triesLeft] {
    QWidget* modal = QApplication::activeModalWidget();
    auto* window = qobject_cast<T*>(modal);
    if (!window) {
      if (triesLeft > 0) {
        OnModal<T>(act, triesLeft - 1);
        return;
      }
      ADD_FAILURE() << "no " << T::staticMetaObject.className() << " came up"
                    << (modal ? ", instead " + std::string(modal->metaObject()->className()) : std::string());
      if (modal) modal->close();
      return;
    }
    const QPointer<QWidget> still(window);
    act(window);
    if (still) FailIfStillOpen(window, QString::fromLatin1(T::staticMetaObject.className()));
  });
}

class PartnerGuiTest : public PartnerServerTest {
protected:
  void SetUp() override {
    PartnerServerTest::SetUp();
    ResetStoredLayout();
    TkvPCTemplates* t = PCTemplates();
    t->Contract = QStringLiteral("<p>№%ORDERNUM% %AGENT_NAME_1%</p>");
    t->Report = QStringLiteral("<p>%REPORT_FD_DD_MM_YYYY%</p>%kv.queryRes.begin[%queryRes.RowCounter|%queryRes.login]"
                               "%kv.queryRes.end");
    t->BonusDetails = QStringLiteral("<p>Детализация %REPORT_LD_DD_MM_YYYY%</p>%kv.queryRes.begin"
                                     "[%queryRes.pctb_amount]%kv.queryRes.end");
    t->AgencyRegister = QStringLiteral("<p>Реестр %REPORT_LD_DD_MM_YYYY%</p>%kv.queryRes.begin"
                                       "[%queryRes.RowCounter|%queryRes.login]%kv.queryRes.end");
  }
  void TearDown() override {
    *PCTemplates() = TkvPCTemplates();
    PartnerServerTest::TearDown();
  }
  // The program's ini keeps what earlier runs stored: list widths sized to the content, first pages.
  static void ResetStoredLayout() {
    TkvAppParams* params = KvApplication()->Params();
    for (const char* key : {"Contracts", "PartnerPage", "DetailsPage"})
      params->WriteInteger(QStringLiteral("PartnersAdmin"), QLatin1String(key), 0);
    for (const char* key : {"Users", "Page"}) params->WriteInteger(QStringLiteral("Partners"), QLatin1String(key), 0);
  }
  // The program's pictures: tool-button images and the grids' state images (the payment
  // records' ticks are drawn and hit-tested with them).
  TKvData Pictures;
  // A day of the current month as the server reads it.
  static std::string ThisMonth(int day) {
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-")).toStdString() +
           QStringLiteral("%1 10:00").arg(day, 2, 10, QLatin1Char('0')).toStdString();
  }
};

}  // namespace kvtest
