// Printer data blocks of earlier versions: kept when current, converted
// from a known older layout, reset to defaults otherwise.
#include <algorithm>
#include <cstring>
#include <memory>

#include "convert-internal.h"
#include "kemaro/drvcore/devdata-binding.h"
#include "kemaro/drvcore/devmode-convert.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/paper-slots.h"
#include "kemaro/drvcore/setting-values.h"
#include "kemaro/drvcore/settings-buffers.h"

using namespace convert;

namespace {

constexpr LPCWSTR kDummyName = u"DummyName";
constexpr WORD kUpgradedVersion = 0x5000;

// The version words of a block.
struct BlockHeader {
  WORD signature = 0;  // 8203
  WORD version = 0;    // 8204
  WORD size = 0;       // 8202
  WORD family = 0;     // 5137
};

bool ReadBlockHeader(LPVOID block, BlockHeader* header) {
  LONG signature = 0, version = 0, size = 0, family = 0;
  if (!ReadNumber(nullptr, block, 8203, &signature) || !ReadNumber(nullptr, block, 8204, &version) ||
      !ReadNumber(nullptr, block, 8202, &size) || !ReadNumber(nullptr, block, 5137, &family))
    return false;
  *header = {static_cast<WORD>(signature), static_cast<WORD>(version), static_cast<WORD>(size),
             static_cast<WORD>(family)};
  return true;
}

// The model's default block, built once per conversion: the expected
// version words come from it, and every path that falls back to defaults
// or starts from them copies it (each build reads every setting's default
// from the model database). The defaults start from a cleared block, so a
// copy is what a new build would write, a partial one after a failure too.
class Defaults {
 public:
  explicit Defaults(ModelHandle* model) : model_(model) {}
  ModelHandle* model() const { return model_; }
  // Writes the default block into `target`; false when it did not build.
  bool CopyTo(LPVOID target) {
    if (!bytes_) {
      bytes_ = std::make_unique<BYTE[]>(PRINTER_DATA_BLOCK_BYTES);
      built_ = BuildDefaults(model_, kDummyName, nullptr, bytes_.get());
    }
    std::memcpy(target, bytes_.get(), PRINTER_DATA_BLOCK_BYTES);
    return built_;
  }

