// libFuzzer target: a favorites file from anywhere, through the import's
// checks and, when a file passes them, through the store into a free slot.
// A file that is refused must leave the store as it was; one that passes
// must come back with its name and comment within their buffers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "favorites-file.h"
#include "favorites-list.h"
#include "fuzz-printer.h"
#include "kemaro/drvcore/default-settings.h"
#include "kemaro/drvcore/devmode-convert.h"
#include "kemaro/drvcore/favorites-store.h"
#include "kemaro/drvcore/printer-id.h"
#include "kemaro/drvcore/user-key.h"
#include "kemaro/registry-key.h"

using namespace drvcore_fuzz;

namespace {

SamplePrinter* printer;
HANDLE handle;  // opened for administration: the store makes the printer's id on first use
ModelHandle* model;
Settings* settings;
WORD capacity;
std::u16string path;
// The favorites key of the printer under HKEY_CURRENT_USER, and the bytes
// of its order list as the initialisation stored them. No input may change
// them; they are compared with the stored value itself, since reading the
// list through the store finds the printer's model database again (most of
// an input's time when it was read before and after every import).
std::u16string favoritesKey;
std::vector<BYTE> storedOrder;
std::vector<WORD> storedList;  // the same list as the store reads it

std::vector<WORD> Order() {
  std::vector<WORD> order(capacity + 1, 0);
  ReadFavoriteIndex(handle, order.data(), capacity);
  return order;
}

// The stored order list's bytes, read from the registry (empty when it
// cannot be read, or is longer than the list the set-up stored).
std::vector<BYTE> StoredOrderBytes() {
  kemaro::RegistryKey key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, favoritesKey.c_str(), 0, KEY_READ, key.out()) != ERROR_SUCCESS) return {};
  std::vector<BYTE> bytes(capacity * sizeof(WORD) + 1);
  DWORD type = 0, size = static_cast<DWORD>(bytes.size());
  if (RegQueryValueExW(key.get(), u"UserIndex", nullptr, &type, bytes.data(), &size) != ERROR_SUCCESS) return {};
  bytes.resize(size);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  printer = new SamplePrinter();
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(const_cast<LPWSTR>(printer->name()), &handle, &access)) Fail("OpenPrinter for administration");
  model = ModelOpen(handle);
  if (!model) Fail("the sample model does not open");
  settings = new Settings();
  if (!ReadPrinterDataBlock(handle, settings->pd(), model)) Fail("no printer data block");
  if (!InitDefaultSettings(model, settings->dm(), settings->pd(), printer->name())) Fail("no default settings");
  WORD kind = 0, options = 0, error = 0;
  LPCWSTR name = nullptr;
  DddRecord* feature = nullptr;
  if (!ModelGetFeature(model, FAVORITES_FEATURE, &kind, &options, &name, &feature, &error)) Fail("no favorites");
  if (feature) ModelReleaseRecord(feature);
  capacity = static_cast<WORD>(options + 23);
  // The driver's defaults in slot 1, the only favorite of the order list.
  std::vector<WORD> order(capacity, 0);
  order[0] = FAVORITE_DEFAULTS_SLOT;
  const DWORD flag = 0;
  if (!WriteFavorite(handle, FAVORITE_DEFAULTS_SLOT, settings->dm(), u"Driver Defaults", u"", &flag) ||
      !WriteFavoriteIndex(handle, order.data(), capacity))
    Fail("the defaults are not stored");
  path = printer->directory() + u"fuzz-favorite.ini";
  LPWSTR base = ReadPrinterRegistryPath(handle, 1);
  BYTE id[PRINTER_ID_BYTES];
  WCHAR key[USER_KEY_PATH_CHARS];
  if (!base || !ReadPrinterId(handle, id) || !BuildUserKeyPath(base, id, u"Favorite", key, USER_KEY_PATH_CHARS))
    Fail("no favorites key");
  GlobalFree(base);
  favoritesKey = key;
  storedOrder = StoredOrderBytes();
  // The bytes read here must be the list the store reads.
  storedList = Order();
  if (storedOrder.size() != capacity * sizeof(WORD) ||
      std::memcmp(storedOrder.data(), storedList.data(), storedOrder.size()) != 0)
    Fail("the stored order list is not where the store keeps it");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  WriteWindowsFile(path, {data, size});
  FavoriteFileContext context{handle, model, settings->dm(), settings->pd(), capacity, nullptr, 0};
  std::vector<BYTE> read(FULL_SETTINGS_BUFFER_BYTES, 0);
  // One more unit after each buffer, to see a text that outgrew it.
  WCHAR name[FAVORITE_FILE_NAME_CHARS + 1], comment[FAVORITE_FILE_COMMENT_CHARS + 1];
  for (auto* text : {name, comment}) std::memset(text, 0xFF, sizeof(WCHAR));
  name[FAVORITE_FILE_NAME_CHARS] = comment[FAVORITE_FILE_COMMENT_CHARS] = 0xBEEF;
  WORD slot = 0;
  const BOOL taken =
      ReadFavoriteFileInto(context, path.c_str(), reinterpret_cast<PDEVMODEW>(read.data()), name, comment, &slot);
  if (name[FAVORITE_FILE_NAME_CHARS] != 0xBEEF || comment[FAVORITE_FILE_COMMENT_CHARS] != 0xBEEF)
    Fail("a text outgrew its buffer");
  if (StoredOrderBytes() != storedOrder) Fail("the import changed the order list");
  if (taken) {
    if (!name[0]) Fail("a favorite without a name was taken");
    for (WORD used : storedList) {
      if (used && used == slot) Fail("the import took a slot the order list names");
    }
    DeleteFavoriteMargins(handle, slot);
  }
  return 0;
}
