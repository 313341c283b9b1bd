// The windows a user opens from the network editor's report list stay on the smallest screen
// the program supports (1016 pixels wide at the pinned font, scaled with the desktop's font)
// however long the calculation's name is: the order dialog when ordering and viewing, and
// the download window. Grabs go to the screenshots folder as net_fit_*.png.

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "calc/kv_test_mobilitygroups.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/network/gui/u_f_net_model_report.h"
#include "models/network/gui/u_fr_net_model.h"
#include "support/kv_test_messages.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_f_httpdownloadfile.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_stringgrid.h"
#include "ui/kv_uiscale.h"

namespace net_dialog_fit_test {

// The longest names a calculation may have: one word, and words with blanks.
QString OneWord() { return QString(255, QChar(u'Ж')); }
QString Words() {
  QString s;
  while (s.size() < 255) s += QStringLiteral("Склад готовой продукции ");
  return s.left(255);
}

// The window is no larger than the smallest screen, every visible button of it lies inside
// it, and no text in it is cut.
void ExpectFits(QWidget* window, const QString& shot) {
  QApplication::processEvents();
  const QSize screen(KvScaled(1016, window), KvScaled(741, window));
  EXPECT_LE(window->frameGeometry().width(), screen.width()) << shot.toStdString();
  EXPECT_LE(window->frameGeometry().height(), screen.height()) << shot.toStdString();
  for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
    if (!b->isVisibleTo(window)) continue;
    const QRect r(b->mapTo(window, QPoint(0, 0)), b->size());
    EXPECT_TRUE(window->rect().contains(r)) << shot.toStdString() << ": " << b->objectName().toStdString() << " at "
                                            << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
  }
  const QStringList clipped = kvtest::ClippedTexts(window);
  EXPECT_TRUE(clipped.isEmpty()) << shot.toStdString() << ": " << clipped.join('|').toStdString();
  kvtest::Snapshot(window).save(kvtest::ScreenshotDir() + QStringLiteral("/net_fit_") + shot + QStringLiteral(".png"));
}

// Runs `step` on the first modal window of type W, then closes it.
template <class W>
void WhenModal(std::function<void(W*)> step, bool* seen) {
  auto* poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll, step, seen] {
    auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
    if (!w || !w->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    *seen = true;
    step(w);
    w->reject();
  });
  poll->start();
}

// The download window reaches the state within a few seconds.
bool Ends(TF_kv_HttpDownloadFile* d, const QString& state) {
  for (int i = 0; i < 500 && d->l_state->text() != state; ++i) QTest::qWait(10);
  return d->l_state->text() == state;
}

class NetDialogFit : public ::testing::Test {
protected:
  void SetUp() override {
    FOldAnswerer = SetKvMessageAnswerer(kvtest::RecordingAnswerer(FErrors, FInfos, FQuestions, FAnswerYes));
    ASSERT_TRUE(FDir.isValid());
    kvtest::LoadGroupsFromCache(GetMobilityGroups(false), FDir.filePath(QStringLiteral("groups.kvc")),
                                {{1, QStringLiteral("М1"), QString(), 0.1, 1, {true, true, true, true, true, true}}});
    FOldCache = SetHttpDownloadCacheFolder(FDir.filePath(QStringLiteral("cache")));
  }
  void TearDown() override {
    SetHttpDownloadCacheFolder(FOldCache);
    SetKvMessageAnswerer(FOldAnswerer);
  }

