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

using namespace drvcore_fuzz;

namespace {

SamplePrinter* printer;
HANDLE handle;  // opened for administration: the store makes the printer's id on first use
ModelHandle* model;
Settings* settings;
WORD capacity;
std::u16string path;
// The order list as the initialisation stored it. No input may change it
// (the run stops at the first that does), so it is read once, not before
// every input.
std::vector<WORD> storedOrder;

std::vector<WORD> Order() {
  std::vector<WORD> order(capacity + 1, 0);
  ReadFavoriteIndex(handle, order.data(), capacity);
  return order;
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
  storedOrder = Order();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  WriteWindowsFile(path, {data, size});
  FavoriteFileContext context{handle, model, settings->dm(), settings->pd(), capacity, nullptr, 0};
  const std::vector<WORD>& before = storedOrder;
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
  if (Order() != before) Fail("the import changed the order list");
  if (taken) {
    if (!name[0]) Fail("a favorite without a name was taken");
    for (WORD used : before) {
      if (used && used == slot) Fail("the import took a slot the order list names");
    }
    DeleteFavoriteMargins(handle, slot);
  }
  return 0;
}
