// Settings snapshots and sheet sessions: the settings one sheet or one open
// sub-dialog edits (working), started from (start) and last applied
// (applied), with the per-window tables of its controls.
#include <windows.h>

#include <cstring>

#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/ui-session.h"

// Keeps the settings that a sheet edits as separate deep copies, so that changing one never
// changes another. CreateSheetSession copies the given settings into working and start. Callers
// edit the buffers of working, CommitSheetSettings copies working to applied, and
// RevertSheetSettings copies applied or start back over working. A snapshot is valid once it has
// both fixed-size buffers, while its extra block is optional. The window accessors reach a session
// through the pointer stored in the dialog's DWLP_USER slot.
SettingsSnapshot* InitSettingsSnapshot() {
  auto* snapshot = static_cast<SettingsSnapshot*>(GlobalAlloc(GPTR, sizeof(SettingsSnapshot)));
  if (!snapshot) return nullptr;
  snapshot->settings = static_cast<LPBYTE>(GlobalAlloc(GPTR, UI_SETTINGS_BUFFER_BYTES));
  snapshot->printerData = static_cast<LPBYTE>(GlobalAlloc(GPTR, UI_PRINTER_DATA_BYTES));
  // GPTR zeroes the record, so a buffer that could not be allocated is null and
  // FreeSettingsSnapshot can take the half-built snapshot.
  if (!snapshot->settings || !snapshot->printerData) {
    FreeSettingsSnapshot(snapshot);
    return nullptr;
  }
  return snapshot;
}

// The record itself is freed as well, so only a snapshot made with GlobalAlloc may come here, not
// one on the stack.
void FreeSettingsSnapshot(SettingsSnapshot* snapshot) {
  if (!snapshot) return;
  if (snapshot->settings) GlobalFree(snapshot->settings);
  if (snapshot->printerData) GlobalFree(snapshot->printerData);
  if (snapshot->extra) GlobalFree(snapshot->extra);
  GlobalFree(snapshot);
}

BOOL IsSettingsSnapshotValid(const SettingsSnapshot* snapshot) {
  return snapshot && snapshot->settings && snapshot->printerData;
}

BOOL CopySettingsSnapshot(SettingsSnapshot* target, const SettingsSnapshot* source) {
  if (!IsSettingsSnapshotValid(target) || !IsSettingsSnapshotValid(source)) return FALSE;
  // A self-copy ends here, because memcpy must not get overlapping blocks.
  if (target == source) return TRUE;
  // The new extra block first, so that a failure leaves the target whole.
  LPBYTE extra = nullptr;
  if (source->extra && source->extraLength) {
    extra = static_cast<LPBYTE>(GlobalAlloc(GMEM_FIXED, source->extraLength));
    if (!extra) return FALSE;
    std::memcpy(extra, source->extra, source->extraLength);
  }
  std::memcpy(target->settings, source->settings, UI_SETTINGS_BUFFER_BYTES);
  std::memcpy(target->printerData, source->printerData, UI_PRINTER_DATA_BYTES);
  if (target->extra) GlobalFree(target->extra);
  target->extra = extra;
  // A source without extra data clears the target's: the pointer becomes null and the length 0.
  target->extraLength = extra ? source->extraLength : 0;
  return TRUE;
}

void FreeSheetSnapshots(SheetSession* session) {
  if (!session) return;
  FreeSettingsSnapshot(session->working);
  FreeSettingsSnapshot(session->start);
  FreeSettingsSnapshot(session->applied);
  session->working = session->start = session->applied = nullptr;
}

namespace {

SettingsSnapshot* CopyOf(const SettingsSnapshot* source) {
  SettingsSnapshot* snapshot = InitSettingsSnapshot();
  if (snapshot && !CopySettingsSnapshot(snapshot, source)) {
    FreeSettingsSnapshot(snapshot);
    return nullptr;
  }
  return snapshot;
}

}  // namespace

