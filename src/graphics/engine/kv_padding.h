#pragma once
// Margins around a box, in scene units (Mode 0) or in percent of the box's extent
// along the same axis (Mode 1). Setters report a real change through Changed.

#include <cstdint>

class TkvPadding2 {
public:
  TkvPadding2() = default;
  TkvPadding2(double horizontal, double vertical);
  TkvPadding2(const TkvPadding2&) = delete;
  TkvPadding2& operator=(const TkvPadding2&) = delete;
  virtual ~TkvPadding2() = default;

  virtual void Changed() {}
  virtual int32_t GetMode() const { return FMode; }
  // Before the minimum x.
  virtual double GetLeft() const { return FLeft; }
  // Beyond the maximum x.
  virtual double GetRight() const { return FRight; }
  // Beyond the maximum y.
  virtual double GetTop() const { return FTop; }
  // Before the minimum y.
  virtual double GetBottom() const { return FBottom; }
  virtual void SetMode(int32_t mode);
  virtual void SetLeft(double value);
  virtual void SetRight(double value);
  virtual void SetTop(double value);
  virtual void SetBottom(double value);
  // Left and right by sh, top and bottom by sv.
  virtual void Scale(double sh, double sv);

  // Both report one Changed at the end, and only when something changed.
  void Set(double horizontal, double vertical);
  void SetAll(double left, double right, double top, double bottom);

protected:
  // Stores value into field when it differs from current; true when it did.
  static bool Store(double& field, double current, double value);

private:
  int32_t FMode = 0;
  double FLeft = 0;
  double FRight = 0;
  double FTop = 0;
  double FBottom = 0;
};

class TkvPadding3 : public TkvPadding2 {
public:
  TkvPadding3() = default;
  TkvPadding3(double horizontal, double vertical, double depth);

  // Before the minimum z.
  virtual double GetBack() const { return FBack; }
  // Beyond the maximum z.
  virtual double GetFront() const { return FFront; }
  virtual void SetBack(double value);
  virtual void SetFront(double value);

private:
  double FBack = 0;
  double FFront = 0;
};
