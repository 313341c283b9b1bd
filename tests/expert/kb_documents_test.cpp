// Regulatory documents, their clauses and the report structure against the stand-in:
// the two tables opening each other once, zero dates sent as NULL, clauses rebound
// between documents and report parts closing exactly the tables that showed them,
// lookups of a cited clause, and report parts whose rows point in a circle.

#include <gtest/gtest.h>

#include <QDate>
#include <QStringList>

#include <algorithm>
#include <cmath>

#include "core/kv_convert.h"
#include "db/kv_dbfields.h"
#include "expert/kv_kbdocuments.h"
#include "expert/kv_knowledgebase.h"
#include "kb_fixture.h"
#include "support/kv_statement_log.h"

namespace kb_documents_test {

using kbtest::KbTest;

// Edits regulatory documents, their clauses and the report tree through the knowledge base's
// tables, then checks what the server stored and which tables stayed open. A typical test inserts
// its rows with raw SQL on the owner's connection, opens the tables and finds the objects by the
// ids those inserts returned. Document and report part names carry the fixture's tag, by which
// teardown deletes them, while clause numbers carry none. The statement log shows how often a view
// was read, and GetActive shows which clause tables a move has closed.
int CountContaining(const QStringList& sql, const QString& part) {
  return static_cast<int>(std::count_if(sql.begin(), sql.end(), [&](const QString& s) { return s.contains(part); }));
}

class KbDocuments : public KbTest {
protected:
  // The name is pasted between quotes without escaping, so one holding an apostrophe would break
  // the statement.
  QString MakeDocument(const QString& name) {
    return Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_sys_s_doc (short_name, num) VALUES ('%1', '1') RETURNING id")
                 .arg(T(name)));
  }
  // The parent goes in as a piece of SQL, not as a value: the default is the bare word NULL for a
  // top node, and a caller giving an id must add the quotes itself.
  QString MakeReportPart(const QString& title, const QString& parent = QStringLiteral("NULL")) {
    return Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_sys_s_report_part_fs (title, id_parent) VALUES ('%1', "
                            "%2) RETURNING id")
                 .arg(T(title), parent));
  }
  // The document id is quoted here, but the report part must come already quoted or as NULL.
  QString MakePart(const QString& document, const QString& num, const QString& reportPart = QStringLiteral("NULL")) {
    return Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_sys_s_doc_part (id_doc, num, id_report_part_fs) VALUES "
                            "('%1', '%2', %3) RETURNING id")
                 .arg(document, num, reportPart));
  }
  // The cast is unchecked and most callers use the result at once, so the documents must be open
  // and hold the id.
  T_kv_FSRStructure* Document(const QString& id) {
    return static_cast<T_kv_FSRStructure*>(KnowledgeBase()->Documents()->FindByID(id));
  }
  T_kv_ReportPart* Node(const QString& id) {
    return static_cast<T_kv_ReportPart*>(KnowledgeBase()->ReportParts()->FindByID(id));
  }
};

TEST_F(KbDocuments, DocumentsAndReportPartsOpenEachOtherOnce) {
  for (const bool documentsFirst : {true, false}) {
    SCOPED_TRACE(documentsFirst ? "documents first" : "report parts first");
    // Both tables must start closed in each round; left open by the first round, they would send
    // nothing in the second and the counts would be 0.
    FreeKnowledgeBase();
    kvtest::StatementLog log;
    TKnowledgeBase* kb = KnowledgeBase();
    if (documentsFirst)
      kb->Documents()->Open(false);
    else
      kb->ReportParts()->Open(false);
    EXPECT_TRUE(kb->Documents()->GetActive());
    EXPECT_TRUE(kb->ReportParts()->GetActive());
    // The semicolon ends the view's name, so a longer name with the same beginning is not counted.
    // Two matches would mean that the tables had loaded each other in a circle.
    EXPECT_EQ(CountContaining(log.Sql, QStringLiteral("vw_kv_sys_s_doc;")), 1);
    EXPECT_EQ(CountContaining(log.Sql, QStringLiteral("vw_kv_sys_s_report_part_fs;")), 1);
  }
}

