// EnumFormsW, GetFormW, AddFormW, SetFormW, DeleteFormW. Forms belong to the
// print server: any printer or server handle reads them; changing them needs
// a handle with administer rights.
#include "spooler/spooler-forms.h"

#include "core/utf.h"
#include "spooler/spooler-handle.h"
#include "spooler/spooler-pack.h"
#include "win/spooler.h"

using namespace kemaro::platform;
using namespace kemaro::platform::spooler;

namespace {

// The longest form name, as dmFormName holds it with its terminator.
constexpr size_t kMaxFormName = 31;

// Sets the last error on each path that returns null, so callers just return FALSE. Server and
// printer handles are both accepted, because the forms are the same through either.
std::shared_ptr<SpoolerHandle> form_handle(HANDLE handle, bool change) {
  auto object = find_handle(handle);
  if (!object) return nullptr;
  if (object->kind == HandleKind::Monitor) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (change) {
    // The administer right is a different bit for servers and printers, so the handle's kind has
    // to choose it before the check.
    DWORD wanted = object->kind == HandleKind::Server ? SERVER_ACCESS_ADMINISTER : PRINTER_ACCESS_ADMINISTER;
    if (!check_access(*object, wanted)) return nullptr;
  }
  return object;
}

// Fills record number index of the caller's buffer. The name goes through the packer, since the
// record itself holds only a pointer to it.
void fill_form(Packer& packer, size_t index, const Form& form) {
  auto* info = packer.record<FORM_INFO_1W>(index);
  info->Flags = form.flags;
  info->pName = packer.text(form.name);
  info->Size = form.size;
  info->ImageableArea = form.imageable;
}

// The form a caller describes, checked as the spooler checks it.
std::optional<Form> form_from(LPBYTE pForm, std::u16string_view name) {
  // SetFormW relies on this check, as it passes pForm on without testing it.
  if (!pForm) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  const auto* info = reinterpret_cast<const FORM_INFO_1W*>(pForm);
  // The length counts UTF-16 units without the terminator: 31 pass, 32 fail.
  if (name.empty() || name.size() > kMaxFormName) {
    SetLastError(ERROR_INVALID_FORM_NAME);
    return std::nullopt;
  }
  // The flags must equal FORM_USER exactly, so a caller cannot add or change a form marked as
  // built-in.
  if (info->Flags != FORM_USER) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  const SIZEL& size = info->Size;
  const RECTL& area = info->ImageableArea;
  // The area must lie inside the sheet and not be empty. On a sheet of 210000 by 297000 an area of
  // 0, 0, 210000, 297000 passes, as the far edges may touch the sheet's; a right edge of 210001
  // fails, and so does left equal to right.
  bool sane = size.cx > 0 && size.cy > 0 && area.left >= 0 && area.top >= 0 && area.left < area.right &&
              area.top < area.bottom && area.right <= size.cx && area.bottom <= size.cy;
  if (!sane) {
    SetLastError(ERROR_INVALID_FORM_SIZE);
    return std::nullopt;
  }
  return Form{std::u16string(name), FORM_USER, size, area};
}

// Bridges the store functions, which return a Windows error code, to the API's BOOL.
BOOL result(LONG status) {
  if (status == ERROR_SUCCESS) return TRUE;
  return fail(static_cast<DWORD>(status));
}

}  // namespace

BOOL WINAPI EnumFormsW(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded,
                       LPDWORD pcReturned) {
  if (!form_handle(hPrinter, false)) return FALSE;
  if (Level != 1) return fail(ERROR_INVALID_LEVEL);
  if (!pcReturned) return fail(ERROR_INVALID_PARAMETER);
  *pcReturned = 0;
  // One snapshot supplies the size, the records and the count, so they agree even if a form is
  // added or deleted during the call.
  auto forms = all_forms();
  BOOL ok = pack_into(pForm, cbBuf, pcbNeeded, forms.size() * sizeof(FORM_INFO_1W), [&](Packer& packer) {
    for (size_t i = 0; i < forms.size(); ++i) fill_form(packer, i, forms[i]);
  });
  // The count was zeroed above and is set only once the records are in the buffer, so a caller
  // whose buffer was too small sees 0.
  if (ok) *pcReturned = static_cast<DWORD>(forms.size());
  return ok;
}

// Finds built-in and user forms alike, without regard to case, and packs the one form as record 0.
BOOL WINAPI GetFormW(HANDLE hPrinter, LPWSTR pFormName, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded) {
  if (!form_handle(hPrinter, false)) return FALSE;
  if (Level != 1) return fail(ERROR_INVALID_LEVEL);
  if (!pFormName) return fail(ERROR_INVALID_PARAMETER);
  auto form = find_form(wide_view(pFormName));
  if (!form) return fail(ERROR_INVALID_FORM_NAME);
  return pack_into(pForm, cbBuf, pcbNeeded, sizeof(FORM_INFO_1W),
                   [&](Packer& packer) { fill_form(packer, 0, *form); });
}

BOOL WINAPI AddFormW(HANDLE hPrinter, DWORD Level, LPBYTE pForm) {
  if (!form_handle(hPrinter, true)) return FALSE;
  if (Level != 1) return fail(ERROR_INVALID_LEVEL);
  // Has to come before form_from is called, because the name argument is read out of pForm.
  if (!pForm) return fail(ERROR_INVALID_PARAMETER);
  auto form = form_from(pForm, wide_view(reinterpret_cast<FORM_INFO_1W*>(pForm)->pName));
  if (!form) return FALSE;
  return result(add_user_form(*form));
}

// The name in the caller's record is ignored; pFormName selects the form. It passes through the
// same name check as a new form, so an empty or overlong name fails before the store is searched.
BOOL WINAPI SetFormW(HANDLE hPrinter, LPWSTR pFormName, DWORD Level, LPBYTE pForm) {
  if (!form_handle(hPrinter, true)) return FALSE;
  if (Level != 1) return fail(ERROR_INVALID_LEVEL);
  if (!pFormName) return fail(ERROR_INVALID_PARAMETER);
  auto form = form_from(pForm, wide_view(pFormName));
  if (!form) return FALSE;
  return result(set_user_form(wide_view(pFormName), *form));
}

BOOL WINAPI DeleteFormW(HANDLE hPrinter, LPWSTR pFormName) {
  if (!form_handle(hPrinter, true)) return FALSE;
  // A null and an empty name both count as an unknown form, unlike in SetFormW, where a null name
  // is an invalid parameter.
  if (!pFormName || !*pFormName) return fail(ERROR_INVALID_FORM_NAME);
  return result(delete_user_form(wide_view(pFormName)));
}
