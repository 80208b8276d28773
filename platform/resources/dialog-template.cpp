/*
 * Turns the bytes of a dialog template into a DialogTemplate, reading front to back through one
 * bounds-checked cursor. The header comes first, because it yields both the item count and the
 * choice of classic or extended layout that the items then follow. The first read that would leave
 * the span ends the parse with nullopt, so a caller gets no partly filled dialog. Texts are copied
 * out, but an item's creation_data is a view into the input, which must outlive it.
 */
#include "resources/dialog-template.h"

#include <cstring>

#include "win/resources.h"

namespace kemaro::platform {
namespace {

// A cursor over the template. at_ stays at or below bytes_.size(), so the size minus at_ cannot
// wrap in the range checks.
class Reader {
 public:
  explicit Reader(std::span<const BYTE> bytes) : bytes_(bytes) {}

  template <typename T>
  bool read(T& value) {
    if (bytes_.size() - at_ < sizeof(T)) return fail();
    std::memcpy(&value, bytes_.data() + at_, sizeof(T));
    at_ += sizeof(T);
    return true;
  }

  bool text(std::u16string& out) {
    out.clear();
    for (;;) {
      WORD unit;
      if (!read(unit)) return false;
      if (unit == 0) return true;
      out.push_back(unit);
    }
  }

  // A name or ordinal: WORD 0 (none), 0xFFFF and an ordinal, or a text.
  bool name_or_ordinal(ResourceId& out) {
    WORD first;
    if (at_ + 2 > bytes_.size()) return fail();
    // Only a peek: a first unit that is neither marker belongs to the text, so at_ stays put and
    // text() reads it again.
    std::memcpy(&first, bytes_.data() + at_, 2);
    if (first == 0xFFFF) {
      at_ += 2;
      WORD ordinal;
      if (!read(ordinal)) return false;
      out = ordinal;
      return true;
    }
    if (first == 0) {
      at_ += 2;
      out = WORD{0};
      return true;
    }
    std::u16string value;
    if (!text(value)) return false;
    out = std::move(value);
    return true;
  }

  // Rounds the offset from the start of the span, not the memory address: 6 becomes 8, and 8 stays
  // 8.
  bool align_dword() {
    size_t aligned = (at_ + 3) & ~size_t{3};
    if (aligned > bytes_.size()) return fail();
    at_ = aligned;
    return true;
  }

  bool bytes(size_t count, std::span<const BYTE>& out) {
    if (bytes_.size() - at_ < count) return fail();
    out = bytes_.subspan(at_, count);
    at_ += count;
    return true;
  }

 private:
  bool fail() { return false; }
  std::span<const BYTE> bytes_;
  size_t at_ = 0;
};

bool read_header(Reader& reader, DialogTemplate& dialog, WORD& count) {
  WORD first[2];
  if (!reader.read(first)) return false;
  // An extended template opens with 1 and 0xFFFF; a classic style of 0x80C80040 arrives as 0x0040
  // and 0x80C8.
  dialog.extended = first[0] == 1 && first[1] == 0xFFFF;
  if (dialog.extended) {
    if (!reader.read(dialog.help_id) || !reader.read(dialog.ex_style) || !reader.read(dialog.style)) return false;
  } else {
    // Classic: the two WORDs were the style DWORD.
    dialog.style = first[0] | (DWORD{first[1]} << 16);
    if (!reader.read(dialog.ex_style)) return false;
  }
  if (!reader.read(count) || !reader.read(dialog.x) || !reader.read(dialog.y) || !reader.read(dialog.cx) ||
      !reader.read(dialog.cy))
    return false;
  if (!reader.name_or_ordinal(dialog.menu) || !reader.name_or_ordinal(dialog.window_class) ||
      !reader.text(dialog.title))
    return false;
  dialog.has_font = (dialog.style & kDialogSetFont) != 0;
  if (dialog.has_font) {
    if (!reader.read(dialog.point_size)) return false;
    if (dialog.extended && (!reader.read(dialog.weight) || !reader.read(dialog.italic) || !reader.read(dialog.charset)))
      return false;
    if (!reader.text(dialog.face)) return false;
  }
  return true;
}

// Padding is skipped before an item, not after it, so the last item may end the resource unpadded.
// The extended form puts ex_style before style and has a DWORD id; the classic form has style
// first and a WORD id.
bool read_item(Reader& reader, bool extended, DialogItem& item) {
  if (!reader.align_dword()) return false;
  if (extended) {
    if (!reader.read(item.help_id) || !reader.read(item.ex_style) || !reader.read(item.style)) return false;
  } else {
    if (!reader.read(item.style) || !reader.read(item.ex_style)) return false;
  }
  if (!reader.read(item.x) || !reader.read(item.y) || !reader.read(item.cx) || !reader.read(item.cy)) return false;
  if (extended) {
    if (!reader.read(item.id)) return false;
  } else {
    WORD id;
    if (!reader.read(id)) return false;
    item.id = id;
  }
  if (!reader.name_or_ordinal(item.window_class) || !reader.name_or_ordinal(item.text)) return false;
  WORD extra;
  if (!reader.read(extra)) return false;
  if (extra && !reader.bytes(extra, item.creation_data)) return false;
  return true;
}

}  // namespace

std::optional<DialogTemplate> parse_dialog_template(std::span<const BYTE> bytes) {
  Reader reader(bytes);
  DialogTemplate dialog;
  WORD count = 0;
  if (!read_header(reader, dialog, count)) return std::nullopt;
  // The list grows as items are read: the count is the template's word, and
  // a short template claiming 65,535 items fails at its first missing item
  // without first reserving room for all of them.
  for (WORD i = 0; i < count; ++i) {
    DialogItem item;
    if (!read_item(reader, dialog.extended, item)) return std::nullopt;
    dialog.items.push_back(std::move(item));
  }
  return dialog;
}

}  // namespace kemaro::platform
