// jobstamp32 as its callers see it: loaded by its Windows name through the
// module loader and bound export by export with GetProcAddress. The tests
// do not link the library.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "kemaro/base-config.h"
#include "kemaro/jobstamp.h"
#include "kemaro/platform.h"

namespace jobstamp_test {

template <typename Function>
Function Bind(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// What a string builder answered.
struct Answer {
  BOOL result = 0;
  WORD error = 0xBEEF;
  WORD length = 0;
  std::string text;  // the buffer's text when the call succeeded
};

inline constexpr WORD kCapacity = 128;

class Library {
 public:
  Library() : module_(LoadLibraryW(u"jobstamp32.dll")) {
    if (!module_) return;
#define JOBSTAMP_BIND(name) name = Bind<PFN_##name>(module_, #name)
    JOBSTAMP_BIND(DHIsValidJobOwnerStringCodeAndLengthA);
    JOBSTAMP_BIND(DHIsValidJobOwnerStringCodeAndLengthExA);
    JOBSTAMP_BIND(DHIsValidJobOwnerStringCodeAndLengthW);
    JOBSTAMP_BIND(DHIsValidJobOwnerStringCodeAndLengthExW);
    JOBSTAMP_BIND(DHGetTJCLStringOfJobOwnerFromInputA);
    JOBSTAMP_BIND(DHGetTJCLStringOfJobOwnerFromInputExA);
    JOBSTAMP_BIND(DHGetTJCLStringOfJobOwnerFromInputWithIPA);
    JOBSTAMP_BIND(DHGetTJCLStringOfJobOwnerFromInputWithIPExA);
    JOBSTAMP_BIND(DHGetTJCLStringOfJobOwnerFromInputW);
    JOBSTAMP_BIND(DHGetTJCLStringOfJobOwnerFromInputExW);
    JOBSTAMP_BIND(DHGetTJCLStringOfJobOwnerStringFromUserHostName);
    JOBSTAMP_BIND(DHGetTJCLStringOfJobOwnerStringFromUserHostNameEx);
    JOBSTAMP_BIND(DHGetTJCLStringOfJobOwnerStringFromUserHostNameWithIP);
    JOBSTAMP_BIND(DHGetTJCLStringOfJobOwnerStringFromUserHostNameWithIPEx);
    JOBSTAMP_BIND(DHGetTJCLStringOfHostNameEx);
    JOBSTAMP_BIND(DHGetTJCLStringOfHostAddress);
    JOBSTAMP_BIND(DHGetTJCLStringOfNup);
#undef JOBSTAMP_BIND
  }
  ~Library() {
    if (module_) FreeLibrary(module_);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  bool loaded() const { return module_ != nullptr; }

  PFN_DHIsValidJobOwnerStringCodeAndLengthA DHIsValidJobOwnerStringCodeAndLengthA = nullptr;
  PFN_DHIsValidJobOwnerStringCodeAndLengthExA DHIsValidJobOwnerStringCodeAndLengthExA = nullptr;
  PFN_DHIsValidJobOwnerStringCodeAndLengthW DHIsValidJobOwnerStringCodeAndLengthW = nullptr;
  PFN_DHIsValidJobOwnerStringCodeAndLengthExW DHIsValidJobOwnerStringCodeAndLengthExW = nullptr;
  PFN_DHGetTJCLStringOfJobOwnerFromInputA DHGetTJCLStringOfJobOwnerFromInputA = nullptr;
  PFN_DHGetTJCLStringOfJobOwnerFromInputExA DHGetTJCLStringOfJobOwnerFromInputExA = nullptr;
  PFN_DHGetTJCLStringOfJobOwnerFromInputWithIPA DHGetTJCLStringOfJobOwnerFromInputWithIPA = nullptr;
  PFN_DHGetTJCLStringOfJobOwnerFromInputWithIPExA DHGetTJCLStringOfJobOwnerFromInputWithIPExA = nullptr;
  PFN_DHGetTJCLStringOfJobOwnerFromInputW DHGetTJCLStringOfJobOwnerFromInputW = nullptr;
  PFN_DHGetTJCLStringOfJobOwnerFromInputExW DHGetTJCLStringOfJobOwnerFromInputExW = nullptr;
  PFN_DHGetTJCLStringOfJobOwnerStringFromUserHostName DHGetTJCLStringOfJobOwnerStringFromUserHostName = nullptr;
  PFN_DHGetTJCLStringOfJobOwnerStringFromUserHostNameEx DHGetTJCLStringOfJobOwnerStringFromUserHostNameEx = nullptr;
  PFN_DHGetTJCLStringOfJobOwnerStringFromUserHostNameWithIP DHGetTJCLStringOfJobOwnerStringFromUserHostNameWithIP =
      nullptr;
  PFN_DHGetTJCLStringOfJobOwnerStringFromUserHostNameWithIPEx
      DHGetTJCLStringOfJobOwnerStringFromUserHostNameWithIPEx = nullptr;
  PFN_DHGetTJCLStringOfHostNameEx DHGetTJCLStringOfHostNameEx = nullptr;
  PFN_DHGetTJCLStringOfHostAddress DHGetTJCLStringOfHostAddress = nullptr;
  PFN_DHGetTJCLStringOfNup DHGetTJCLStringOfNup = nullptr;

 private:
  HMODULE module_;
};

// Runs one builder on a buffer of `capacity` bytes filled with a sentinel,
// and checks what the contract promises about the buffer: the string and
// its NUL on success, not one byte touched on failure.
template <typename Call>
Answer CallBuilder(Call&& call, WORD capacity = kCapacity) {
  Answer answer;
  std::string buffer(kCapacity + 16, '\x5A');
  answer.length = capacity;
  answer.result = call(buffer.data(), &answer.length, &answer.error);
  if (answer.result) {
    EXPECT_LT(answer.length, capacity);
    EXPECT_EQ(buffer[answer.length], '\0');
    answer.text.assign(buffer.data(), answer.length);
    EXPECT_EQ(buffer.find_first_not_of('\x5A', answer.length + 1), std::string::npos) << "written past the string";
  } else {
    EXPECT_EQ(buffer.find_first_not_of('\x5A'), std::string::npos) << "a failed call wrote into the buffer";
  }
  return answer;
}

// Every test starts with the library loaded, the names of a known machine
// and the ANSI code page 1252; the names go back to the system's afterwards.
class JobstampTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(jobstamp.loaded()) << "LoadLibraryW(jobstamp32.dll) failed, error " << GetLastError();
    kemaro::platform::set_ansi_code_page(1252);
    kemaro::platform::set_user_name(u"alice");
    kemaro::platform::set_computer_name(u"LOOPHOST");
  }
  void TearDown() override {
    kemaro::platform::reset_user_name();
    kemaro::platform::reset_computer_name();
    kemaro::platform::set_ansi_code_page(0);
  }

  Library jobstamp;
};

}  // namespace jobstamp_test
