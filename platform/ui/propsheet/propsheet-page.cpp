// Property sheet pages: CreatePropertySheetPageA/W copy the caller's record
// (dwSize bytes) into a page object and call its PSPCB_ADDREF;
// DestroyPropertySheetPage calls PSPCB_RELEASE and frees it. Page handles
// are checked against the live pages, so a stale or forged handle reaches
// nothing.
#include <cstring>
#include <mutex>
#include <set>

#include "core/utf.h"
#include "text/codepage.h"
#include "ui/dialog/dialog-internal.h"
#include "ui/propsheet/propsheet-internal.h"
#include "win/base.h"
#include "win/errors.h"
#include "win/resources.h"

namespace kemaro::platform::ui::propsheet {
namespace {

struct PageTable {
  std::mutex lock;
  std::set<HPROPSHEETPAGE> live;
};

PageTable& pages() {
  static auto* table = new PageTable;  // outlives static destructors
  return *table;
}

// A text given as a string or as a string resource of `module`.
std::u16string resolve_text(HINSTANCE module, const void* text, bool unicode) {
  if (!text) return {};
  if (IS_INTRESOURCE(text)) {
    WCHAR buffer[512] = {};
    const int n = LoadStringW(module, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(text)), buffer, 512);
    return n > 0 ? std::u16string(buffer, static_cast<size_t>(n)) : std::u16string();
  }
  if (unicode) return std::u16string(wide_view(static_cast<const WCHAR*>(text)));
  return multibyte_to_wide(static_cast<const char*>(text), CP_ACP);
}

UINT call_page_callback(HPROPSHEETPAGE page, HWND hwnd, UINT message) {
  PROPSHEETPAGEW* record = page->wide();
  if (!(record->dwFlags & PSP_USECALLBACK) || !record->pfnCallback) return 1;
  if (page->unicode) return record->pfnCallback(hwnd, message, record);
  auto callback = reinterpret_cast<LPFNPSPCALLBACKA>(record->pfnCallback);
  return callback(hwnd, message, reinterpret_cast<PROPSHEETPAGEA*>(page->record.data()));
}

HPROPSHEETPAGE create_page(const void* caller, bool unicode) {
  if (!caller) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  DWORD size = 0;
  std::memcpy(&size, caller, sizeof size);
  // The first version of the record is the least a caller may hand over;
  // a record much larger than any version is no page record.
  if (size < PROPSHEETPAGEW_V1_SIZE || size > (1u << 16)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto page = std::make_unique<_PSP>();
  page->unicode = unicode;
  // The copy is at least a whole record (later fields of an older one read
  // as zero) and holds everything the caller's dwSize covers.
  page->record.assign(std::max<size_t>(size, sizeof(PROPSHEETPAGEW)), 0);
  std::memcpy(page->record.data(), caller, size);
  PROPSHEETPAGEW* record = page->wide();
  if (size < PROPSHEETPAGEW_V3_SIZE) record->hActCtx = nullptr;
  if (size < PROPSHEETPAGEW_V2_SIZE) record->pszHeaderTitle = record->pszHeaderSubTitle = nullptr;

  if (record->dwFlags & PSP_USETITLE) page->title = resolve_text(record->hInstance, record->pszTitle, unicode);
  if (record->dwFlags & PSP_DLGINDIRECT) {
    // The template in the caller's memory is copied now, so the caller may
    // free it once the page is made.
    auto parsed = read_memory_template(record->pResource);
    if (!parsed) return nullptr;
    for (DialogItem& item : parsed->items) {
      if (item.creation_data.empty()) continue;
      page->memory_data.emplace_back(item.creation_data.begin(), item.creation_data.end());
      item.creation_data = page->memory_data.back();
    }
    page->memory_template = std::move(*parsed);
  } else if (IS_INTRESOURCE(record->pszTemplate)) {
    page->template_id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(record->pszTemplate));
  } else {
    page->template_name = resolve_text(record->hInstance, record->pszTemplate, unicode);
  }

  HPROPSHEETPAGE handle = page.release();
  {
    std::lock_guard guard(pages().lock);
    pages().live.insert(handle);
  }
  if ((record->dwFlags & PSP_USEREFPARENT) && record->pcRefParent) ++*record->pcRefParent;
  call_page_callback(handle, nullptr, PSPCB_ADDREF);
  return handle;
}

}  // namespace

bool page_alive(HPROPSHEETPAGE page) {
  if (!page) return false;
  std::lock_guard guard(pages().lock);
  return pages().live.count(page) != 0;
}

std::optional<DialogTemplate> page_template(HPROPSHEETPAGE page) {
  if (page->memory_template) return page->memory_template;
  LPCWSTR name = page->template_id ? MAKEINTRESOURCEW(page->template_id) : page->template_name.c_str();
  return load_dialog_template(page->wide()->hInstance, name);
}

std::u16string page_label(HPROPSHEETPAGE page) {
  if (!page->title.empty()) return page->title;
  auto parsed = page_template(page);
  return parsed ? parsed->title : std::u16string();
}

bool page_may_create(HPROPSHEETPAGE page) { return call_page_callback(page, nullptr, PSPCB_CREATE) != 0; }

}  // namespace kemaro::platform::ui::propsheet

using namespace kemaro::platform::ui::propsheet;

HPROPSHEETPAGE WINAPI CreatePropertySheetPageW(LPCPROPSHEETPAGEW constPropSheetPagePointer) {
  return create_page(constPropSheetPagePointer, true);
}

HPROPSHEETPAGE WINAPI CreatePropertySheetPageA(LPCPROPSHEETPAGEA constPropSheetPagePointer) {
  return create_page(constPropSheetPagePointer, false);
}

BOOL WINAPI DestroyPropertySheetPage(HPROPSHEETPAGE page) {
  {
    std::lock_guard guard(pages().lock);
    if (!page || !pages().live.erase(page)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
  }
  call_page_callback(page, nullptr, PSPCB_RELEASE);
  PROPSHEETPAGEW* record = page->wide();
  if ((record->dwFlags & PSP_USEREFPARENT) && record->pcRefParent && *record->pcRefParent)
    --*record->pcRefParent;
  delete page;
  return TRUE;
}
