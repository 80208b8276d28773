// libFuzzer target: jobstamp32's inputs -- owner texts (ANSI and UTF-16),
// owner types, user and client kinds, character-set flags, the caller's
// buffer capacity, host addresses, N-up kinds, and the logged-on user's and
// computer's names -- through its exports, each result checked against the
// library's result contract (jobstamp/include/kemaro/jobstamp.h).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "kemaro/base-config.h"
#include "kemaro/fuzzing.h"
#include "kemaro/jobstamp.h"
#include "kemaro/net-config.h"

namespace {

// Turns each input into one set of arguments, calls the four text checks, then one string builder
// chosen by form, and lets Buffer::check compare the outcome with the result contract. A breach
// ends here in abort, which libFuzzer records as a crash together with the input. The order of the
// Consume calls is the input format, so moving one changes what existing corpus entries and seeds
// mean.
void fault(const char* what) {
  std::fprintf(stderr, "jobstamp fuzzer: %s\n", what);
  std::abort();
}

// The caller's buffer: exactly its capacity on the heap, so that a write
// past it is caught, filled with a marker to see whether it was touched.
struct Buffer {
  // A capacity of 0 still allocates one byte, so that data() gives a real pointer and the call
  // tests a full buffer rather than a null one. The length passed in stays 0.
  explicit Buffer(WORD capacity) : bytes(capacity ? capacity : 1, '\x7f'), length(capacity) {}
  std::vector<char> bytes;
  // The library overwrites this with its result, which is why check takes the original capacity as
  // a parameter.
  WORD length;
  // No error code has this value, so a builder that reports success without setting its error is
  // caught.
  WORD error = 0xBEEF;

  // The shared contract of the string builders.
  void check(BOOL ok, WORD capacity) const {
    if (ok) {
      // Codes 6 and 1 are the host name's warnings; this check accepts them from the other
      // builders too.
      if (error != 0 && error != 6 && error != 1) fault("success with an error code");
      // Equality fails as well, since the NUL needs a byte: a capacity of 10 allows a length of 9.
      // This test has to come first because the next one uses length as an index.
      if (length >= capacity) fault("success longer than the buffer");
      // strlen runs only after the left side has found a NUL within the buffer. A shorter result
      // from it means a NUL inside the text.
      if (bytes[length] != '\0' || std::strlen(bytes.data()) != length) fault("length differs from the text");
    } else if (error == 3) {
      // The size needed includes the NUL, so for a capacity of 10 the smallest right answer is 11.
      if (length <= capacity) fault("too small, yet the size needed fits");
      for (size_t i = 0; i < capacity; ++i)
        if (bytes[i] != '\x7f') fault("a buffer too small was written");
    } else if (error == 0) {
      fault("failure without an error code");
    }
  }
};

}  // namespace