// A zero date means "none": it is written as NULL, not as 30.12.1899.
TEST_F(KbDocuments, NewDocumentBeginsTodayAndItsZeroDateTravelsAsNull) {
  T_kv_FSRStructureTable* documents = KnowledgeBase()->Documents();
  documents->Open(false);
  auto* document = static_cast<T_kv_FSRStructure*>(documents->AddItem(false));
  // A date is a count of days with the time as its fraction, so floor turns 45000.75 into 45000,
  // the start of the day.
  EXPECT_EQ(document->DateBegin, std::floor(NowAsDateTime()));
  EXPECT_EQ(document->DateEnd, 0);
  document->ShortName = T("СП 1.13130");
  // The apostrophe, the backslash and the guillemets must come back unchanged in the query below,
  // which compares the whole name.
  document->FullName = QStringLiteral("Свод правил «Эвакуационные пути», ред. O'Neil \\ 2020");
  TkvDBFields fields;
  // Writing into a loose field list shows which values a post would send before anything reaches
  // the server.
  document->WriteFields(&fields);
  EXPECT_TRUE(fields.FieldByName(QStringLiteral("date_end"))->IsNull());
  EXPECT_FALSE(fields.FieldByName(QStringLiteral("date_begin"))->IsNull());
  EXPECT_EQ(fields.Fields(2)->Name(), QStringLiteral("num"));  // no id for a new row
  ASSERT_TRUE(document->Post());
  documents->Refresh();
  const QString id = Q(QStringLiteral("SELECT id FROM sh_knowledge_base.tbl_sys_s_doc WHERE short_name = '%1'")
                           .arg(T("СП 1.13130")));
  EXPECT_EQ(Q(QStringLiteral("SELECT (date_end IS NULL)::text || '|' || date_begin::date::text || '|' || full_name FROM "
                             "sh_knowledge_base.tbl_sys_s_doc WHERE id = '%1'")
                  .arg(id)),
            QStringLiteral("true|%1|Свод правил «Эвакуационные пути», ред. O'Neil \\ 2020")
                .arg(QDate::currentDate().toString(Qt::ISODate)));
  T_kv_FSRStructure* back = Document(id);
  ASSERT_NE(back, nullptr);
  // The stored NULL turns back into 0 on loading, which closes the round trip.
  EXPECT_EQ(back->DateEnd, 0);
  EXPECT_EQ(back->DateBegin, std::floor(NowAsDateTime()));
}

TEST_F(KbDocuments, NewPartTakesItsOwnersIdAndRebindingClosesTheRightTables) {
  const QString a = MakeDocument(QStringLiteral("A"));
  const QString b = MakeDocument(QStringLiteral("B"));
  const QString r = MakeReportPart(QStringLiteral("R"));
  const QString shown = MakePart(a, QStringLiteral("1"), QStringLiteral("'%1'").arg(r));
  const QString own = MakePart(a, QStringLiteral("2"));
  KnowledgeBase()->Documents()->Open(false);
  T_kv_FSRStructurePartTable* partsA = Document(a)->Parts();
  T_kv_FSRStructurePartTable* partsB = Document(b)->Parts();
  T_kv_FSRStructurePartTable* partsR = Node(r)->Parts();
  // Each move closes some of these tables, so all three are opened again before the next;
  // otherwise a table closed earlier would pass for one closed by the move.
  const auto openAll = [&] {
    for (TkvTable* t : {partsA, partsB, partsR}) t->Open(false);
  };
  openAll();
  // A clause added through an owner's table gets only that owner's id: here the document is set
  // and the report part stays empty, and below it is the other way round.
  auto* inDocument = static_cast<T_kv_FSRStructurePart*>(partsA->AddItem(false));
  EXPECT_EQ(inDocument->DocumentID(), a);
  EXPECT_TRUE(inDocument->ReportPartID().isEmpty());
  EXPECT_EQ(inDocument->GetDocument(), Document(a));
  auto* inReport = static_cast<T_kv_FSRStructurePart*>(partsR->AddItem(false));
  EXPECT_EQ(inReport->ReportPartID(), r);
  EXPECT_EQ(inReport->GetReportPartTitle(), T("R"));
  EXPECT_TRUE(inReport->DocumentID().isEmpty());
  // The two added clauses were never posted; reloading brings both tables back to the stored rows
  // before the moves begin.
  partsA->Refresh();
  partsR->Refresh();

  struct Move {
    const char* What;
    T_kv_FSRStructurePartTable* ShownIn;
    QString Part;
    bool AClosed, BClosed, RClosed;
  };
  // The table holding the edited clause stays open, while the others that lose or gain it close.
  // Moved from A to B while shown in R, the clause closes A and B; moved while shown in A, it
  // closes only B.
  const Move moves[] = {
      {"a part shown in a report part", partsR, shown, true, true, false},
      {"a part inside its own document", partsA, own, false, true, false},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(m.What);
    openAll();
    auto* part = static_cast<T_kv_FSRStructurePart*>(m.ShownIn->FindByID(m.Part));
    ASSERT_NE(part, nullptr);
    part->SetDocumentID(a);  // the same id: nothing closes
    EXPECT_TRUE(partsA->GetActive() && partsB->GetActive() && partsR->GetActive());
    part->SetDocumentID(b);
    EXPECT_EQ(part->DocumentID(), b);
    EXPECT_EQ(partsA->GetActive(), !m.AClosed);
    EXPECT_EQ(partsB->GetActive(), !m.BClosed);
    EXPECT_EQ(partsR->GetActive(), !m.RClosed);
    // Without the post the move would live only in memory, and the next opening of B would not
    // show the clause.
    ASSERT_TRUE(part->Post());
  }
  partsB->Open(false);
  EXPECT_NE(partsB->FindByID(shown), nullptr);
  EXPECT_NE(partsB->FindByID(own), nullptr);
}

