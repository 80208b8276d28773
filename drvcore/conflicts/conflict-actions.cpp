// The automatic changes of fired constraints, and the verification pass
// that applies them to a whole settings buffer.
#include <cstring>

#include "conflict-internal.h"
#include "kemaro/drvcore/devdata-binding.h"
#include "kemaro/drvcore/nup-order.h"
#include "kemaro/drvcore/setting-ids.h"

namespace conflict {
namespace {

// Action values of types 2 and 3 that stand for a model default.
constexpr SHORT kDefaultOfOwnSetting = -32768;
// Unlike the marker above, this one takes the default of setting 8, whichever setting the action
// writes.
constexpr SHORT kDefaultOfPaperSize = -32767;

// The settings the verification pass visits, in this order.
struct IdRun {
  WORD first;
  WORD last;
};
// The order matters, because the actions fired for one setting are written at once and later
// settings are judged against the result.
constexpr IdRun kVerificationOrder[] = {
    {4097, 4360}, {5121, 5187}, {8, 8}, {16, 16}, {13, 13}, {7, 7}, {12, 12}, {262, 262}, {265, 265}, {14, 14}, {18, 18},
};

// An action's value with the default markers resolved, in `storage`.
bool ResolveActionValue(const ConflictContext* context, const DddCondition& action, BYTE (&storage)[8],
                        SettingChange* change) {
  *change = {action.settingId, action.value.type, nullptr};
  if (!action.hasValue || !action.value.value) return false;
  std::memset(storage, 0, sizeof storage);
  if (action.value.type == DDD_TYPE_TEXT) {
    // A text is passed as the record's own pointer and not copied to `storage`, so the record must
    // outlive the change.
    change->value = action.value.value;
    return true;
  }
  WORD width = RuleValueWidth(action.value.type);
  // Refuses a type without a known width, and a value shorter than its type, which the copy below
  // would read past.
  if (!width || action.value.length < width) return false;
  std::memcpy(storage, action.value.value, width);
  change->value = storage;
  // Markers are looked for in 16-bit values; a 32-bit -32768 is written as it stands. An unsigned
  // 16-bit 32768 has the same bits as the signed -32768 and so counts as a marker.
  if (action.value.type != DDD_TYPE_SHORT && action.value.type != DDD_TYPE_USHORT) return true;

  SHORT marker;
  std::memcpy(&marker, storage, 2);
  if (marker != kDefaultOfOwnSetting && marker != kDefaultOfPaperSize) return true;
  WORD source = marker == kDefaultOfOwnSetting ? action.settingId : 8;
  void* value = nullptr;
  WORD type = 0, length = 0;
  WORD status = DddGetFeatureDefault(context->model, context->partner, source, &value, &type, &length);
  if (status != DDD_OK || !value) {
    DddFreeBuffer(value);
    return false;
  }
  std::memcpy(storage, value, width);  // the default block holds at least 8 bytes
  DddFreeBuffer(value);
  return true;
}

// The settings the N-up order follows: 267 from 295, 7 and 325; 320 from
// 295, 7 and 326; 341 from 295, 7 and 344. Each that differs is written.
WORD RecomputeNupOrders(const ConflictContext* context, ConflictIdSet* changed) {
  DWORD pages = 0, orientation = 0;
  if (!ReadNumber(context, kSettingPagesPerSheet, &pages) || !ReadNumber(context, kSettingOrientation, &orientation)) return CONFLICT_FAILED;
  struct Derived {
    WORD target;
    WORD from;
  };
  constexpr Derived kDerived[] = {{267, 325}, {320, 326}, {341, 344}};
  for (const Derived& d : kDerived) {
    DWORD from = 0, stored = 0;
    WORD type = 0;
    SETTING_VALUE slot = 0;
    if (!ReadNumber(context, d.from, &from) || ReadSetting(context, d.target, &type, &slot) != DEVICE_DATA_OK)
      return CONFLICT_FAILED;
    stored = ReadTypedUInt(type, &slot);
    LayoutRecord layout{static_cast<SHORT>(orientation), static_cast<WORD>(pages), static_cast<WORD>(from)};
    WORD value = 0;
    WORD status = d.target == 267 ? GetNupOrder(&layout, &value) : DeriveNupOrderSetting(d.target, &layout, &value);
    // A combination that yields no order leaves the stored value alone and is not a failure; an
    // equal value is not written, so `changed` does not list it.
    if (status != 0 || value == stored) continue;
    // The slot starts at zero so that the 16-bit result still reads correctly when the target's
    // type is 32 bits wide.
    SETTING_VALUE newSlot = 0;
    std::memcpy(&newSlot, &value, sizeof value);
    SettingChange change{d.target, type, &newSlot};
    if (ConflictSetValue(context, &change) != CONFLICT_OK) return CONFLICT_FAILED;
    AddConflictSetId(changed, d.target);
  }
  return CONFLICT_OK;
}

}  // namespace
}  // namespace conflict

