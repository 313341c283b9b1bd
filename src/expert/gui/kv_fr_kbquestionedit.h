#pragma once
// The knowledge-base question editor with its two previews (the question text as the
// server evaluates it, the answer control the user will see) and the list of questions.

#include <QString>

#include "expert/gui/kv_fr_kbalgorithmedit.h"
#include "ui/kv_fr_dbtableview.h"

class TAnswerView;
class TFr_kv_ComboBox;
class TFr_kv_Edit;
class TFr_kv_MemoTabbedEdit;

class TFr_kv_KnowledgeBaseQuestionEdit : public TFr_kv_KnowledgeBaseAlgorithmEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_KnowledgeBaseQuestionEdit(QWidget* parent = nullptr);
  ~TFr_kv_KnowledgeBaseQuestionEdit() override;

  TFr_kv_Edit* Sort = nullptr;
  TFr_kv_ComboBox* TypeEdit = nullptr;
  TFr_kv_MemoTabbedEdit* AlgShow = nullptr;
  TFr_kv_MemoTabbedEdit* AlgAnswers = nullptr;
  TFr_kv_EditSQL* AlgIn = nullptr;
  TFr_kv_EditSQL* AlgOut = nullptr;
  TFr_kv_CheckBox* AlgShowError = nullptr;
  TFr_kv_CheckBox* AlgAnswerError = nullptr;
  TFr_kv_CheckBox* AlgOutError = nullptr;
  TFr_kv_CheckBox* AlgInError = nullptr;
  // owned by the editor, hung on the text of AlgShow
  T_kv_SQLHighlighter* AlgShowHighlighter = nullptr;

  // The answer control of the preview (none until first shown, or for an unknown type)
  // and the type code it was made for.
  TAnswerView* AnswerPreview() const { return FAnswerPreview; }
  const QString& AnswerPreviewType() const { return FAnswerPreviewType; }

  void LoadFromItem() override;
  // A deployed question asks first; declined, nothing is written.
  bool SaveToItem() override;
  void ReadOnlyChanged() override;
  void TypeEditComboBoxChange();
  // The code of the chosen type; empty when none is chosen.
  QString GetTypeCode() const;
  // Chooses the first type whose code equals the code ignoring case, else none.
  void SetTypeCode(const QString& code);
  // Makes the control anew only when the type code changed, then hands it the options.
  void ShowAnswerPreview();

private:
  TAnswerView* FAnswerPreview = nullptr;
  QString FAnswerPreviewType;
};

class TFr_kv_KnowledgeBaseQuestionTableView : public TFr_kv_DataBaseTableView {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_KnowledgeBaseQuestionTableView(QWidget* parent = nullptr);
  void LoadGridItem(QObject* sender, TDBGridItem* row) override;
  void LoadItemData(TkvDBItem* item, TGridItemStrings* cells) override;
  // A stored question with any of its algorithms not verified by the server.
  static bool HasErrors(TkvDBItem* item);
};