TEST_F(KbDocuments, RebindingAPartToAnotherReportPartClosesTheRightTables) {
  const QString a = MakeDocument(QStringLiteral("A"));
  const QString r1 = MakeReportPart(QStringLiteral("R1"));
  const QString r2 = MakeReportPart(QStringLiteral("R2"));
  const QString inDocument = MakePart(a, QStringLiteral("1"), QStringLiteral("'%1'").arg(r1));
  const QString inReport = MakePart(a, QStringLiteral("2"), QStringLiteral("'%1'").arg(r1));
  // Opening the report parts opens the documents too, so Document(a) can be looked up on the next
  // line.
  KnowledgeBase()->ReportParts()->Open(false);
  T_kv_FSRStructurePartTable* partsA = Document(a)->Parts();
  T_kv_FSRStructurePartTable* parts1 = Node(r1)->Parts();
  T_kv_FSRStructurePartTable* parts2 = Node(r2)->Parts();
  struct Move {
    const char* What;
    T_kv_FSRStructurePartTable* ShownIn;
    QString Part;
    bool AClosed, R1Closed, R2Closed;
  };
  // Here the report part changes and the document does not, so A stays open in both cases. R1
  // loses the clause and closes unless it is the table being edited; R2 gains it and closes both
  // times.
  const Move moves[] = {
      {"a part shown in its document", partsA, inDocument, false, true, true},
      {"a part inside its own report part", parts1, inReport, false, false, true},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(m.What);
    for (TkvTable* t : {partsA, parts1, parts2}) t->Open(false);
    auto* part = static_cast<T_kv_FSRStructurePart*>(m.ShownIn->FindByID(m.Part));
    ASSERT_NE(part, nullptr);
    part->SetReportPartID(r2);
    // The title follows the new id at once, before the post.
    EXPECT_EQ(part->GetReportPartTitle(), T("R2"));
    EXPECT_EQ(partsA->GetActive(), !m.AClosed);
    EXPECT_EQ(parts1->GetActive(), !m.R1Closed);
    EXPECT_EQ(parts2->GetActive(), !m.R2Closed);
    ASSERT_TRUE(part->Post());
  }
  parts2->Open(false);
  EXPECT_EQ(parts2->GetCount(), 2);
}