 private:
  ModelHandle* model_;
  std::unique_ptr<BYTE[]> bytes_;
  bool built_ = false;
};

bool DefaultBlock(Defaults& defaults, LPVOID block) { return defaults.CopyTo(block); }

bool ExpectedBlockHeader(Defaults& defaults, BlockHeader* header) {
  auto block = std::make_unique<BYTE[]>(PRINTER_DATA_BLOCK_BYTES);
  return DefaultBlock(defaults, block.get()) && ReadBlockHeader(block.get(), header);
}

int WriteDefaultBlock(Defaults& defaults, LPVOID target) {
  return DefaultBlock(defaults, target) ? CONVERT_VERSION_DEFAULTS : CONVERT_VERSION_FAILED;
}

// The 8205 value of old blocks by the model family class and setting 5125.
struct ColorModeRow {
  WORD familyClass;
  LONG setting5125;
  LONG value8205;
};
constexpr ColorModeRow kColorModes[] = {{0x10, 0, 0x01010501}, {0x10, 1, 0x01010702}};

// Old places of the user paper slots.
struct SlotPlace {
  WORD slots;
  WORD width;       // first width
  WORD length;      // first length
  WORD name;        // first name (30 bytes)
  WORD widthStep;   // bytes from one slot's width to the next
  WORD lengthStep;
  WORD nameStep;
};
// Blocks of version 0x4005 on: slots 0-9 of 34 bytes from byte 1608.
constexpr SlotPlace kSlotsFrom4005 = {10, 1608, 1610, 1612, 34, 34, 34};
// Older blocks: slots 0-4 in three arrays.
constexpr SlotPlace kSlotsBefore4005 = {5, 896, 906, 916, 2, 2, 30};
constexpr WORD kOldNameBytes = 30;
constexpr DWORD kCopiedBeforeSlots = 1608;

bool CopyUserSlots(const BYTE* old, DWORD oldBytes, const SlotPlace& place, LPVOID target) {
  for (WORD i = 0; i < place.slots; ++i) {
    DWORD w = place.width + DWORD{place.widthStep} * i, l = place.length + DWORD{place.lengthStep} * i,
          n = place.name + DWORD{place.nameStep} * i;
    if (w + 2 > oldBytes || l + 2 > oldBytes || n + kOldNameBytes > oldBytes) return false;
    WORD width, length;
    std::memcpy(&width, old + w, 2);
    std::memcpy(&length, old + l, 2);
    WCHAR name[kOldNameBytes / 2 + 1] = {};
    std::memcpy(name, old + n, kOldNameBytes);
    name[kOldNameBytes / 2] = 0;
    SETTING_VALUE text = reinterpret_cast<ULONG_PTR>(name);
    if (!WriteNumber(nullptr, target, static_cast<WORD>(USER_PAPER_WIDTH_SETTING(i)), width) ||
        !WriteNumber(nullptr, target, static_cast<WORD>(USER_PAPER_LENGTH_SETTING(i)), length) ||
        !SetSettingValue(static_cast<WORD>(USER_PAPER_NAME_SETTING(i)), nullptr, target, -1, SETTING_TYPE_TEXT, &text))
      return false;
  }
  return true;
}

// A block of a version below 0x5000 into the layout of version 0x5000.
bool UpgradeVeryOldBlock(const BYTE* source, const BlockHeader& old, const BlockHeader& want, Defaults& defaults,
                         LPVOID target) {
  ModelHandle* model = defaults.model();
  if (!DefaultBlock(defaults, target)) return false;
  auto* into = static_cast<BYTE*>(target);
  DWORD oldBytes = std::min<DWORD>(old.size, PRINTER_DATA_BLOCK_BYTES);
  const WORD v = old.version;
  // The layout with 34-byte user paper slots starts at version 0x4005.
  if (v >= 0x4005) {
    std::memcpy(into, source, std::min(kCopiedBeforeSlots, oldBytes));
    if (!CopyUserSlots(source, oldBytes, kSlotsFrom4005, target)) return false;
  } else {
    std::memcpy(into, source, oldBytes);
  }
  if (!WriteNumber(nullptr, target, 8202, want.size)) return false;

  if (v == 0x0100) {
    DddRecord* feature = nullptr;
    WORD listKind = 0, options = 0, error = 0;
    LPCWSTR name = nullptr;
    bool known = ModelGetFeature(model, 4103, &listKind, &options, &name, &feature, &error) != FALSE;
    ModelReleaseRecord(feature);
    if (!known && !WriteNumber(nullptr, target, 4103, 1)) return false;
  }
  if ((v == 0x4001 || v == 0x4002 || (v == 0x4005 && want.family == 115)) &&
      !WriteNumber(nullptr, target, 5137, want.family))
    return false;
  if (v <= 0x3000) {
    LONG mode5125 = 0;
    if (!ReadNumber(nullptr, target, 5125, &mode5125)) return false;
    for (const ColorModeRow& row : kColorModes)
      if (row.familyClass == (want.family & 0xFFF0) && row.setting5125 == mode5125 &&
          !WriteNumber(nullptr, target, 8205, row.value8205))
        return false;
  }
  if (v <= 0x4004 && !ApplyDefault(model, nullptr, target, 8206)) return false;
  if (v < 0x4005 && !CopyUserSlots(source, oldBytes, kSlotsBefore4005, target)) return false;
  return WriteNumber(nullptr, target, 8204, kUpgradedVersion);
}

// A block of version 0x5000 or later with an older signature.
int ConvertOlderBlock(const BYTE* source, const BlockHeader& old, const BlockHeader& want, Defaults& defaults,
                      LPVOID target) {
  ModelHandle* model = defaults.model();
  if (!DefaultBlock(defaults, target)) return CONVERT_VERSION_FAILED;
  DWORD copied = std::min<DWORD>({old.size, want.size, PRINTER_DATA_BLOCK_BYTES});
  std::memcpy(target, source, copied);
  bool ok = WriteNumber(nullptr, target, 8203, want.signature) && WriteNumber(nullptr, target, 8204, want.version) &&
            WriteNumber(nullptr, target, 8202, want.size) && copied >= old.size;
  if (ok && old.version == 0x5002) {
    LONG v5158 = 0;
    ok = ReadNumber(nullptr, target, 5158, &v5158) && (v5158 != 0 || ApplyDefault(model, nullptr, target, 5158));
  }
  if (ok) return CONVERT_VERSION_CONVERTED;
  return WriteDefaultBlock(defaults, target);
}

}  // namespace

int ConvertPrinterDataBlock(LPCVOID source, LPVOID target, ModelHandle* model) {
  if (!source || !target) return CONVERT_VERSION_FAILED;
  // Work on a copy: the source may be the target.
  auto from = std::make_unique<BYTE[]>(PRINTER_DATA_BLOCK_BYTES);
  std::memcpy(from.get(), source, PRINTER_DATA_BLOCK_BYTES);

  Defaults defaults(model);
  BlockHeader have, want;
  if (!ReadBlockHeader(from.get(), &have) || !ExpectedBlockHeader(defaults, &want)) return WriteDefaultBlock(defaults, target);
  if ((have.version == 0x4005 && want.family == 115) || have.version < 0x4003) have.family = want.family;
  if (have.family != want.family || have.signature > want.signature) return WriteDefaultBlock(defaults, target);
  if (have.signature == want.signature) {
    if (have.version != want.version) return WriteDefaultBlock(defaults, target);
    std::memcpy(target, from.get(), PRINTER_DATA_BLOCK_BYTES);
    return CONVERT_VERSION_COPIED;
  }
  if (have.version >= kUpgradedVersion) return ConvertOlderBlock(from.get(), have, want, defaults, target);

  auto upgraded = std::make_unique<BYTE[]>(PRINTER_DATA_BLOCK_BYTES);
  if (!UpgradeVeryOldBlock(from.get(), have, want, defaults, upgraded.get())) return WriteDefaultBlock(defaults, target);
  BlockHeader between = have;
  between.version = kUpgradedVersion;
  between.size = want.size;
  return ConvertOlderBlock(upgraded.get(), between, want, defaults, target);
}