SheetSession* CreateSheetSession(HWND parent, UiSession* ui, const SettingsSnapshot* start,
                                 const SettingsSnapshot* parentApplied) {
  if (!ui || !IsSettingsSnapshotValid(start)) return nullptr;
  auto* session = static_cast<SheetSession*>(GlobalAlloc(GPTR, sizeof(SheetSession)));
  if (!session) return nullptr;
  session->ui = ui;
  session->parent = parent;
  session->working = CopyOf(start);
  session->start = CopyOf(start);
  bool ok = session->working && session->start;
  // A parent without valid applied settings is no error; applied then stays null until the first
  // CommitSheetSettings.
  if (ok && IsSettingsSnapshotValid(parentApplied)) {
    session->applied = CopyOf(parentApplied);
    ok = session->applied != nullptr;
  }
  // After a first failure no more lists are created. The remaining entries are still null from
  // GPTR, which KeyedListDestroy accepts.
  for (KeyedList*& list : session->controlData) {
    if (ok) ok = (list = KeyedListCreate()) != nullptr;
  }
  if (ok) {
    session->tables = static_cast<SheetSession::SelectionTables*>(GlobalAlloc(GPTR, sizeof(SheetSession::SelectionTables)));
    ok = session->tables && (session->tables->selections = KeyedListCreate()) &&
         (session->tables->optionStates = KeyedListCreate());
  }
  // FreeSheetSession also sets the local pointer to null, so a failure returns null. It does not
  // touch ui, which stays with the caller.
  if (!ok) FreeSheetSession(&session);
  return session;
}

void FreeSheetSession(SheetSession** session) {
  if (!session || !*session) return;
  SheetSession* s = *session;
  FreeSheetSnapshots(s);
  for (KeyedList*& list : s->controlData) KeyedListDestroy(&list);
  if (s->tables) {
    KeyedListDestroy(&s->tables->selections);
    KeyedListDestroy(&s->tables->optionStates);
    GlobalFree(s->tables);
  }
  GlobalFree(s);
  *session = nullptr;
}

BOOL RevertSheetSettings(SheetSession* session, BOOL toStart) {
  if (!session) return FALSE;
  // With toStart FALSE the last applied settings are taken, or the start settings as long as
  // nothing was applied. With toStart TRUE applied is passed over but not changed.
  const SettingsSnapshot* source =
      (!toStart && IsSettingsSnapshotValid(session->applied)) ? session->applied : session->start;
  return CopySettingsSnapshot(session->working, source);
}

BOOL CommitSheetSettings(SheetSession* session) {
  if (!session || !IsSettingsSnapshotValid(session->working)) return FALSE;
  // The first commit of a session that got no applied settings from its parent creates the
  // snapshot here; later commits reuse its buffers.
  if (!IsSettingsSnapshotValid(session->applied)) {
    FreeSettingsSnapshot(session->applied);
    session->applied = InitSettingsSnapshot();
    if (!session->applied) return FALSE;
  }
  return CopySettingsSnapshot(session->applied, session->working);
}

// ---- Window accessors ------------------------------------------------------------------------

SheetSession* GetSheetSession(HWND window) {
  if (!window || !IsWindow(window)) return nullptr;
  return reinterpret_cast<SheetSession*>(GetWindowLongPtrW(window, DWLP_USER));
}

UiSession* GetUiSession(HWND window) {
  SheetSession* session = GetSheetSession(window);
  return session ? session->ui : nullptr;
}

BOOL GetWindowSettingsBuffers(HWND window, LPBYTE* settings, LPBYTE* printerData) {
  SheetSession* session = GetSheetSession(window);
  if (!session || !IsSettingsSnapshotValid(session->working)) return FALSE;
  if (settings) *settings = session->working->settings;
  if (printerData) *printerData = session->working->printerData;
  // Either out pointer may be null and the other is still filled, but TRUE needs both. The buffers
  // remain the session's and must not be freed by the caller.
  return settings && printerData;
}

BOOL GetWindowSavedSettingsBuffers(HWND window, LPBYTE* settings, LPBYTE* printerData) {
  SheetSession* session = GetSheetSession(window);
  if (!session || !IsSettingsSnapshotValid(session->start)) return FALSE;
  if (settings) *settings = session->start->settings;
  if (printerData) *printerData = session->start->printerData;
  return settings && printerData;
}