TEST_F(KbDocuments, CitedPartIsFoundOpeningOnlyTheDocumentsBeforeIt) {
  QString documents[4];
  for (int i = 0; i < 4; ++i) documents[i] = MakeDocument(QString::number(i + 1));
  // The clause sits in the third of four documents, so a search that stops at its hit leaves the
  // fourth unopened.
  const QString part = MakePart(documents[2], QStringLiteral("5.2.1"));
  TKnowledgeBase* kb = KnowledgeBase();
  struct Text {
    QString Text;
    bool Found;
  };
  // Blanks around the id are accepted, but the comma, the closing bracket and the id itself are
  // required.
  const Text texts[] = {
      {QStringLiteral("см. (doc_part,  %1 ) и далее").arg(part), true},
      {QStringLiteral("см. (doc_part,%1").arg(part), false},
      {QStringLiteral("см. (doc_part %1)").arg(part), false},
      {QStringLiteral("(doc_part,)"), false},
  };
  for (const Text& t : texts) {
    SCOPED_TRACE(t.Text.toStdString());
    T_kv_FSRStructurePart* found = kb->FindDocumentPart(t.Text);
    EXPECT_EQ(found != nullptr, t.Found);
    if (found) {
      EXPECT_EQ(found->Number, QStringLiteral("5.2.1"));
    }
  }
  EXPECT_TRUE(kb->Documents()->GetActive());
  // The first three clause tables are open and the fourth is closed. This also shows that the
  // malformed texts started no search, since one without a hit would have gone through all four.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Document(documents[i])->Parts()->GetActive(), i < 3) << i;
}

// A node naming itself is a top node; two nodes naming each other make every walk up end.
TEST_F(KbDocuments, ReportPartsWithCircularParentsStillEndTheirWalks) {
  const QString top = MakeReportPart(QStringLiteral("Раздел 1"));
  const QString child = MakeReportPart(QStringLiteral("1.1"), QStringLiteral("'%1'").arg(top));
  const QString self = MakeReportPart(QStringLiteral("Сам"));
  // The loops are made directly in the table, because a post that closes a loop is refused, as the
  // end of this test shows.
  Q(QStringLiteral("UPDATE sh_knowledge_base.tbl_sys_s_report_part_fs SET id_parent = id WHERE id = '%1' RETURNING 1")
        .arg(self));
  const QString p = MakeReportPart(QStringLiteral("P"));
  const QString q = MakeReportPart(QStringLiteral("Q"), QStringLiteral("'%1'").arg(p));
  Q(QStringLiteral("UPDATE sh_knowledge_base.tbl_sys_s_report_part_fs SET id_parent = '%1' WHERE id = '%2' RETURNING 1")
        .arg(q, p));
  T_kv_ReportPartTable* nodes = KnowledgeBase()->ReportParts();
  nodes->Open(false);
  EXPECT_EQ(Node(child)->Parent(), Node(top));
  EXPECT_EQ(Node(child)->Depth(), 1);
  EXPECT_TRUE(Node(self)->ParentID().isEmpty());
  EXPECT_EQ(Node(self)->Parent(), nullptr);
  for (const QString& id : {p, q}) {
    int steps = 0;
    // The limit of 10 keeps the test from hanging if the loop is not cut; P and Q alone need at
    // most two steps.
    for (T_kv_ReportPart* up = Node(id); up && steps < 10; up = up->Parent()) ++steps;
    EXPECT_LT(steps, 10);
    // With one link of the pair cut, one node is on top at depth 0 and the other lies under it at
    // depth 1.
    EXPECT_LE(Node(id)->Depth(), 1);
  }
  // the server refuses to make a node its own descendant's child
  T_kv_ReportPart* topNode = Node(top);
  // The child already hangs under this node, so the new parent would close a loop. The setter
  // takes it, and the refusal comes only with the post.
  topNode->SetParentID(child);
  try {
    topNode->Post();
    ADD_FAILURE() << "a cycle was stored";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("Попытка создать зацикленную связь"))) << e.Message().toStdString();
  }
}

TEST(KbSort, NullSortCountsAsZero) {
  kvDouble none;
  none.SetNull(true);
  struct Case {
    kvDouble A, B;
    int Result;
  };
  // Null ranks as 0 and not below everything: it loses to 2.0, ties with 0.0 and comes after -1.0.
  const Case cases[] = {{2.0, none, 1}, {none, 2.0, -1}, {none, 0.0, 0}, {1.5, 1.5, 0}, {-1.0, none, -1}};
  for (const Case& c : cases) EXPECT_EQ(CompareBySort(c.A, c.B), c.Result);
}

}  // namespace kb_documents_test
