#pragma once
// What the plot, link and person editor tests share: the mobility groups M1..M4, one typical
// projection "Офис" (group M3, a 0.6, c 0.4, 0.3 m²) held in memory, a floor-based
// calculation with a link table, and a user's typing and picking.

#include <QComboBox>
#include <QLineEdit>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include "core/kv_errorlist.h"
#include "models/evacuation/eteit/kv_eteit_linkcalc.h"
#include "models/evacuation/eteit/kv_eteit_testgroups.h"
#include "models/evacuation/eteit/kv_eteitprojections.h"
#include "ui/kv_fr_dbcombobox.h"
#include "ui/kv_fr_objectedit.h"
#include "ui/kv_fr_textedit.h"

namespace eteit_editors {

inline const QString OfficeID = QStringLiteral("5b1a0d3e-0000-4000-8000-0000000000f1");

// Types into a row as a user does (the row's key filter applies).
inline void Type(TFr_kv_Edit* row, const QString& text) {
  QLineEdit* edit = row->Edit();
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  bool ascii = true;
  for (QChar ch : text) ascii = ascii && ch.unicode() < 128;
  // the test keyboard has Latin keys only: other letters arrive as a paste does
  if (ascii)
    QTest::keyClicks(edit, text);
  else
    edit->insert(text);
}

// Picks the item of that text (or the first one that starts with it) as a user does.
inline void Pick(TFr_kv_DBComboBox* combo, const QString& text) {
  QComboBox* box = combo->ComboBox();
  int index = box->findText(text);
  if (index < 0) index = box->findText(text, Qt::MatchStartsWith);
  ASSERT_GE(index, 0) << text.toStdString();
  box->setCurrentIndex(index);
  Q_EMIT box->activated(index);
}

inline QStringList Items(TFr_kv_DBComboBox* combo) {
  QStringList items;
  for (int i = 0; i < combo->ComboBox()->count(); ++i) items << combo->ComboBox()->itemText(i);
  return items;
}

// What the editor's check reports, one "section: text" line each.
inline QStringList Problems(TFr_kv_ObjectEdit* editor) {
  TkvErrorList list;
  editor->CheckErrors(&list);
  QStringList lines;
  list.ToStrings(lines);
  return lines;
}

class EditorFixture : public eteit_testgroups::WithGroups {
protected:
  void SetUp() override {
    WithGroups::SetUp();
    T_kv_TypicalPeopleProjectionsTable* table = GetTypicalPeopleProjections(false);
    table->Close();
    table->Open(true);
    auto* office = static_cast<T_kv_TypicalPeopleProjection*>(table->AddItem(false));
    office->SetID(OfficeID);
    office->SetName(QStringLiteral("Офис"));
    office->id_mobility_group = 3;
    office->a = 0.6;
    office->c = 0.4;
    office->people_projection = 0.3;
  }
  void TearDown() override {
    GetTypicalPeopleProjections(false)->Close();
    WithGroups::TearDown();
  }

  eteit_linkcalc::TLinkCalcPtr Calc = eteit_linkcalc::MakeLinkCalc();
};

}  // namespace eteit_editors
