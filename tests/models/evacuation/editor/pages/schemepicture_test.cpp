// The scheme saved as an EMF file from the page's button (mend: the file held an empty
// picture): read back with emf2svg-conv it shows every plot's box in its kind's colour with
// its name, the links and the legend; the same drawing on an image matches the reference.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>

#include "models/common/gui/kv_schemecommands.h"
#include "models/evacuation/editor/kv_eteitschemepicture.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "pages_fixture.h"
#include "support/kv_test_widgets.h"

namespace eteitpages_test {

// The metafile as SVG text; empty with the reason on failure.
QString ToSvg(const QString& emf, QString* failure) {
  const QString converter = QStandardPaths::findExecutable(QStringLiteral("emf2svg-conv"));
  if (converter.isEmpty()) {
    *failure = QStringLiteral("emf2svg-conv is missing (scripts/install-deps.sh)");
    return {};
  }
  const QString out = emf + QStringLiteral(".svg");
  QProcess p;
  p.start(converter, {QStringLiteral("-i"), emf, QStringLiteral("-o"), out});
  if (!p.waitForFinished(60000) || p.exitCode() != 0) {
    *failure = QString::fromUtf8(p.readAllStandardError());
    return {};
  }
  QFile f(out);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

QStringList Texts(const QString& svg) {
  static const QRegularExpression text(QStringLiteral("<text[^>]*><!\\[CDATA\\[(.*?)\\]\\]></text>"));
  QStringList out;
  for (auto it = text.globalMatch(svg); it.hasNext();) out << it.next().captured(1);
  return out;
}

// Filled shapes of a colour (#RRGGBB, as the converter writes it).
int Fills(const QString& svg, const QString& colour) {
  return static_cast<int>(svg.count(QRegularExpression(QStringLiteral("fill=\"%1\"").arg(colour), QRegularExpression::CaseInsensitiveOption)));
}

class EteItSchemePicture : public EteItPages {
protected:
  void SetUp() override {
    EteItPages::SetUp();
    // 1 → 2 → 3 and 4 → 3 beside, 2 crowded
    Four = static_cast<T_kv_EteItPlot*>(Model->Plots->AddItem(false));
    Four->SetName(QStringLiteral("4"));
    Four->LinkTo(P[2], false, 0);
    P[1]->Congested = true;
    FOldAsker = SetKvSchemePictureAsker([this](QWidget*, const QString&, const QString& name, const QString&,
                                               const QString&) {
      Proposed = name;
      return Dir.filePath(QStringLiteral("схема.emf"));
    });
  }
  void TearDown() override {
    SetKvSchemePictureAsker(FOldAsker);
    EteItPages::TearDown();
  }
  T_kv_EteItPlot* Four = nullptr;
  QTemporaryDir Dir;
  QString Proposed;
  TkvSaveFileAsker FOldAsker;
};

TEST_F(EteItSchemePicture, SavedFileShowsEveryBoxNameLinkAndTheLegend) {
  Show(true, true);
  ASSERT_NE(Scheme->SchemePanel(), nullptr);
  Scheme->SchemePanel()->Extents();
  const QRect drawn = P[0]->SchemeRect;
  ASSERT_TRUE(Scheme->sb_save_shema->sb_dop2->isEnabled());
  QTest::mouseClick(Scheme->sb_save_shema->sb_dop2, Qt::LeftButton);
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  EXPECT_EQ(Proposed, QStringLiteral("Схема_к_расчету_Страницы.emf"));
  const QString file = Dir.filePath(QStringLiteral("схема.emf"));
  ASSERT_TRUE(QFile::exists(file));
  QString failure;
  const QString svg = ToSvg(file, &failure);
  ASSERT_FALSE(svg.isEmpty()) << failure.toStdString();
  const QStringList texts = Texts(svg);
  for (const char* name : {"1", "2", "3", "4"}) EXPECT_TRUE(texts.contains(QString::fromLatin1(name))) << name;
  for (const char* caption : {"Расчётная схема эвакуации", "Условные обозначения", "Начальный участок",
                              "Конечный участок", "Участок с задержкой", "Конечный участок с задержкой", "Проём",
                              "Участок с людьми", "Участок со скоплением 6 минут и более"})
    EXPECT_TRUE(texts.contains(QString::fromUtf8(caption))) << caption;
  // boxes: two start plots (green) and the legend's, one exit (red) and the legend's two and
  // the half of kind 4, the crowd's orange frame for plot 2 and the legend's
  EXPECT_EQ(Fills(svg, QStringLiteral("#00FF00")), 2 + 1);
  EXPECT_EQ(Fills(svg, QStringLiteral("#FF0000")), 1 + 2);
  EXPECT_EQ(Fills(svg, QStringLiteral("#FF8000")), 1 + 1);
  // the panel's hit tests work on its own layout again after the picture's
  Scheme->SchemePanel()->Extents();
  EXPECT_EQ(P[0]->SchemeRect, drawn);
}

TEST_F(EteItSchemePicture, ImageMatchesTheReference) {
  const QImage image = KvEteItSchemeImage(*Model->Plots, Model->Links, TkvSchemeFont::shared());
  ASSERT_FALSE(image.isNull());
  EXPECT_TRUE(kvtest::CompareWithReference(image, QStringLiteral("models/evacuation/editor/pages/scheme_picture")));
}

}  // namespace eteitpages_test
