/*
 * Holds a plain, unwrapped multi-line text in a titled group box and limits its length after each
 * change. The limit works on the document itself, so it covers typing, pasting and text set by
 * code alike.
 */
#include "models/legacy/gui/u_fr_gb_richedit.h"

#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_j_edit.h"
#include "ui/kv_uiscale.h"

#include <QGroupBox>
#include <QTextEdit>

Tj_fr_gb_richedit_::Tj_fr_gb_richedit_(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("j_fr_gb_richedit"));
  resize(KvScaled(451, this), KvScaled(100, this));
  gb_caption = new QGroupBox(this);
  gb_caption->setObjectName(QStringLiteral("gb_caption"));
  re_text = new QTextEdit(gb_caption);
  re_text->setObjectName(QStringLiteral("re_text"));
  // Pasted text loses its formatting, so the font and colour set below apply throughout.
  re_text->setAcceptRichText(false);
  re_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  re_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  re_text->setLineWrapMode(QTextEdit::NoWrap);
  set_legacy_edit_font(re_text);
  connect(re_text, &QTextEdit::textChanged, this, [this] {
    constexpr int kMaxLength = 1000;
    const QString t = re_text->toPlainText();
    // The cut is made at the end of the text, wherever the insertion was: 1003 characters lose
    // their last 3. Removing them fires textChanged again, and that pass finds 1000 and stops.
    if (t.size() > kMaxLength) {
      // what was pasted past the limit is cut, as the one-line edits do
      QTextCursor c = re_text->textCursor();
      c.setPosition(kMaxLength);
      c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
      c.removeSelectedText();
    }
  });
  FrameResize();
}

void Tj_fr_gb_richedit_::FrameResize() {
  size_group_box_in_frame(this, gb_caption);
  size_rich_edit_in_group_box(gb_caption, re_text);
}

void Tj_fr_gb_richedit_::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  FrameResize();
}
