// Dialog templates in Windows' layout: the header, menu, class, title and
// font, then each item on a DWORD boundary of the template.
#include <cstring>

#include "resource-builders.h"

namespace rescomp {
namespace {

// Serialises dialogs and string tables into the byte layouts Windows reads. Both builders append
// fields to a Writer, whose buffer starts empty, so its size is also the offset from the start of
// the template. Field order and widths differ between plain and extended dialogs and have to match
// the header that was written.
constexpr uint32_t kSetFont = 0x40;  // DS_SETFONT

class Writer {
 public:
  template <typename T>
  void put(T value) {
    size_t at = out.size();
    out.resize(at + sizeof(T));
    std::memcpy(out.data() + at, &value, sizeof(T));
  }
  void text(const std::u16string& value) {
    for (char16_t c : value) put<uint16_t>(c);
    put<uint16_t>(0);
  }
  // Ordinal 0 and an empty string both come out as a single zero word. Other ordinals follow a
  // 0xFFFF marker, which tells them from text.
  void name_or_ordinal(const NameOrOrdinal& value) {
    if (const uint16_t* ordinal = std::get_if<uint16_t>(&value)) {
      if (*ordinal == 0) {
        put<uint16_t>(0);
      } else {
        put<uint16_t>(0xFFFF);
        put<uint16_t>(*ordinal);
      }
      return;
    }
    text(std::get<std::u16string>(value));
  }
  void align_dword() {
    while (out.size() % 4) out.push_back(0);
  }
  Bytes out;
};

}  // namespace

Bytes dialog_bytes(const Dialog& dialog) {
  Writer w;
  uint32_t style = dialog.style | (dialog.has_font ? kSetFont : 0);
  uint16_t count = static_cast<uint16_t>(dialog.controls.size());
  // The extended form opens with version 1 and a 0xFFFF signature, and puts the style last; the
  // plain form puts it first.
  if (dialog.extended) {
    w.put<uint16_t>(1);
    w.put<uint16_t>(0xFFFF);
    w.put<uint32_t>(dialog.help_id);
    w.put<uint32_t>(dialog.ex_style);
    w.put<uint32_t>(style);
  } else {
    w.put<uint32_t>(style);
    w.put<uint32_t>(dialog.ex_style);
  }
  w.put<uint16_t>(count);
  w.put<int16_t>(dialog.x);
  w.put<int16_t>(dialog.y);
  w.put<int16_t>(dialog.cx);
  w.put<int16_t>(dialog.cy);
  w.name_or_ordinal(dialog.menu);
  w.name_or_ordinal(dialog.window_class);
  w.text(dialog.caption);
  // Tests the combined style rather than has_font, so a style that already carries the bit gets
  // font fields too.
  if (style & kSetFont) {
    w.put<uint16_t>(dialog.point_size);
    if (dialog.extended) {
      w.put<uint16_t>(dialog.weight);
      w.put<uint8_t>(dialog.italic);
      w.put<uint8_t>(dialog.charset);
    }
    w.text(dialog.face);
  }
  for (const auto& control : dialog.controls) {
    // Aligning before each item leaves no padding after the last one. An item starting at offset
    // 30 moves to 32.
    w.align_dword();
    if (dialog.extended) {
      w.put<uint32_t>(control.help_id);
      w.put<uint32_t>(control.ex_style);
      w.put<uint32_t>(control.style);
    } else {
      w.put<uint32_t>(control.style);
      w.put<uint32_t>(control.ex_style);
    }
    w.put<int16_t>(control.x);
    w.put<int16_t>(control.y);
    w.put<int16_t>(control.cx);
    w.put<int16_t>(control.cy);
    if (dialog.extended)
      w.put<uint32_t>(control.id);
    else
      w.put<uint16_t>(static_cast<uint16_t>(control.id));
    w.name_or_ordinal(control.window_class);
    // A text of ordinal 0 would read as "no text"; an empty text is the same.
    w.name_or_ordinal(control.text);
    w.put<uint16_t>(0);  // no creation data
  }
  return w.out;
}

// Id 100 goes to block 100 / 16 + 1 = 7, slot 100 % 16 = 4. The blocks hold pointers into the
// caller's map, so no text is copied until it is written.
std::map<uint16_t, Bytes> string_blocks(const std::map<uint16_t, std::u16string>& strings) {
  std::map<uint16_t, std::map<int, const std::u16string*>> blocks;
  for (const auto& [id, text] : strings) blocks[static_cast<uint16_t>(id / 16 + 1)][id % 16] = &text;
  std::map<uint16_t, Bytes> out;
  for (const auto& [block, entries] : blocks) {
    Writer w;
    // Readers find a string by walking the counts, so all 16 slots are written and an absent one
    // is a zero count. Unlike Writer::text, no terminator follows.
    for (int index = 0; index < 16; ++index) {
      auto it = entries.find(index);
      const std::u16string* text = it == entries.end() ? nullptr : it->second;
      w.put<uint16_t>(text ? static_cast<uint16_t>(text->size()) : 0);
      if (text)
        for (char16_t c : *text) w.put<uint16_t>(c);
    }
    out[block] = std::move(w.out);
  }
  return out;
}

}  // namespace rescomp
