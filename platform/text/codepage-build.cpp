// Builds a code page's tables on first use from glibc's converter: every byte
// and every lead/trail pair is decoded once, then Windows' differences are
// laid over, then the encoder is derived so that every character written
// reads back as itself.
#include <iconv.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "kemaro/platform.h"
#include "text/codepage-table.h"

namespace kemaro::platform::text {
namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1));

// One glibc converter, from or to UTF-16LE.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool ok() const { return cd_ != kNoConverter; }
  iconv_t release() { return std::exchange(cd_, kNoConverter); }

  // All of `in` converted, or nothing when glibc refuses any of it.
  std::optional<std::string> run(std::string_view in) { return convert(cd_, in); }

  static std::optional<std::string> convert(iconv_t cd, std::string_view in) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string input(in);
    char out[16];
    char* src = input.data();
    size_t src_left = input.size();
    char* dst = out;
    size_t dst_left = sizeof out;
    if (iconv(cd, &src, &src_left, &dst, &dst_left) == static_cast<size_t>(-1) || src_left != 0) return std::nullopt;
    if (iconv(cd, nullptr, nullptr, &dst, &dst_left) == static_cast<size_t>(-1)) return std::nullopt;
    return std::string(out, dst);
  }

 private:
  iconv_t cd_;
};

// The one UTF-16 unit of a little-endian conversion result, or kUnmapped.
char16_t single_unit(const std::optional<std::string>& utf16) {
  if (!utf16 || utf16->size() != 2) return kUnmapped;
  auto lo = static_cast<unsigned char>((*utf16)[0]);
  auto hi = static_cast<unsigned char>((*utf16)[1]);
  return static_cast<char16_t>(hi << 8 | lo);
}

std::string utf16_bytes(char16_t c) {
  return std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
}

// The code page's bytes as one value: a single byte, or lead << 8 | trail.
uint16_t packed(const std::string& bytes) {
  if (bytes.size() == 1) return static_cast<unsigned char>(bytes[0]);
  if (bytes.size() == 2) return static_cast<uint16_t>(static_cast<unsigned char>(bytes[0]) << 8 |
                                                      static_cast<unsigned char>(bytes[1]));
  return kNoBytes;
}

bool in_ranges(std::span<const ByteRange> ranges, unsigned b) {
  for (const auto& r : ranges)
    if (r.last != 0 && b >= r.first && b <= r.last) return true;
  return false;
}

}  // namespace

CodePage::CodePage(const CodePageRow& row) : row_(row) {
  single_.fill(kUnmapped);
  if (row_.kind != CodePageKind::single_byte && row_.kind != CodePageKind::double_byte) return;
  encode_.assign(0x10000, kNoBytes);
  if (row_.kind == CodePageKind::single_byte)
    build_single_byte();
  else
    build_double_byte();
  apply_fixes();
  build_encoder();
}

CodePage::~CodePage() {
  if (fit_converter_) iconv_close(static_cast<iconv_t>(fit_converter_));
}

unsigned CodePage::max_char_size() const {
  switch (row_.kind) {
    case CodePageKind::double_byte:
      return 2;
    case CodePageKind::utf8:
      return 4;
    default:
      return 1;
  }
}

void CodePage::build_single_byte() {
  Converter decoder("UTF-16LE", row_.iconv_name);
  if (!decoder.ok()) return;
  for (unsigned b = 0; b < 256; ++b) single_[b] = single_unit(decoder.run(std::string(1, static_cast<char>(b))));
}

void CodePage::build_double_byte() {
  Converter decoder("UTF-16LE", row_.iconv_name);
  if (!decoder.ok()) return;
  for (unsigned b = 0; b < 256; ++b) {
    lead_[b] = in_ranges(row_.lead, b);
    trail_[b] = in_ranges(row_.trail, b);
  }
  pair_.assign(0x10000, kUnmapped);
  for (unsigned lead = 0; lead < 256; ++lead) {
    if (!lead_[lead]) {
      single_[lead] = single_unit(decoder.run(std::string(1, static_cast<char>(lead))));
      continue;
    }
    for (unsigned trail = 0; trail < 256; ++trail) {
      if (!trail_[trail]) continue;
      std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
      pair_[lead << 8 | trail] = single_unit(decoder.run(bytes));
    }
  }
}

void CodePage::apply_fixes() {
  for (const auto& fix : byte_fixes()) {
    if (fix.code_page != row_.id) continue;
    if (fix.bytes < 0x100)
      single_[fix.bytes] = fix.unicode;
    else if (!pair_.empty())
      pair_[fix.bytes] = fix.unicode;
  }
  // US-ASCII keeps the low seven bits of a byte above 0x7F, as Windows'
  // table for it does.
  if (row_.id == 20127)
    for (unsigned b = 0x80; b < 0x100; ++b) single_[b] = static_cast<char16_t>(b & 0x7F);
}

