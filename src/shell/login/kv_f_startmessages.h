#pragma once
// Messages the server keeps for a user's login, and which of them the user no longer
// wants to see.

#include <QString>

#include <vector>

struct TkvUserMessage {
  QString Body;  // HTML
  QString Id;    // uuid
  bool MarkRead = false;
};

class TkvUserMessageCollection {
public:
  QString UserId;
  std::vector<TkvUserMessage> Items;
  int Count() const { return static_cast<int>(Items.size()); }
  void Clear() { Items.clear(); }
};

// The statement that reads a user's messages, and the one that marks the ticked ones
// (empty when none is ticked).
QString KvStartMessagesReadSql(const QString& userId);
QString KvStartMessagesMarkSql(const TkvUserMessageCollection& messages);
