#pragma once
// The base of every titled single-value editor: a one-row frame with the title on the
// left, the value control(s) to its right and a thin line under the row. Editor windows
// are stacks of these frames.
//
// Layout: the title keeps its width on the left, the bottom line the bottom; the rest,
// less InternalPadding (and less the extra button on the right), goes to the
// descendant's ArrangeControls, which places the inner controls and answers the height
// they need. The frame's height follows (see Realign) and it has a height for its width,
// so box layouts ask heightForWidth; a parent without a layout is re-aligned by a resize
// event of its own size.
//
// Binding: the editor follows one TkvProperty. Values set by program run inside the
// update counter (BeginUpdate/EndUpdate) and never reach the property; a value reaches
// it only through CommitValue/WriteValue. A change the property reports while the editor
// is writing it reloads the editor once, after the write, through a posted event (at
// once after the write when the frame has no window yet).

#include "core/kv_property.h"
#include "ui/kv_dynamiccontrolintf.h"

#include <QColor>
#include <QEvent>
#include <QFrame>
#include <QString>

#include <functional>
#include <initializer_list>
#include <utility>

class QLabel;
class QPainter;
class QToolButton;
class TkvErrorList;

// Levels of TkvErrorList entries.
enum TErrorLevel : int { elUnknown = 0, elMessage = 1, elWarning = 2, elError = 3, elFatal = 4 };

// The free inner area handed to ArrangeControls; the descendant writes the height its
// content needs into Height.
struct TkvEditorArea {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
};

// Four inner margins of an editor row, 2 on every side unless set.
class TInternalPadding {
public:
  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Right() const { return FRight; }
  int Bottom() const { return FBottom; }
  void SetLeft(int v) { Set(FLeft, v); }
  void SetTop(int v) { Set(FTop, v); }
  void SetRight(int v) { Set(FRight, v); }
  void SetBottom(int v) { Set(FBottom, v); }
  void SetAll(int left, int top, int right, int bottom);
  // Called after a margin changed.
  std::function<void()> OnChange;

private:
  void Set(int& field, int v);
  int FLeft = 2;
  int FTop = 2;
  int FRight = 2;
  int FBottom = 2;
};

// Sent up the parents of an editor whose property reported a layout change (kind 6),
// one parent after the other until one accepts it. The event arrives not accepted.
class TkvEditorLayoutRequestEvent : public QEvent {
public:
  explicit TkvEditorLayoutRequestEvent(class TFr_kv_CustomEditor* editor);
  static QEvent::Type EventType();
  TFr_kv_CustomEditor* Editor() const { return FEditor; }

private:
  TFr_kv_CustomEditor* FEditor;
};

class TFr_kv_CustomEditor : public QFrame, public IkvDynamicControl, public IkvPropNotify {
  Q_OBJECT

public:
  using TArrangeControlsEvent = std::function<void(TFr_kv_CustomEditor* sender, TkvEditorArea& area)>;

  explicit TFr_kv_CustomEditor(QWidget* parent = nullptr);
  // Unbinds the property first.
  ~TFr_kv_CustomEditor() override;

  // Components.
  QLabel* Title() const { return FTitle; }
  QFrame* Separator() const { return FSeparator; }
  QFrame* BottomLine() const { return FBottomLine; }
  // The optional right-hand button (AddButton); none until added.
  QToolButton* ExtraButton() const { return FExtraButton; }

