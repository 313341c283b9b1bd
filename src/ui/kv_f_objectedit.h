#pragma once
// The dialog showing one object-edit frame for one object; saves through the frame.

#include "ui/kv_form.h"
#include "ui/kv_fr_objectedit.h"

#include <QPointer>
#include <QSize>
#include <QString>

struct QMetaObject;
class TFr_kv_ButtonsYesNo;

class Tkv_ObjectEditForm : public T_kv_Form {
  Q_OBJECT
public:
  explicit Tkv_ObjectEditForm(QWidget* parent = nullptr);
  ~Tkv_ObjectEditForm() override;

  // Enter confirms like the Yes button.
  bool EnterConfirms = false;
  bool ReadOnly() const { return FReadOnly; }
  TkvEditObject Object;
  const QMetaObject* FrameClass = nullptr;
  TFr_kv_ObjectEdit* Frame() const { return FFrame; }
  TFr_kv_ButtonsYesNo* Buttons = nullptr;

  // Without a frame these let a descendant show and apply the object itself.
  virtual void ShowWithoutFrame(const TkvEditObject& object);
  virtual void ApplyWithoutFrame(const TkvEditObject& object);
  virtual void SetReadOnly(bool value);

  // True when confirmed.
  bool Execute(const TkvEditObject& object);
  void LayoutFrame();
  // At least the size the content asks for, within the screen.
  void FitToContent();
  void CreateFrame(bool layoutNow);
  void SetFrame(TFr_kv_ObjectEdit* frame);
  // The key the placement was last kept under.
  QString PlacementKey() const { return FPlacementKey; }

  void ExOkClick();
  // Esc and the close box answer like "No" (modal result 2).
  void reject() override { done(2); }

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void FreeFrame();
  bool FReadOnly = false;
  QPointer<TFr_kv_ObjectEdit> FFrame;
  QString FPlacementKey;
  QSize FDesignedSize;
};

// Tells the owner of an object that a confirmed dialog changed it (the graphics
// engine installs its change notification); none by default.
using TObjectEditChangedHook = void (*)(const TkvEditObject& object);
void SetObjectEditChangedHook(TObjectEditChangedHook hook);

// Raises "Ошибочный параметр" without a frame class. True only when confirmed and not
// read-only.
bool ShowObjectEditForm(const QString& caption, const QMetaObject* frameClass, const TkvEditObject& object,
                        bool readOnly);
bool ShowObjectEditFormWithFrame(const QString& caption, TFr_kv_ObjectEdit* frame, const TkvEditObject& object,
                                 bool readOnly);
