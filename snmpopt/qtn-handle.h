// The option query handle behind the QTN functions.
#pragma once

#include "qtn-find.h"
#include "snmpopt.h"

class CQTNHandle {
 public:
  CQTNHandle() : m_szFindCommunity{}, m_szOptionCommunity{} {}
  virtual ~CQTNHandle() {
    if (m_pOption) m_pOption->destroy();
  }
  CQTNHandle(const CQTNHandle&) = delete;
  CQTNHandle& operator=(const CQTNHandle&) = delete;

  CQTNTessarokuOption* m_pOption = nullptr;              // none until QTNInitDevice
  std::unique_ptr<snmpopt::CQTNFindDevice> m_pFinder;    // made with the handle
  char m_szFindCommunity[256];
  char m_szOptionCommunity[256];
  void* m_pStatus = nullptr;  // the device-status object, never created here
};
