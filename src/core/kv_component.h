#pragma once
// Base of the program's non-visual components (validators and others): a QObject
// owned by its parent, with two free texts for descendants.

#include <QObject>
#include <QString>

class T_kv_Component : public QObject {
  Q_OBJECT
public:
  Q_INVOKABLE explicit T_kv_Component(QObject* owner = nullptr);
  ~T_kv_Component() override;

  const QString& FirstText() const { return FFirstText; }
  void SetFirstText(const QString& text) { FFirstText = text; }
  const QString& SecondText() const { return FSecondText; }
  void SetSecondText(const QString& text) { FSecondText = text; }

private:
  QString FFirstText;
  QString FSecondText;
};
