// User forms live as values of the Forms key, one per form, named by the
// form: a REG_BINARY of the size, the imageable area and the order in which
// the form was added (the registry itself keeps no order).
#include <algorithm>
#include <cstring>

#include "files/name-case.h"
#include "spooler/spooler-forms.h"
#include "spooler/spooler-store.h"
#include "win/spooler.h"

namespace kemaro::platform::spooler {
namespace {

// The raw image of a registry value: user_forms copies a value's 32 bytes straight into it. Moving
// or resizing a field changes how values already stored are read.
struct StoredForm {
  LONG width;
  LONG height;
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
  DWORD order;
  DWORD flags;
};
static_assert(sizeof(StoredForm) == 32);

struct UserForm {
  Form form;
  DWORD order;
};

// Writes FORM_USER whatever form.flags holds, and takes the order separately because Form has no
// place for it.
std::vector<BYTE> encode(const Form& form, DWORD order) {
  StoredForm stored{form.size.cx,         form.size.cy,          form.imageable.left, form.imageable.top,
                    form.imageable.right, form.imageable.bottom, order,               FORM_USER};
  std::vector<BYTE> bytes(sizeof stored);
  std::memcpy(bytes.data(), &stored, sizeof stored);
  return bytes;
}

// Gives the user forms sorted by the order they were added. A Forms key that cannot be opened
// reads as no forms at all.
std::vector<UserForm> user_forms() {
  RegKey key;
  if (open_key(HKEY_LOCAL_MACHINE, kFormsKey, false, key) != ERROR_SUCCESS) return {};
  std::vector<UserForm> forms;
  for (auto& value : all_values(key.get())) {
    // Only a value with the exact type and size can be copied into StoredForm; others are skipped
    // rather than ending the listing.
    if (value.type != REG_BINARY || value.data.size() != sizeof(StoredForm)) continue;
    StoredForm stored;
    std::memcpy(&stored, value.data.data(), sizeof stored);
    Form form{std::move(value.name), FORM_USER, {stored.width, stored.height},
              {stored.left, stored.top, stored.right, stored.bottom}};
    forms.push_back({std::move(form), stored.order});
  }
  // all_forms and add_user_form both depend on this sort. Being stable, it leaves forms with equal
  // orders as the registry listed them.
  std::stable_sort(forms.begin(), forms.end(), [](const UserForm& a, const UserForm& b) { return a.order < b.order; });
  return forms;
}

// Names compare without case, so a user form cannot differ from a built-in one by case alone.
bool is_builtin(std::u16string_view name) {
  auto forms = builtin_forms();
  return std::any_of(forms.begin(), forms.end(), [&](const BuiltinForm& f) { return equal_nocase(f.name, name); });
}

}  // namespace

// Built-in forms go in first and untouched, which keeps form n at index n - 1. Their imageable
// area is the whole sheet.
std::vector<Form> all_forms() {
  std::vector<UserForm> users = user_forms();
  std::vector<Form> forms;
  forms.reserve(builtin_forms().size() + users.size());
  for (const auto& builtin : builtin_forms()) {
    forms.push_back({std::u16string(builtin.name), FORM_BUILTIN, {builtin.width, builtin.height},
                     {0, 0, builtin.width, builtin.height}});
  }
  for (auto& user : users) forms.push_back(std::move(user.form));
  return forms;
}

// Built-in forms are searched first, so one of them wins over a stored value of the same name.
std::optional<Form> find_form(std::u16string_view name) {
  for (auto& form : all_forms()) {
    if (equal_nocase(form.name, name)) return std::move(form);
  }
  return std::nullopt;
}

LONG add_user_form(const Form& form) {
  if (is_builtin(form.name)) return ERROR_FILE_EXISTS;
  auto existing = user_forms();
  for (const auto& user : existing) {
    if (equal_nocase(user.form.name, form.name)) return ERROR_FILE_EXISTS;
  }
  // The list is sorted, so its last entry has the highest order: with orders 1, 2 and 5 the new
  // form gets 6. Gaps left by deleted forms are not filled.
  DWORD order = existing.empty() ? 1 : existing.back().order + 1;
  RegKey key;
  LONG status = create_key(HKEY_LOCAL_MACHINE, kFormsKey, key);
  if (status != ERROR_SUCCESS) return status;
  return write_value(key.get(), form.name, REG_BINARY, encode(form, order));
}

// The name argument picks the form; form.name is not used. Built-in forms are refused before the
// registry is read.
LONG set_user_form(std::u16string_view name, const Form& form) {
  if (is_builtin(name)) return ERROR_INVALID_PARAMETER;
  for (const auto& user : user_forms()) {
    if (!equal_nocase(user.form.name, name)) continue;
    RegKey key;
    LONG status = open_key(HKEY_LOCAL_MACHINE, kFormsKey, true, key);
    if (status != ERROR_SUCCESS) return status;
    // The form keeps its name and its place.
    return write_value(key.get(), user.form.name, REG_BINARY, encode(form, user.order));
  }
  return ERROR_INVALID_FORM_NAME;
}

LONG delete_user_form(std::u16string_view name) {
  if (is_builtin(name)) return ERROR_INVALID_PARAMETER;
  RegKey key;
  if (open_key(HKEY_LOCAL_MACHINE, kFormsKey, true, key) != ERROR_SUCCESS) return ERROR_INVALID_FORM_NAME;
  LONG status = delete_value(key.get(), name);
  // The registry's missing value becomes the error for an unknown form; other codes pass through
  // unchanged.
  return status == ERROR_FILE_NOT_FOUND ? ERROR_INVALID_FORM_NAME : status;
}

}  // namespace kemaro::platform::spooler
