#pragma once
// A titled SQL text editor: a code editor with the program's SQL colouring filling the
// titled frame's container. The highlighter gets no name lists here; owners that know
// tables, templates or variables fill them through Highlighter().
//
//   auto* sql = new TFr_kv_TitledSQLEdit(parent);
//   sql->SetTitle(QStringLiteral("SQL"));
//   sql->SetSQL(QStringLiteral("SELECT 1;"));

#include "ui/kv_fr_titled.h"

#include <QString>

class QPlainTextEdit;
class T_kv_SQLHighlighter;

class TFr_kv_TitledSQLEdit : public TFr_kv_TitledControl {
  Q_OBJECT
public:
  explicit TFr_kv_TitledSQLEdit(QWidget* parent = nullptr);
  ~TFr_kv_TitledSQLEdit() override;

  QPlainTextEdit* SynEdit() const { return FSynEdit; }
  T_kv_SQLHighlighter* Highlighter() const { return FHighlighter; }

  QString GetSQL() const;
  // Replaces the whole text (the undo history starts anew).
  void SetSQL(const QString& value);

  bool ReadOnly() const;
  void SetReadOnly(bool value);

private:
  T_kv_SQLHighlighter* FHighlighter = nullptr;
  QPlainTextEdit* FSynEdit = nullptr;
};
