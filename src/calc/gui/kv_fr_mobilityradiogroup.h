#pragma once
// A list of radio buttons, one per mobility group, from which a model editor chooses one
// group. The editor may veto a change the user makes and hears of every change.

#include <QFrame>

#include <cstdint>
#include <functional>

class TkvCheckListBox;
class TkvMobilityGroup;
class TkvMobilityGroupTable;

class TFr_kv_MobilityRadioGroup : public QFrame {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_MobilityRadioGroup(QWidget* parent = nullptr);
  ~TFr_kv_MobilityRadioGroup() override;

  static constexpr int FrameWidth = 493;
  static constexpr int FrameHeight = 183;

  TkvCheckListBox* CheckList = nullptr;  // owned, fills the frame, radio mode

  TkvMobilityGroupTable* Groups() const { return FGroups; }
  // Lists every group of the table (not owned) and checks the first; nothing when it is
  // listed already.
  void SetTable(TkvMobilityGroupTable* table);
  // 0 when nothing is checked or the checked group is gone.
  int32_t GetSelectedGroupID() const;
  // Checks the group with this id, else the first; raises the empty-table message
  // without groups.
  void SetSelectedGroupID(int32_t id);
  // With autoSelect and nothing checked the first group is checked (the empty-table
  // message without groups). None when nothing is checked.
  TkvMobilityGroup* GetSelectedGroup(bool autoSelect);

  // After every change of the checked item, also one made by code: first for the item
  // that lost its check, then for the new one.
  std::function<void(QObject* sender, int itemIndex)> OnGroupClick;
  // Before the user's click checks another group (never for checks made by code);
  // canChange false keeps the current group.
  std::function<void(QObject* sender, TkvMobilityGroup* current, TkvMobilityGroup* next, bool& canChange)>
      OnCanChangeGroup;

  // The group an item stands for; none when it is gone from the table.
  TkvMobilityGroup* GroupOfItem(int index) const;

private:
  [[noreturn]] static void RaiseNoGroups();
  bool HasGroups() const;

  TkvMobilityGroupTable* FGroups = nullptr;
};
