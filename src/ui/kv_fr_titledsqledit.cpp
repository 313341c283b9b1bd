/*
 * Puts a plain-text editor into the titled frame's container and attaches an SQL highlighter to
 * its document; the remaining methods pass straight through to the editor.
 */
#include "ui/kv_fr_titledsqledit.h"

#include <QFontDatabase>
#include <QLayout>
#include <QPlainTextEdit>

#include "ui/kv_sqlhighlighter.h"

TFr_kv_TitledSQLEdit::TFr_kv_TitledSQLEdit(QWidget* parent) : TFr_kv_TitledControl(parent) {
  setObjectName(QStringLiteral("Fr_kv_TitledSQLEdit"));
  FHighlighter = new T_kv_SQLHighlighter(this);
  FSynEdit = new QPlainTextEdit(Container);
  FSynEdit->setObjectName(QStringLiteral("SynEdit"));
  FSynEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
  FSynEdit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // The highlighter works on the document, not the widget. SetSQL replaces the text inside this
  // same document, so the colouring stays attached.
  FHighlighter->setDocument(FSynEdit->document());
  Container->layout()->addWidget(FSynEdit);
}

TFr_kv_TitledSQLEdit::~TFr_kv_TitledSQLEdit() = default;

QString TFr_kv_TitledSQLEdit::GetSQL() const { return FSynEdit->toPlainText(); }

void TFr_kv_TitledSQLEdit::SetSQL(const QString& value) { FSynEdit->setPlainText(value); }

bool TFr_kv_TitledSQLEdit::ReadOnly() const { return FSynEdit->isReadOnly(); }

void TFr_kv_TitledSQLEdit::SetReadOnly(bool value) { FSynEdit->setReadOnly(value); }