using namespace conflict;

// Writes the record's actions in order, each resolved just before its write. The first failure
// stops the loop without undoing earlier writes, so after CONFLICT_FAILED the settings may be
// partly changed. `changed` may be null; otherwise it collects the ids written.
WORD ApplyConstraintActions(const ConflictContext* context, const DddConstraintRecord* record,
                            ConflictIdSet* changed) {
  if (!context || !record) return CONFLICT_FAILED;
  if (record->actions.count == 0) return CONFLICT_ACTIONS_NONE;
  for (WORD i = 0; i < record->actions.count; ++i) {
    BYTE storage[8];
    SettingChange change;
    if (!ResolveActionValue(context, record->actions.items[i], storage, &change)) return CONFLICT_FAILED;
    if (ConflictSetValue(context, &change) != CONFLICT_OK) return CONFLICT_FAILED;
    if (changed && AddConflictSetId(changed, change.settingId) != CONFLICT_OK) return CONFLICT_FAILED;
  }
  return CONFLICT_ACTIONS_WRITTEN;
}

// Uses the same record evaluation as CheckConflicts, but with `run.applied` set, which makes
// EvaluateConstraintList write a fired record's actions instead of listing its number. The
// built-in rules are not consulted. Writes made before a failure stay, and a failure also skips
// the N-up recomputation.
WORD ApplyAllConstraintActions(const ConflictContext* context, ConflictIdSet* changed) {
  if (!context || !changed) return CONFLICT_FAILED;
  ConflictList list{};
  CheckRun run;
  run.mode = CONFLICT_MODE_VERIFY;
  run.context = context;
  run.list = &list;
  run.applied = changed;

  WORD status = CONFLICT_OK;
  for (const IdRun& ids : kVerificationOrder) {
    for (unsigned id = ids.first; id <= ids.last && status == CONFLICT_OK; ++id) {
      WORD settingId = static_cast<WORD>(id);
      WORD type = 0;
      SETTING_VALUE current = 0;
      if (ReadSetting(context, settingId, &type, &current) != DEVICE_DATA_OK) continue;

      // Setting 7 is judged while the settings hold the other orientation;
      // its record is still that of its own value.
      SETTING_VALUE judged = current;
      if (settingId == 7) {
        // A stored 2 becomes 1, and anything else, including 1, becomes 2.
        SHORT other = ReadTypedInt(type, &current) == 2 ? 1 : 2;
        judged = 0;
        std::memcpy(&judged, &other, sizeof other);
        SettingChange swap{7, type, &judged};
        if (ConflictSetValue(context, &swap) != CONFLICT_OK) {
          status = CONFLICT_FAILED;
          break;
        }
      }

      void* found = nullptr;
      WORD kind = 0;
      // Setting 12 is looked up without a value. A text slot holds a pointer, so the text itself
      // is passed; a number is passed as the slot's address.
      LPCVOID value = settingId == 12 ? nullptr
                      : type == DDD_TYPE_TEXT ? *reinterpret_cast<LPCWSTR*>(&current)
                                              : static_cast<LPCVOID>(&current);
      WORD read = DddFindFeature(TRUE, context->model, context->partner, settingId, value, &kind, &found);
      if (read == DDD_OK && kind == DDD_KIND_HEADER) {
        GlobalFree(found);
      } else if (read == DDD_OK) {
        run.change = {settingId, type, value};
        run.changeRecord = static_cast<DddRecord*>(found);
        status = EvaluateRecordLists(run, run.changeRecord);
        run.changeRecord = nullptr;
        DddFreeRecord(static_cast<DddRecord*>(found), -1);
      } else if (read != DDD_NOT_FOUND) {
        status = CONFLICT_FAILED;  // a reader failure ends the pass
      }

      if (settingId == 7) {
        // Done even after a failed evaluation, so that the swapped orientation does not stay in
        // the settings.
        SettingChange restore{7, type, &current};
        if (ConflictSetValue(context, &restore) != CONFLICT_OK) status = CONFLICT_FAILED;
      }
    }
    if (status != CONFLICT_OK) break;
  }
  ClearConflictList(&list);
  if (status != CONFLICT_OK) return CONFLICT_FAILED;
  // Comes last because the pass may have changed settings 7 and 295 or the ones the orders derive
  // from.
  return RecomputeNupOrders(context, changed);
}
