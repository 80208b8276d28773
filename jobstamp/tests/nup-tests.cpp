// The N-up string, and the result contract every builder shares, shown on
// the simplest builder.
#include "jobstamp-library.h"

namespace jobstamp_test {
namespace {

using namespace kemaro::jobstamp;

class NupString : public JobstampTest {
 protected:
  // Every call goes through CallBuilder, so each case also checks the buffer: only the string and
  // its NUL written on success, nothing on failure. `capacity` is just the size the call is told;
  // the real buffer stays larger.
  Answer Nup(DWORD kind, WORD capacity = kCapacity) {
    return CallBuilder([&](LPSTR buffer, LPWORD length, LPWORD error) {
      return jobstamp.DHGetTJCLStringOfNup(kind, buffer, length, error);
    }, capacity);
  }
};

TEST_F(NupString, EveryKindHasItsCode) {
  // The kinds run from 0 to 13 without a gap, but the codes follow no numeric order: 11 is P16, 12
  // is N32 and 13 is P3.
  const struct {
    DWORD kind;
    const char* text;
  } cases[] = {
      {0, "@NLPP=1"},   {1, "@NLPP=N2"},  {2, "@NLPP=N4"},  {3, "@NLPP=N6"},   {4, "@NLPP=N8"},
      {5, "@NLPP=N9"},  {6, "@NLPP=N16"}, {7, "@NLPP=P2"},  {8, "@NLPP=P4"},   {9, "@NLPP=P8"},
      {10, "@NLPP=P9"}, {11, "@NLPP=P16"}, {12, "@NLPP=N32"}, {13, "@NLPP=P3"},
  };
  for (const auto& c : cases) {
    Answer answer = Nup(c.kind);
    EXPECT_EQ(answer.result, 1) << c.kind;
    EXPECT_EQ(answer.error, kErrorNone) << c.kind;
    EXPECT_EQ(answer.text, c.text) << c.kind;
    EXPECT_EQ(answer.length, std::string(c.text).size()) << c.kind;
  }
}

TEST_F(NupString, KindOutsideTheTableIsError4) {
  // 14 is the first value past the table; the largest DWORD shows that a kind is not taken as a
  // negative number.
  for (DWORD kind : {14u, 15u, 255u, 0xFFFFFFFFu}) {
    Answer answer = Nup(kind);
    EXPECT_EQ(answer.result, 0) << kind;
    EXPECT_EQ(answer.error, kErrorNupKind) << kind;
  }
}

// "@NLPP=N16" is 9 bytes: it needs 10 with its NUL.
TEST_F(NupString, ShortBufferGivesTheSizeNeeded) {
  for (WORD capacity : {0, 1, 9}) {
    Answer answer = Nup(6, capacity);
    EXPECT_EQ(answer.result, 0) << capacity;
    EXPECT_EQ(answer.error, kErrorBufferTooSmall) << capacity;
    // On this failure `length` comes back as the size to allocate, NUL included; on success it is
    // the text length without the NUL, hence 10 here and 9 below.
    EXPECT_EQ(answer.length, 10) << capacity;
  }
  Answer exact = Nup(6, 10);
  EXPECT_EQ(exact.result, 1);
  EXPECT_EQ(exact.error, kErrorNone);
  EXPECT_EQ(exact.text, "@NLPP=N16");
  EXPECT_EQ(exact.length, 9);
}

// These calls bypass CallBuilder, which supplies all three pointers itself.
TEST_F(NupString, MissingPointersAreRefused) {
  char buffer[32];
  WORD length = sizeof buffer;
  WORD error = 0xBEEF;
  EXPECT_EQ(jobstamp.DHGetTJCLStringOfNup(1, nullptr, &length, &error), 0);
  EXPECT_EQ(error, kErrorInvalidArgument);
  // Unlike a short buffer, a refused argument reports no size: `length` keeps the 32 passed in.
  EXPECT_EQ(length, sizeof buffer);
  error = 0xBEEF;
  EXPECT_EQ(jobstamp.DHGetTJCLStringOfNup(1, buffer, nullptr, &error), 0);
  EXPECT_EQ(error, kErrorInvalidArgument);
  // Without a place for the error the call cannot report anything: it
  // answers 0 and leaves the buffer alone.
  buffer[0] = 'x';
  EXPECT_EQ(jobstamp.DHGetTJCLStringOfNup(1, buffer, &length, nullptr), 0);
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_EQ(length, sizeof buffer);
}

}  // namespace
}  // namespace jobstamp_test