  // Properties.
  bool DrawStatus() const { return FDrawStatus; }
  void SetDrawStatus(bool value);  // repaints on change
  bool DynamicEdit() const { return FDynamicEdit; }
  void SetDynamicEdit(bool value) { FDynamicEdit = value; }
  int ControlsSpacing() const { return FControlsSpacing; }
  void SetControlsSpacing(int value);
  TInternalPadding& InternalPadding() { return FInternalPadding; }
  const TInternalPadding& InternalPadding() const { return FInternalPadding; }
  TErrorLevel ErrorLevel() const { return FErrorLevel; }
  void SetErrorLevel(TErrorLevel level) { FErrorLevel = level; }
  TErrorLevel ErrorLevelNull() const { return FErrorLevelNull; }
  void SetErrorLevelNull(TErrorLevel level) { FErrorLevelNull = level; }
  QColor StatusColor() const { return FStatusColor; }
  void SetStatusColor(const QColor& color);  // repaints only while DrawStatus is on
  QColor FocusColor() const { return FFocusColor; }
  void SetFocusColor(const QColor& color);
  const QString& EditorName() const { return FEditorName; }
  bool Required() const { return FRequired; }
  void SetRequired(bool value) { FRequired = value; }
  // 0 text, 1 integer, 2 floating point.
  int ValueKind() const { return FValueKind; }
  void SetValueKind(int kind) { FValueKind = kind; }
  bool SkipValidation() const { return FSkipValidation; }
  void SetSkipValidation(bool value) { FSkipValidation = value; }
  const TArrangeControlsEvent& OnArrangeControls() const { return FOnArrangeControls; }
  void SetOnArrangeControls(const TArrangeControlsEvent& handler) { FOnArrangeControls = handler; }

  // State.
  TkvProperty* BoundProperty() const { return FBoundProperty; }
  TFr_kv_CustomEditor* OwnerCheckBox() const { return FOwnerCheckBox; }
  bool IsEmbedded() const { return FOwnerCheckBox != nullptr; }
  bool Focused() const { return FFocused; }  // the focus is inside the frame
  bool Saving() const { return FSaving; }
  bool ReloadPending() const { return FReloadPending; }
  bool RealignParentPending() const { return FRealignParentPending; }
  bool ReadOnly() const { return FReadOnly; }

  // Programmatic-change counter (never below 0).
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate() { if (FUpdateCount > 0) --FUpdateCount; }
  bool IsUpdating() const { return FUpdateCount > 0; }
  int UpdateCount() const { return FUpdateCount; }

  // Title width; setting a different one re-aligns.
  int GetTitleWidth() const;
  void SetTitleWidth(int width);
  // As above; a negative width fits the title to its text (FitCaptionWidth(-1)).
  int GetCaptionWidth() const { return GetTitleWidth(); }
  void SetCaptionWidth(int width);
  // Title text width + 4, capped at max when max > 0; applied when it differs. Returns it.
  int FitCaptionWidth(int max);
  // The height the title needs: its word-wrapped height at its width + 4; without a
  // title text the height of a two-letter sample in the title's font.
  int GetTitleHeight() const;

  // Error hint shown below the frame for 3 s (a tooltip); hiding hides only our own.
  void ShowErrorHint(const QString& title, const QString& text);
  void HideErrorHint();
  bool ErrorHintVisible() const;
  const QString& ErrorHintTitle() const { return FErrorHintTitle; }
  const QString& ErrorHintText() const { return FErrorHintText; }

  // The right-hand button: created on the first call (enabled when not read-only);
  // every call sets the caption and replaces the click handler, then re-aligns.
  QToolButton* AddButton(const QString& caption, const std::function<void()>& onClick);

  // Embeds the editor in a check-box frame (none to take it out).
  void SetOwnerCheckBox(TFr_kv_CustomEditor* frame);

  // Shown in the sense of the pages: a tab page counts by its tab's visibility, any
  // other control up the way must not be hidden.
  bool IsShown() const;
  // Source of validation entries: the title trimmed, without a trailing colon.
  QString GetValidationName() const;

  // Reload the controls from the bound property / write them to it (see class comment).
  // A failing load or save propagates after the counter and Saving were restored.
  void ReloadValue();
  void WriteValue();

  // Re-parents the frame's parent layout: the parent aligns its children again; when
  // there is no parent yet, RealignParentPending is set and done once there is one.
  void RequestParentRealign();

  // A control placed by ArrangeControls loses its side alignment; a client-aligned one
  // gets the right anchor so it keeps stretching.
  static void DetachAlign(QWidget* control);

  // The least width ArrangeControls needs for its controls (here: what the rows nested in it
  // need); nothing more than the title is asked for while it answers 0.
  virtual int ControlsMinWidth() const;
  // The widths LayoutAt takes left and right of the controls' area.
  std::pair<int, int> AreaInsets() const;
  // The narrowest edit that still shows a few digits.
  int LeastEditWidth() const;
  // A box beside the value grows to its caption and back as the caption shortens, never
  // below the width it was given.
  static void FitBoxToCaption(QWidget* box);
  // The least edit followed by these parts (hidden ones skipped), gap between each two.
  int RowMinWidth(std::initializer_list<const QWidget*> parts, int gap) const;

