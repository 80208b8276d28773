/*
 * Wraps the Reg* calls: key paths and value names are copied into terminated strings, and value
 * bytes are turned into typed results and back. A single read goes through read_value, while
 * ValueSet loads a whole key through all_values; both then share the same decoders, so a type
 * mismatch looks the same either way. The typed writers build their bytes first and pass them to
 * write_value. Opens, writes and deletes return the Windows code, whereas reads report failure as
 * an empty result. Opened keys are handed out in a RegKey, which closes them.
 */
#include "spooler/spooler-store.h"

#include <cstring>

#include "registry/registry-names.h"
#include "registry/registry-ops.h"
#include "registry/registry-system.h"

namespace kemaro::platform::spooler {

// The separator goes in between two non-empty parts, so "A" and "B" give "A\B", while an empty
// parent or child leaves the other part unchanged.
std::u16string join_key(std::u16string_view parent, std::u16string_view child) {
  std::u16string path(parent);
  if (!path.empty() && !child.empty()) path += u'\\';
  path += child;
  return path;
}

RegKey::~RegKey() {
  if (key_) RegCloseKey(key_);
}

// The key held so far is closed before the new one is taken over. Clearing the source keeps two
// objects from closing one handle, and the self check keeps an object from closing the key it is
// about to keep.
RegKey& RegKey::operator=(RegKey&& other) noexcept {
  if (this != &other) {
    if (key_) RegCloseKey(key_);
    key_ = other.key_;
    other.key_ = nullptr;
  }
  return *this;
}

LONG open_key(HKEY root, std::u16string_view path, bool write, RegKey& out) {
  RegistrySystemScope system;
  // A view need not end in a zero, which the API requires, hence the copy.
  std::u16string name(path);
  HKEY key = nullptr;
  LONG status = RegOpenKeyExW(root, name.c_str(), 0, write ? KEY_ALL_ACCESS : KEY_READ, &key);
  // `out` is replaced on failure too: the key it held is closed and it becomes empty, so a caller
  // can test either the status or `out`.
  out = RegKey(status == ERROR_SUCCESS ? key : nullptr);
  return status;
}

// An existing key is opened as it is, with its values kept. As in open_key, `out` ends up empty
// when the call fails.
LONG create_key(HKEY root, std::u16string_view path, RegKey& out) {
  RegistrySystemScope system;
  std::u16string name(path);
  HKEY key = nullptr;
  LONG status = RegCreateKeyExW(root, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                &key, nullptr);
  out = RegKey(status == ERROR_SUCCESS ? key : nullptr);
  return status;
}

std::optional<RegValue> read_value(HKEY key, std::u16string_view name) {
  std::u16string value_name(name);
  // Most values (names, numbers) fit a small buffer and are read in one
  // call; a larger one answers its size and is read again at that size. The
  // value may change between the calls (another process writing it): ask
  // again while it grows.
  DWORD size = 256;
  // A value of 600 bytes fails at 256 with `got` set to 600, and the second pass reads it in full.
  // The limit of eight passes stops a value that keeps growing from holding the caller here; the
  // result is then nullopt.
  for (int attempt = 0; attempt < 8; ++attempt) {
    RegValue value{value_name, REG_NONE, std::vector<BYTE>(size)};
    DWORD got = size;
    LONG status = RegQueryValueExW(key, value_name.c_str(), nullptr, &value.type, value.data.data(), &got);
    // Going round again needs a larger size than the last one, so the buffer grows with each
    // retry.
    if (status == ERROR_MORE_DATA && got > size) {
      size = got;
      continue;
    }
    if (status != ERROR_SUCCESS) return std::nullopt;
    // Cut to the bytes really stored: a DWORD leaves 4 of the 256, and dword_of checks for exactly
    // that size.
    value.data.resize(got);
    return value;
  }
  return std::nullopt;
}

namespace {

// A missing value (null) and a value of another type both give nullopt. REG_EXPAND_SZ text comes
// back with its %variables% unexpanded.
std::optional<std::u16string> string_of(const RegValue* value) {
  if (!value || (value->type != REG_SZ && value->type != REG_EXPAND_SZ)) return std::nullopt;
  return bytes_string(value->data);
}

std::optional<DWORD> dword_of(const RegValue* value) {
  if (!value || value->type != REG_DWORD || value->data.size() != sizeof(DWORD)) return std::nullopt;
  DWORD result;
  // Copied rather than cast, since a byte buffer makes no promise of DWORD alignment.
  std::memcpy(&result, value->data.data(), sizeof result);
  return result;
}

// A missing value, a wrong type and an empty list all come back as an empty vector; callers can't
// tell them apart.
std::vector<std::u16string> multi_string_of(const RegValue* value) {
  if (!value || value->type != REG_MULTI_SZ) return {};
  return bytes_multi_string(value->data);
}

}  // namespace

std::optional<std::u16string> read_string(HKEY key, std::u16string_view name) {
  auto value = read_value(key, name);
  return string_of(value ? &*value : nullptr);
}

std::optional<DWORD> read_dword(HKEY key, std::u16string_view name) {
  auto value = read_value(key, name);
  return dword_of(value ? &*value : nullptr);
}

std::vector<std::u16string> read_multi_string(HKEY key, std::u16string_view name) {
  auto value = read_value(key, name);
  return multi_string_of(value ? &*value : nullptr);
}

// folded_[i] belongs to values_[i], so the two vectors must keep the same order and length. The
// set is a snapshot: later writes to the key don't show in it, and a key that can't be read gives
// an empty set.
ValueSet::ValueSet(HKEY key) : values_(all_values(key)) {
  folded_.reserve(values_.size());
  for (const RegValue& value : values_) folded_.push_back(registry::fold_name(value.name));
}

// The pointer leads into values_ and is good as long as this set lives. Null means no such name.
const RegValue* ValueSet::find(std::u16string_view name) const {
  const std::u16string folded = registry::fold_name(name);
  for (size_t i = 0; i < values_.size(); ++i)
    if (folded_[i] == folded) return &values_[i];
  return nullptr;
}

std::optional<std::u16string> ValueSet::string(std::u16string_view name) const { return string_of(find(name)); }
std::optional<DWORD> ValueSet::dword(std::u16string_view name) const { return dword_of(find(name)); }
std::vector<std::u16string> ValueSet::multi_string(std::u16string_view name) const {
  return multi_string_of(find(name));
}

LONG write_value(HKEY key, std::u16string_view name, DWORD type, std::span<const BYTE> data) {
  RegistrySystemScope system;
  std::u16string value_name(name);
  // Empty data is passed as a null pointer with size 0, which stores a value without bytes.
  return RegSetValueExW(key, value_name.c_str(), 0, type, data.empty() ? nullptr : data.data(),
                        static_cast<DWORD>(data.size()));
}

LONG write_string(HKEY key, std::u16string_view name, std::u16string_view value) {
  return write_value(key, name, REG_SZ, string_bytes(value));
}

LONG write_dword(HKEY key, std::u16string_view name, DWORD value) {
  BYTE bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  return write_value(key, name, REG_DWORD, bytes);
}

LONG write_multi_string(HKEY key, std::u16string_view name, const std::vector<std::u16string>& values) {
  return write_value(key, name, REG_MULTI_SZ, multi_string_bytes(values));
}

LONG delete_value(HKEY key, std::u16string_view name) {
  RegistrySystemScope system;
  std::u16string value_name(name);
  return RegDeleteValueW(key, value_name.c_str());
}

std::vector<std::u16string> subkey_names(HKEY key) {
  std::vector<std::u16string> names;
  for (DWORD index = 0;; ++index) {
    WCHAR name[REG_MAX_KEY_NAME_LENGTH + 1];
    // The call takes the buffer size here, terminator included, and overwrites it with the name's
    // length without one, so it must be set anew for each index.
    DWORD length = REG_MAX_KEY_NAME_LENGTH + 1;
    LONG status = RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    // The normal end (no more items) and a real error both stop the loop, and the names gathered
    // so far are returned.
    if (status != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  return names;
}

std::vector<RegValue> all_values(HKEY key) {
  // One transaction of the store: the values as they stand together, not
  // read an index at a time while another writer may change them.
  std::vector<registry::ValueRecord> records;
  std::vector<RegValue> values;
  // A failed query gives an empty vector, the same as a key without values.
  if (registry::guarded([&] { return registry::query_values(key, records); }) != ERROR_SUCCESS) return values;
  values.reserve(records.size());
  for (auto& r : records) values.push_back(RegValue{std::move(r.name), r.type, std::move(r.data)});
  return values;
}

// Works depth first, because RegDeleteKeyW refuses a key that still has subkeys. The first failure
// ends it and is returned; children deleted before that stay deleted.
LONG delete_tree(HKEY parent, std::u16string_view name) {
  RegistrySystemScope system;
  {
    RegKey key;
    LONG status = open_key(parent, name, true, key);
    if (status != ERROR_SUCCESS) return status;
    // The names are collected in full before the first delete. Deleting during an enumeration by
    // index would shift the later keys down and skip some.
    for (const auto& child : subkey_names(key.get())) {
      status = delete_tree(key.get(), child);
      if (status != ERROR_SUCCESS) return status;
    }
  }
  // The block above has closed the key's own handle by now, so the key isn't deleted while still
  // open here.
  std::u16string key_name(name);
  return RegDeleteKeyW(parent, key_name.c_str());
}

std::vector<BYTE> string_bytes(std::u16string_view text) {
  // One unit more than the text, zero-filled, is the terminator: "AB" takes 6 bytes.
  std::vector<BYTE> bytes((text.size() + 1) * sizeof(char16_t), 0);
  if (!text.empty()) std::memcpy(bytes.data(), text.data(), text.size() * sizeof(char16_t));
  return bytes;
}

std::u16string bytes_string(std::span<const BYTE> bytes) {
  // Division drops an odd last byte, so 7 bytes give 3 units. The text is then cut at the first
  // zero, or kept whole if there is none.
  std::u16string text(bytes.size() / sizeof(char16_t), u'\0');
  if (!text.empty()) std::memcpy(text.data(), bytes.data(), text.size() * sizeof(char16_t));
  if (auto end = text.find(u'\0'); end != std::u16string::npos) text.resize(end);
  return text;
}

// "A" and "B" become A 0 B 0 0, 10 bytes. An empty list is a single zero, 2 bytes.
std::vector<BYTE> multi_string_bytes(const std::vector<std::u16string>& values) {
  std::u16string image;
  for (const auto& value : values) {
    if (value.empty()) continue;  // an empty text would end the list
    image += value;
    image += u'\0';
  }
  image += u'\0';
  std::vector<BYTE> bytes(image.size() * sizeof(char16_t));
  std::memcpy(bytes.data(), image.data(), bytes.size());
  return bytes;
}

std::vector<std::u16string> bytes_multi_string(std::span<const BYTE> bytes) {
  std::u16string image(bytes.size() / sizeof(char16_t), u'\0');
  if (!image.empty()) std::memcpy(image.data(), bytes.data(), image.size() * sizeof(char16_t));
  std::vector<std::u16string> values;
  size_t start = 0;
  while (start < image.size()) {
    size_t end = image.find(u'\0', start);
    if (end == std::u16string::npos) end = image.size();
    // An empty text marks the end of the list; whatever follows it is ignored.
    if (end == start) break;
    values.push_back(image.substr(start, end - start));
    // Steps over the terminator. If the last text had none, this lands past the end and the loop
    // stops.
    start = end + 1;
  }
  return values;
}

}  // namespace kemaro::platform::spooler
