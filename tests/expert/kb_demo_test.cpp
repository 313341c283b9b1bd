// The demo knowledge base of ./run.sh reads as a real one: loaded into this server under
// ids of the test's own, inside a transaction that is rolled back, every question asks
// something in words (no text names its answer type) and every choice offers its options
// as the schema stores them, one per option.

#include <gtest/gtest.h>

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QUuid>

#include "expert/kv_esanswertext.h"
#include "kb_fixture.h"
#include "support/kv_test_env.h"

namespace kb_demo_test {

class KbDemo : public kbtest::KbTest {};

TEST_F(KbDemo, QuestionsAskInWordsAndChoicesOfferEachOption) {
  QFile file(kvtest::SourceDir() + QStringLiteral("/server/demo/70_knowledge_base.sql"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QString sql = QString::fromUtf8(file.readAll());
  // the server may hold the demo already: the script runs again under new ids
  static const QRegularExpression demoId(QStringLiteral("\\bb7000000-0000-4000-8000-[0-9a-f]{12}\\b"));
  QHash<QString, QString> ids;
  QString mapped;
  qsizetype at = 0;
  for (auto it = demoId.globalMatch(sql); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    QString& id = ids[m.captured(0)];
    if (id.isEmpty()) id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    mapped += sql.mid(at, m.capturedStart() - at) + id;
    at = m.capturedEnd();
  }
  mapped += sql.mid(at);
  Scalar("BEGIN");
  Scalar(mapped.toStdString());
  const QString rows = Q(QStringLiteral("SELECT string_agg(question_type || '|' || sh_knowledge_base.fn_kb_eval(alg_show) "
                                        "|| '|' || coalesce(sh_knowledge_base.fn_kb_eval(alg_answers), ''), E'\\n' "
                                        "ORDER BY sort) FROM sh_knowledge_base.tbl_questions_c WHERE xmin::text = txid_current()::text"));
  Scalar("ROLLBACK");

  const QStringList lines = rows.split('\n');
  ASSERT_EQ(lines.size(), 15) << rows.toStdString();
  for (const QString& line : lines) {
    const QStringList parts = line.split('|');
    ASSERT_EQ(parts.size(), 3) << line.toStdString();
    const QString keyword = parts[0].section(':', 0, 0).trimmed();
    EXPECT_FALSE(parts[1].contains(keyword)) << line.toStdString();
    EXPECT_TRUE(parts[1].contains(QRegularExpression(QStringLiteral("[а-яА-Я]{3}")))) << line.toStdString();
    if (keyword == u"RADIO_GROUP" || keyword == u"CHECK_GROUP") {
      const QStringList options = ParseAnswerOptionsList(parts[2]);
      EXPECT_GE(options.size(), 3) << line.toStdString();
      for (const QString& option : options) EXPECT_FALSE(option.contains(';')) << line.toStdString();
    }
  }
}

}  // namespace kb_demo_test