void CodePage::build_encoder() {
  Converter encoder(row_.iconv_name, "UTF-16LE");
  auto reads_back_as = [&](uint16_t bytes, char16_t c) {
    if (bytes == kNoBytes) return false;
    if (bytes < 0x100) return !lead_[bytes] && single_[bytes] == c;
    return !pair_.empty() && lead_[bytes >> 8] && trail_[bytes & 0xFF] && pair_[bytes] == c;
  };
  // Where several byte sequences give one character, glibc's encoder knows
  // which one Windows writes (932: JIS row 2 before NEC row 13 before the
  // IBM extensions); otherwise the first sequence found is used.
  auto add = [&](uint16_t bytes, char16_t c) {
    if (c == kUnmapped || encode_[c] != kNoBytes) return;
    uint16_t chosen = bytes;
    if (encoder.ok()) {
      auto theirs = encoder.run(utf16_bytes(c));
      if (theirs && reads_back_as(packed(*theirs), c)) chosen = packed(*theirs);
    }
    encode_[c] = chosen;
  };
  for (unsigned b = 0; b < 256; ++b)
    if (!lead_[b]) add(static_cast<uint16_t>(b), single_[b]);
  if (!pair_.empty())
    for (unsigned bytes = 0x100; bytes < 0x10000; ++bytes)
      if (lead_[bytes >> 8] && trail_[bytes & 0xFF]) add(static_cast<uint16_t>(bytes), pair_[bytes]);
  fit_converter_ = encoder.ok() ? encoder.release() : nullptr;
}

uint16_t CodePage::best_fit(char16_t c) const {
  if (encode_.empty()) return kNoBytes;
  std::lock_guard lock(fit_mutex_);
  if (auto it = fit_cache_.find(c); it != fit_cache_.end()) return it->second;
  uint16_t bytes = kNoBytes;
  for (const auto& fit : best_fits())
    if (fit.code_page == row_.id && fit.unicode == c) bytes = fit.bytes;
  // glibc's one-way mappings are best fits too, when the bytes are a
  // character of this code page.
  if (bytes == kNoBytes && fit_converter_ && !(c >= 0xD800 && c <= 0xDFFF)) {
    auto theirs = Converter::convert(static_cast<iconv_t>(fit_converter_), utf16_bytes(c));
    if (theirs) {
      uint16_t candidate = packed(*theirs);
      bool valid = candidate < 0x100 ? (!lead_[candidate] && single_[candidate] != kUnmapped)
                                     : (candidate != kNoBytes && !pair_.empty() && lead_[candidate >> 8] &&
                                        pair_[candidate] != kUnmapped);
      if (valid) bytes = candidate;
    }
  }
  // Full-width ASCII forms become their ASCII characters.
  if (bytes == kNoBytes && c >= 0xFF01 && c <= 0xFF5E) bytes = encode_[c - 0xFEE0];
  fit_cache_.emplace(c, bytes);
  return bytes;
}

// ---- finding a code page ----------------------------------------------------
namespace {

struct Slot {
  std::once_flag once;
  std::unique_ptr<CodePage> page;
};

const CodePage* built(size_t index) {
  // Kept for the life of the process and never destroyed: threads that run
  // on while the process exits (the display thread logs until its exit
  // handler stops it) still convert text after the static destructors ran.
  static Slot* const slots = new Slot[code_page_rows().size()];
  Slot& slot = slots[index];
  std::call_once(slot.once, [&] {
    const CodePageRow& row = code_page_rows()[index];
    auto page = std::make_unique<CodePage>(row);
    bool usable = row.kind == CodePageKind::utf8 || row.kind == CodePageKind::symbol ||
                  page->encode_exact(u'A') != kNoBytes;
    if (usable) slot.page = std::move(page);
  });
  return slot.page.get();
}

const CodePage* find_exact(UINT id) {
  // The code page found last on this thread answers again without the walk
  // (a page, once built, never changes): text is converted in many short
  // calls, mostly in one code page.
  thread_local UINT last_id = 0;
  thread_local const CodePage* last_page = nullptr;
  thread_local bool last_known = false;
  if (last_known && last_id == id) return last_page;
  auto rows = code_page_rows();
  const CodePage* page = nullptr;
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].id == id) {
      page = built(i);
      break;
    }
  last_id = id;
  last_page = page;
  last_known = true;
  return page;
}

UINT ansi() {
  UINT configured = kemaro::platform::ansi_code_page();
  const CodePage* page = find_exact(configured);
  return page && page->kind() != CodePageKind::symbol ? configured : 1252;
}

}  // namespace

UINT resolve(UINT code_page) {
  switch (code_page) {
    case CP_ACP:
    case CP_THREAD_ACP:
      return ansi();
    case CP_OEMCP: {
      const CodePage* page = find_exact(ansi());
      return page ? page->row().oem_code_page : 437;
    }
    case CP_MACCP:
      return 10000;  // not converted here
    default:
      return code_page;
  }
}

const CodePage* find_code_page(UINT code_page) { return find_exact(resolve(code_page)); }

}  // namespace kemaro::platform::text
