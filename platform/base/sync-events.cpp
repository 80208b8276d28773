// Event objects: CreateEvent, OpenEvent, SetEvent, ResetEvent, PulseEvent.
#include "base/sync-objects.h"
#include "win/base.h"

using namespace kemaro::platform;

namespace {

// The handle-facing side of events. Set, reset and pulse first turn the handle into a shared_ptr,
// which keeps the event alive for the length of the call, and a handle that yields no event ends
// in FALSE with ERROR_INVALID_HANDLE. Creating and opening go through the shared namespace
// instead.
std::shared_ptr<Event> lookup_event(HANDLE handle) {
  auto event = lookup_handle_as<Event>(handle);
  if (!event) SetLastError(ERROR_INVALID_HANDLE);
  return event;
}

}  // namespace

HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName) {
  auto reset = bManualReset ? Waitable::Reset::manual : Waitable::Reset::automatic;
  bool initial = bInitialState != FALSE;
  // The callback runs only when a new object is needed, so the reset mode and initial state are
  // ignored if the name already has an event.
  return create_named_handle(
      lpName, [&] { return std::make_shared<Event>(reset, initial); }, is_object_of<Event>);
}

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                           LPCSTR lpName) {
  std::u16string name = wide_name(lpName);
  return CreateEventW(lpEventAttributes, bManualReset, bInitialState, lpName ? name.c_str() : nullptr);
}

HANDLE WINAPI OpenEventW(DWORD, BOOL, LPCWSTR lpName) { return open_named_handle(lpName, is_object_of<Event>); }

HANDLE WINAPI OpenEventA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName) {
  std::u16string name = wide_name(lpName);
  // Null has to stay null, because open_named_handle rejects it with ERROR_INVALID_PARAMETER but
  // looks an empty name up.
  return OpenEventW(dwDesiredAccess, bInheritHandle, lpName ? name.c_str() : nullptr);
}

BOOL WINAPI SetEvent(HANDLE hEvent) {
  auto event = lookup_event(hEvent);
  if (!event) return FALSE;
  event->signal();
  return TRUE;
}

BOOL WINAPI ResetEvent(HANDLE hEvent) {
  auto event = lookup_event(hEvent);
  if (!event) return FALSE;
  event->reset();
  return TRUE;
}

BOOL WINAPI PulseEvent(HANDLE hEvent) {
  auto event = lookup_event(hEvent);
  if (!event) return FALSE;
  // The signal is raised and dropped under one hold of the state lock, so only waits already
  // registered can complete.
  event->pulse();
  return TRUE;
}