// libFuzzer calls this once before the first input, so the lookup hook stays in force for the
// whole run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kemaro::fuzzing::use_scratch_root();
  // No name service: every host name is unknown at once.
  kemaro::platform::set_host_lookup_hook([](std::string_view) { return false; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  // The listed types plus 0 and 6, which are not owner types. Random 32-bit values would seldom
  // hit a listed one, hence the even choice between table and random value.
  const DWORD owner_types[] = {1, 2, 3, 4, 5, 32, 255, 0, 6};
  DWORD owner_type = in.ConsumeBool() ? in.PickValueInArray(owner_types) : in.ConsumeIntegral<DWORD>();
  WORD user_kind = in.ConsumeIntegralInRange<WORD>(0, 3);
  WORD client_kind = in.ConsumeIntegralInRange<WORD>(0, 3);
  const WORD charsets[] = {0, 0x01, 0x02, 0x04, 0x08, 0x10, 0x19, 0xFFFF};
  WORD charset = in.ConsumeBool() ? in.PickValueInArray(charsets) : in.ConsumeIntegral<WORD>();
  // Half of the inputs get a capacity of at most 80, near the lengths where a string just fits or
  // just fails.
  WORD capacity = in.ConsumeBool() ? in.ConsumeIntegralInRange<WORD>(0, 80) : in.ConsumeIntegral<WORD>();
  std::string address = in.ConsumeRandomLengthString(40);
  std::string computer = in.ConsumeRandomLengthString(40);
  // Kinds 14 to 16 lie beyond the valid range of 0 to 13 and reach the error path.
  DWORD nup = in.ConsumeIntegralInRange<DWORD>(0, 16);
  int form = in.ConsumeIntegralInRange(0, 9);
  std::string text = in.ConsumeRemainingBytesAsString();
  // Two bytes make one UTF-16 unit and an odd last byte is dropped: 5 bytes give 2 units. Copying
  // the bytes avoids reading them through a misaligned pointer.
  std::u16string wide(text.size() / 2, u'\0');
  std::memcpy(wide.data(), text.data(), wide.size() * 2);

  WORD error = 0;
  DHIsValidJobOwnerStringCodeAndLengthA(owner_type, text.c_str(), &error);
  DHIsValidJobOwnerStringCodeAndLengthExA(owner_type, text.c_str(), charset, &error);
  DHIsValidJobOwnerStringCodeAndLengthW(owner_type, wide.c_str(), &error);
  DHIsValidJobOwnerStringCodeAndLengthExW(owner_type, wide.c_str(), charset, &error);

  Buffer b(capacity);
  BOOL ok = FALSE;
  switch (form) {
    case 0:
      ok = DHGetTJCLStringOfJobOwnerFromInputA(owner_type, text.c_str(), user_kind, client_kind, b.bytes.data(),
                                               &b.length, &b.error);
      break;
    case 1:
      ok = DHGetTJCLStringOfJobOwnerFromInputExA(owner_type, text.c_str(), user_kind, client_kind, b.bytes.data(),
                                                 &b.length, charset, &b.error);
      break;
    case 2:
      ok = DHGetTJCLStringOfJobOwnerFromInputWithIPExA(owner_type, text.c_str(), user_kind, client_kind,
                                                       b.bytes.data(), address.c_str(), &b.length, charset, &b.error);
      break;
    case 3:
      ok = DHGetTJCLStringOfJobOwnerFromInputW(owner_type, wide.c_str(), user_kind, client_kind, b.bytes.data(),
                                               &b.length, &b.error);
      break;
    case 4:
      ok = DHGetTJCLStringOfJobOwnerFromInputExW(owner_type, wide.c_str(), user_kind, client_kind, b.bytes.data(),
                                                 &b.length, charset, &b.error);
      break;
    case 5:
    case 6:
    case 7:
      // The logged-on user's and the computer's names come from the system.
      kemaro::platform::set_user_name(std::u16string(wide.begin(), wide.begin() + wide.size() / 2));
      // Each byte becomes one unit. Where char is signed, bytes from 0x80 up are sign-extended, so
      // 0xE9 becomes 0xFFE9.
      kemaro::platform::set_computer_name(std::u16string(computer.begin(), computer.end()));
      if (form == 5)
        ok = DHGetTJCLStringOfJobOwnerStringFromUserHostNameEx(owner_type, user_kind, client_kind, b.bytes.data(),
                                                               &b.length, charset, &b.error);
      else if (form == 6)
        ok = DHGetTJCLStringOfJobOwnerStringFromUserHostNameWithIPEx(owner_type, user_kind, client_kind,
                                                                     b.bytes.data(), address.c_str(), &b.length,
                                                                     charset, &b.error);
      else
        ok = DHGetTJCLStringOfHostNameEx(owner_type, b.bytes.data(), &b.length, charset, &b.error);
      // The names outlast the call, so they are reset to keep one input from affecting the next.
      kemaro::platform::reset_user_name();
      kemaro::platform::reset_computer_name();
      break;
    // Forms 8 and 9 both land here.
    default:
      ok = DHGetTJCLStringOfNup(nup, b.bytes.data(), &b.length, &b.error);
      break;
  }
  b.check(ok, capacity);
  return 0;
}