  // A shown editor of a calculation of that name with one finished order of the same name,
  // its local copy already there (the window shows it loaded, no server needed).
  void Open(Tfr_net_model_& frame, const QString& name) {
    frame.resize(1073, 474);
    frame.show();
    frame.edit_calc(QString(), QStringLiteral("folder"), {});
    frame.write_right = true;
    frame.calc->name = name;
    _RARADURU_NET_MODEL_FILES_REPORT_OPTIONS order;
    order.id = QStringLiteral("11");
    order.filename = name;
    order.status = order.status_text = QStringLiteral("READY");
    order.options.fileFormat = QStringLiteral("DOCX");
    frame.calc->reports.items() = {order};
    frame.fill_report_grid();
    frame.sg_files_report_options->sg()->SetRow(1);
    QDir().mkpath(HttpDownloadCacheFolder());
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty()) version = QStringLiteral("0.0.0.0");
    QFile copy(HttpDownloadCacheFolder() + MakeSafeFileName(version, 0) + QStringLiteral("_HTTP_FILE_11"));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write("PK report");
  }

  TkvMessageAnswerer FOldAnswerer;
  QStringList FErrors, FInfos, FQuestions;
  bool FAnswerYes = true;
  QTemporaryDir FDir;
  QString FOldCache;
};

// Mend: the download window's file name wraps (at blanks where it can, anywhere where it
// must) instead of stretching the window to the name's one-line width.
TEST_F(NetDialogFit, LongNamesKeepTheOrderDialogAndTheDownloadWindowOnTheSmallestScreen) {
  const struct {
    const char* shot;
    QString name;
  } cases[] = {{"one_word", OneWord()}, {"words", Words()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shot);
    const QString shot = QString::fromLatin1(c.shot);
    Tfr_net_model_ frame;
    Open(frame, c.name);
    if (HasFatalFailure()) return;
    Tj_fr_sb_control_* bar = frame.sg_files_report_options->j_fr_sb_control_1;

    bool seen = false;
    WhenModal<TF_kv_HttpDownloadFile>(
        [&](TF_kv_HttpDownloadFile* d) {
          ASSERT_TRUE(Ends(d, kvsHttpDownloadLoaded));
          EXPECT_EQ(d->doc_name->text(), c.name + QStringLiteral(".docx"));
          ExpectFits(d, QStringLiteral("download_") + shot);
        },
        &seen);
    QTest::mouseClick(bar->sb_ok, Qt::LeftButton);
    EXPECT_TRUE(seen);

    seen = false;
    WhenModal<Tf_net_model_report>(
        [&](Tf_net_model_report* d) {
          EXPECT_EQ(d->e_filename->e_text->text(), c.name);
          ExpectFits(d, QStringLiteral("order_view_") + shot);
        },
        &seen);
    QTest::mouseClick(bar->sb_view, Qt::LeftButton);
    EXPECT_TRUE(seen);

    seen = false;
    WhenModal<Tf_net_model_report>(
        [&](Tf_net_model_report* d) {
          EXPECT_EQ(d->windowTitle(), QStringLiteral("Создание заказа на отчёт"));
          ExpectFits(d, QStringLiteral("order_new_") + shot);
        },
        &seen);
    QTest::mouseClick(bar->sb_insert, Qt::LeftButton);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
  }
}

// The same at the desktop's larger fonts, straight through the window the editor opens.
TEST_F(NetDialogFit, TheDownloadWindowFitsAtTheDesktopsFontSizes) {
  kvtest::AtDesktopFontSizes([&](double points) {
    for (const QString& name : {OneWord(), Words()}) {
      bool seen = false;
      WhenModal<TF_kv_HttpDownloadFile>(
          [&](TF_kv_HttpDownloadFile* d) {
            ASSERT_TRUE(Ends(d, kvsHttpDownloadFailed));
            const char* kind = name.contains(u' ') ? "words" : "one_word";
            ExpectFits(d, QStringLiteral("download_%1pt_%2").arg(points).arg(QLatin1String(kind)));
          },
          &seen);
      // no server: the window shows the name and the failure
      ShowHttpDownloadDialog(QStringLiteral("http://127.0.0.1:9/rudoded-war/getreport/") + name +
                                 QStringLiteral(".docx?id=12"),
                             QStringLiteral("12"));
      EXPECT_TRUE(seen);
    }
  });
}

}  // namespace net_dialog_fit_test
