// User paper slots: codes, settings and default names.
#include "kemaro/drvcore/paper-slots.h"

#include "kemaro/drvcore/module-paths.h"

namespace {

// The two runs of slot codes.
struct SlotRun {
  WORD firstSlot;
  WORD lastSlot;
  WORD firstCode;
};
constexpr SlotRun kSlotRuns[] = {
    {0, 4, 262},
    {5, 19, 287},
};

constexpr WORD kFirstSizeSetting = 5889;  // slot 0's width
constexpr WORD kLastSizeSetting = 5928;   // slot 19's length

// Characters string 16 may bring.
constexpr int kBaseNameChars = 31;

}  // namespace

BOOL IsUserPaperCode(WORD paperCode) { return UserPaperSlot(paperCode) != USER_PAPER_NO_SLOT; }

BOOL IsUserPaperSettingId(WORD settingId) {
  return settingId >= kFirstSizeSetting && settingId <= kLastSizeSetting;
}

WORD UserPaperSlot(WORD paperCode) {
  for (const SlotRun& run : kSlotRuns) {
    const WORD lastCode = static_cast<WORD>(run.firstCode + (run.lastSlot - run.firstSlot));
    if (paperCode >= run.firstCode && paperCode <= lastCode)
      return static_cast<WORD>(run.firstSlot + (paperCode - run.firstCode));
  }
  return USER_PAPER_NO_SLOT;
}

int UserPaperCode(WORD slot) {
  for (const SlotRun& run : kSlotRuns)
    if (slot >= run.firstSlot && slot <= run.lastSlot) return run.firstCode + (slot - run.firstSlot);
  return -1;
}

BOOL MakeUserDefinedName(WORD slot, LPWSTR name) {
  // Slot numbers above 19 would need more digits than the name's room holds.
  if (!name || slot >= USER_PAPER_SLOTS) return FALSE;

  WCHAR base[kBaseNameChars + 1] = {};
  HMODULE resources = GetResourceModule();
  int length = resources ? LoadStringW(resources, IDS_USER_DEFINED_PAPER, base, kBaseNameChars + 1) : 0;
  if (length <= 0) {
    lstrcpynW(base, USER_DEFINED_PAPER_FALLBACK, kBaseNameChars + 1);
    length = lstrlenW(base);
  }
  while (length > 0 && base[length - 1] >= u'0' && base[length - 1] <= u'9') base[--length] = 0;

  wsprintfW(name, u"%s%d", base, slot + 1);
  return TRUE;
}
