// The code pages the layer converts: a catalogue of their fixed properties
// (codepage-catalog.cpp) and, per code page, decode and encode tables built
// on first use from glibc's converters (codepage-build.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "win/text.h"

namespace kemaro::platform::text {

// No character for these bytes / no bytes for this character.
inline constexpr char16_t kUnmapped = 0xFFFF;
inline constexpr uint16_t kNoBytes = 0xFFFF;

enum class CodePageKind { single_byte, double_byte, utf8, symbol };

struct ByteRange {
  unsigned char first;
  unsigned char last;
};

// One row of the catalogue.
struct CodePageRow {
  UINT id;
  CodePageKind kind;
  const char* iconv_name;      // glibc's converter; null for the algorithmic pages
  UINT oem_code_page;          // GetOEMCP when this is the ANSI code page
  const char* name;            // CPINFOEX CodePageName
  char16_t unicode_default;    // what an invalid byte sequence becomes
  std::array<ByteRange, 2> lead;   // lead bytes of double-byte characters
  std::array<ByteRange, 3> trail;  // bytes that complete a lead byte
};

// A mapping where Windows' table differs from glibc's converter, or where
// glibc's converter has no answer.
struct ByteFix {
  UINT code_page;
  uint16_t bytes;  // a single byte, or lead << 8 | trail
  char16_t unicode;
};

// A character Windows writes as the nearest character of the code page
// (unless WC_NO_BEST_FIT_CHARS).
struct BestFit {
  UINT code_page;
  char16_t unicode;
  uint16_t bytes;
};

std::span<const CodePageRow> code_page_rows();
std::span<const ByteFix> byte_fixes();
std::span<const BestFit> best_fits();

// The built tables of one code page.
class CodePage {
 public:
  explicit CodePage(const CodePageRow& row);
  ~CodePage();
  CodePage(const CodePage&) = delete;
  CodePage& operator=(const CodePage&) = delete;

  const CodePageRow& row() const { return row_; }
  UINT id() const { return row_.id; }
  CodePageKind kind() const { return row_.kind; }
  unsigned max_char_size() const;

  bool is_lead(unsigned char byte) const { return lead_[byte]; }
  bool is_trail(unsigned char byte) const { return trail_[byte]; }
  // kUnmapped when the byte or the pair has no character.
  char16_t decode_single(unsigned char byte) const { return single_[byte]; }
  char16_t decode_pair(unsigned char lead, unsigned char trail) const { return pair_[lead << 8 | trail]; }
  // The bytes of a character that round-trips, else kNoBytes.
  uint16_t encode_exact(char16_t c) const { return encode_[c]; }
  // The bytes Windows writes for a character without an exact form, or
  // kNoBytes.
  uint16_t best_fit(char16_t c) const;

 private:
  void build_single_byte();
  void build_double_byte();
  void apply_fixes();
  void build_encoder();

  const CodePageRow& row_;
  std::array<char16_t, 256> single_{};
  std::array<bool, 256> lead_{};
  std::array<bool, 256> trail_{};
  std::vector<char16_t> pair_;
  std::vector<uint16_t> encode_;
  void* fit_converter_ = nullptr;  // glibc's encoder, asked for best fits
  mutable std::mutex fit_mutex_;
  mutable std::unordered_map<char16_t, uint16_t> fit_cache_;
};

// The code page a CP_ACP-style value stands for.
UINT resolve(UINT code_page);
// The tables of a known code page (resolved first), or null.
const CodePage* find_code_page(UINT code_page);

// ---- conversions (codepage-convert.cpp, codepage-utf8.cpp) ----------------
struct DecodeResult {
  std::u16string text;
  bool invalid = false;  // an invalid or incomplete sequence was met
};
// Decodes every byte; stops at the first invalid sequence when `strict`.
DecodeResult decode(const CodePage& cp, std::string_view bytes, bool strict);

struct EncodeOptions {
  bool best_fit = true;
  bool discard_nonspacing = false;     // WC_COMPOSITECHECK | WC_DISCARDNS
  bool strict = false;                 // stop at an unpaired surrogate (UTF-8)
  std::string_view default_char;       // empty: the code page's own
};
struct EncodeResult {
  std::string bytes;
  bool used_default = false;
  bool invalid = false;  // an unpaired surrogate under `strict`
};
EncodeResult encode(const CodePage& cp, std::u16string_view text, const EncodeOptions& options);

DecodeResult decode_utf8(std::string_view bytes, bool strict);
EncodeResult encode_utf8(std::u16string_view text, bool strict);

}  // namespace kemaro::platform::text
