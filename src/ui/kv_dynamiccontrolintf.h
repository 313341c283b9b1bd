#pragma once
// What every dynamic control answers, whatever its class: editor frames, plain
// controls and the containers of the dynamic-control framework. Objects live by
// ownership only; the interface is never deleted through.

#include <QString>

class QWidget;
class TkvXMLNode;

class IkvDynamicControl {
public:
  // The visual control that shows it; none for a control without one (a container).
  virtual QWidget* GetControl() = 0;
  virtual QString GetTitle() const = 0;
  virtual void SetTitle(const QString& title) = 0;
  virtual QString GetName() const = 0;
  virtual void SetName(const QString& name) = 0;
  virtual QWidget* GetParentControl() const = 0;
  virtual void SetParent(QWidget* parent) = 0;
  // Builds the control from its own element of a description.
  virtual void LoadDescription(TkvXMLNode* description) = 0;

protected:
  ~IkvDynamicControl() = default;
};
