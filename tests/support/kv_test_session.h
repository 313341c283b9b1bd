#pragma once
// Tests act for users without logging them in: connections given a user without his
// login's key get one recorded through the schema's owner (kv_test_session.cpp). A test of
// the login itself takes that away while it runs, so only the key the login was handed
// binds the program's handles.

namespace kvtest {

void InstallSessionKeySource();
void RemoveSessionKeySource();

class TSessionKeySourceOff {
public:
  TSessionKeySourceOff() { RemoveSessionKeySource(); }
  ~TSessionKeySourceOff() { InstallSessionKeySource(); }
  TSessionKeySourceOff(const TSessionKeySourceOff&) = delete;
  TSessionKeySourceOff& operator=(const TSessionKeySourceOff&) = delete;
};

}  // namespace kvtest
