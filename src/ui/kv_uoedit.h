#pragma once
// Editors of one user option, chosen by the option's data type. The option dialog
// reaches every editor through IkvUOEdit only: it loads, saves, titles and locks it
// without knowing its class.

#include <QString>
#include <QStringList>

#include <memory>

#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_dbcombobox.h"
#include "ui/kv_fr_textedit.h"

class TkvConnection;
class TkvUserOption;

class IkvUOEdit {
public:
  virtual ~IkvUOEdit() = default;
  virtual int GetCaptionWidth() const = 0;
  // Negative fits the title to its text.
  virtual void SetCaptionWidth(int width) = 0;
  virtual void LoadOption(TkvUserOption* option) = 0;
  virtual void SaveOption(TkvUserOption* option) = 0;
  virtual void SetTitle(const QString& title) = 0;
  virtual void SetReadOnly(bool value) = 0;
};

// The editor parameters of an option (column "class_kv"): name=value entries split like
// a delimited string list, at ";" and at blanks outside double quotes.
struct TkvUOEditorParams {
  std::unique_ptr<QStringList> Params;  // null for an empty text
  bool NotNull = false;
  QString Min;
  QString Max;

  static TkvUOEditorParams Read(const QString& text);
  // The entries of a delimited text: split at the delimiter and at characters up to the
  // blank; an entry starting with a quote runs to the closing quote (doubled quotes stand
  // for one); a delimiter at the very end adds an empty entry.
  static QStringList SplitDelimited(const QString& text, QChar delimiter = QLatin1Char(';'),
                                    QChar quote = QLatin1Char('"'));
  // The value of the first entry whose name (text before the first "=") equals the
  // name ignoring case; empty when none.
  static QString ValueOf(const QStringList& entries, const QString& name);
};

class TkvUOEdit : public TFr_kv_Edit, public IkvUOEdit {
  Q_OBJECT
public:
  explicit TkvUOEdit(QWidget* parent = nullptr);

  int GetCaptionWidth() const override { return TFr_kv_CustomEditor::GetCaptionWidth(); }
  void SetCaptionWidth(int width) override { TFr_kv_CustomEditor::SetCaptionWidth(width); }
  // The value into the edit; non-empty parameters go to ApplyParams (which may raise
  // EConvertError for a bound that is no number of the editor's kind).
  void LoadOption(TkvUserOption* option) override;
  void SaveOption(TkvUserOption* option) override;
  void SetTitle(const QString& title) override { TFr_kv_Edit::SetTitle(title); }
  void SetReadOnly(bool value) override { TFr_kv_Edit::SetReadOnly(value); }

  virtual void ApplyParams(const TkvUOEditorParams& params);
};

// INTEGER and BIGINT; SMALLINT with the small range -127..127.
class TkvUOEditInt : public TkvUOEdit {
  Q_OBJECT
public:
  explicit TkvUOEditInt(QWidget* parent = nullptr, bool smallRange = false);
  bool SmallRange() const { return FSmallRange; }
  void ApplyParams(const TkvUOEditorParams& params) override;

private:
  bool FSmallRange;
};

class TkvUOEditFloat : public TkvUOEdit {
  Q_OBJECT
public:
  explicit TkvUOEditFloat(QWidget* parent = nullptr);
  void ApplyParams(const TkvUOEditorParams& params) override;
};

// BOOLEAN: a drop-down list of "Нет", "Да".
class TkvUOCheckBox : public TFr_kv_ComboBox, public IkvUOEdit {
  Q_OBJECT
public:
  explicit TkvUOCheckBox(QWidget* parent = nullptr);

  int GetCaptionWidth() const override { return TFr_kv_CustomEditor::GetCaptionWidth(); }
  void SetCaptionWidth(int width) override { TFr_kv_CustomEditor::SetCaptionWidth(width); }
  void LoadOption(TkvUserOption* option) override;
  void SaveOption(TkvUserOption* option) override;
  void SetTitle(const QString& title) override { TFr_kv_ComboBox::SetTitle(title); }
  void SetReadOnly(bool value) override { TFr_kv_ComboBox::SetReadOnly(value); }
};

// CLASS_ID: a choice from the option's reference list.
class TkvUOTableComboBox : public TFr_kv_DBComboBox, public IkvUOEdit {
  Q_OBJECT
public:
  explicit TkvUOTableComboBox(QWidget* parent = nullptr);

  int GetCaptionWidth() const override { return TFr_kv_CustomEditor::GetCaptionWidth(); }
  void SetCaptionWidth(int width) override { TFr_kv_CustomEditor::SetCaptionWidth(width); }
  // Opens the reference list first when it is closed (through its own connection, else
  // the application's).
  void LoadOption(TkvUserOption* option) override;
  // The chosen entry's id and text, or both empty without a choice.
  void SaveOption(TkvUserOption* option) override;
  void SetTitle(const QString& title) override { TFr_kv_DBComboBox::SetTitle(title); }
  void SetReadOnly(bool value) override { TFr_kv_DBComboBox::SetReadOnly(value); }
};

// The editor for the option's data type, without parent; null for no option.
TFr_kv_CustomEditor* CreateUserOptionEditor(TkvUserOption* option);
// The editor's option interface; null for another widget.
IkvUOEdit* UOEditOf(QWidget* editor);

// The connection a table already has, else the application's.
TkvConnection* UserOptionConnection(TkvConnection* own);