  // Virtual operations.
  virtual void AcceptProperty(TkvProperty* property, bool& accept);
  virtual void ArrangeControls(TkvEditorArea& area);
  virtual void LoadFromProperty() {}
  virtual void SaveToProperty() {}
  virtual void PaintStatus(QPainter& painter);
  virtual bool GetReadOnly() const { return FReadOnly; }
  virtual bool IsEmpty() const { return false; }
  virtual void SetReadOnly(bool value);
  // IkvPropNotify.
  void BindProperty(TkvProperty* property) override;
  void UnbindProperty(TkvProperty* property) override;
  void PropertyNotify(TkvProperty* property, int kind) override;
  // Lays the row out and sets the frame's height (then re-aligns the parent).
  virtual void Realign();
  // False for a required, empty editor (unless read-only while skipReadOnly); then one
  // entry at ErrorLevelNull goes into the list when given.
  virtual bool Validate(TkvErrorList* errorList, bool skipReadOnly);
  // Writes the value to the bound property; the flag is for descendants.
  virtual void CommitValue(bool flag);
  // IkvDynamicControl.
  QWidget* GetControl() override { return this; }
  QString GetTitle() const override;
  void SetTitle(const QString& title) override;
  QString GetName() const override { return FEditorName; }
  void SetName(const QString& name) override { FEditorName = name; }
  QWidget* GetParentControl() const override { return parentWidget(); }
  void SetParent(QWidget* parent) override;
  void LoadDescription(TkvXMLNode* description) override {}

  // QWidget.
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  // The focus entered / left the frame (any control inside it).
  virtual void DoEnter();
  virtual void DoExit();

  bool event(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

private:
  // Steps of Realign at `width`: arranges the controls and answers the height.
  int LayoutAt(int width);
  void PlaceFixedParts(int width, int height);
  void FocusChanged(QWidget* old, QWidget* now);
  QString ErrorHintHtml() const;
  // The frame's native side exists (it was shown once): a reload while writing waits
  // for the posted event; before that it runs right after the write.
  bool HasWindow() const;

  QLabel* FTitle = nullptr;
  QFrame* FSeparator = nullptr;
  QFrame* FBottomLine = nullptr;
  QToolButton* FExtraButton = nullptr;
  std::function<void()> FExtraButtonClick;

  bool FDrawStatus = false;
  bool FDynamicEdit = false;
  int FControlsSpacing = 5;
  TInternalPadding FInternalPadding;
  TErrorLevel FErrorLevel = elFatal;
  TErrorLevel FErrorLevelNull = elFatal;
  QColor FStatusColor{255, 0, 0};
  QColor FFocusColor{200, 200, 200};
  QString FEditorName;
  TFr_kv_CustomEditor* FOwnerCheckBox = nullptr;
  QString FErrorHintTitle;
  QString FErrorHintText;
  bool FErrorHintShown = false;
  bool FFocused = false;
  bool FRequired = false;
  int FValueKind = 0;
  bool FRealignParentPending = false;
  TArrangeControlsEvent FOnArrangeControls;
  TkvProperty* FBoundProperty = nullptr;
  int FUpdateCount = 0;
  bool FSaving = false;
  bool FReloadPending = false;
  bool FReadOnly = false;
  bool FSkipValidation = false;

  QMetaObject::Connection FFocusConnection;
  bool FDestroying = false;
  bool FRealigning = false;
  int FNeededHeight = 0;  // from the last layout at the current width
  int FLeastWidth = 0;    // the minimumSizeHint width the layouts last heard of
  int FTitleWidth = 134;
};

// SetReadOnly on every editor directly in the container; with recursive set, descends
// into every child widget (editor frames included).
void SetDynamicControlsReadOnly(QWidget* container, bool readOnly, bool recursive);
// Validates every shown editor under the container (no early stop); true when all are
// valid. Pages of a tab widget count by their tabs' visibility.
bool CheckDynamicControls(QWidget* container, TkvErrorList* errorList, bool recursive, bool skipReadOnly);
