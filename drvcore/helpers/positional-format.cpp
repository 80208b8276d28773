// Formatting with numbered placeholders.
#include "kemaro/drvcore/positional-format.h"

#include <string>
#include <vector>

namespace {

// The format is split into at most this many pieces before the rest of it is
// taken as one run of text.
constexpr size_t kMaxPieces = 19;

struct Piece {
  std::u16string text;  // a run of text, or how the placeholder is written
  bool placeholder = false;
  int number = 0;       // argument number, 1-based
  WCHAR kind = 0;       // d, D, s or S
};

bool IsPlaceholderKind(WCHAR c) { return c == u'd' || c == u'D' || c == u's' || c == u'S'; }

std::vector<Piece> SplitFormat(std::u16string_view format) {
  std::vector<Piece> pieces;
  std::u16string run;
  int placeholders = 0;
  size_t pos = 0;
  auto flushRun = [&] {
    if (!run.empty()) pieces.push_back({std::move(run)});
    run.clear();
  };
  while (pos < format.size()) {
    if (pieces.size() >= kMaxPieces) break;
    const WCHAR c = format[pos];
    if (c != u'%') {
      run += c;
      ++pos;
      continue;
    }
    if (pos + 1 < format.size() && format[pos + 1] == u'%') {
      run += u'%';
      pos += 2;
      continue;
    }
    // "%" [1-9] kind
    size_t next = pos + 1;
    int number = 0;
    if (next < format.size() && format[next] >= u'1' && format[next] <= u'9') number = format[next++] - u'0';
    if (next < format.size() && IsPlaceholderKind(format[next])) {
      flushRun();
      if (pieces.size() >= kMaxPieces) break;
      ++placeholders;
      Piece piece;
      piece.text = std::u16string(format.substr(pos, next + 1 - pos));
      piece.placeholder = true;
      piece.number = number != 0 ? number : placeholders;
      piece.kind = format[next];
      pieces.push_back(std::move(piece));
      pos = next + 1;
      continue;
    }
    run += c;  // a lone "%" is text
    ++pos;
  }
  // The rest: the run in progress and whatever the piece limit left over.
  run += std::u16string(format.substr(pos));
  if (!run.empty()) pieces.push_back({std::move(run)});
  return pieces;
}

std::u16string DecimalText(LONG value) {
  WCHAR text[16] = {};
  wsprintfW(text, u"%d", value);
  return text;
}

// What one piece prints.
std::u16string PieceText(const Piece& piece, const ULONG_PTR* args, int argCount) {
  if (!piece.placeholder) return piece.text;
  if (piece.number > argCount || !args) return piece.text;
  const ULONG_PTR slot = args[piece.number - 1];
  switch (piece.kind) {
    case u'd': return DecimalText(static_cast<LONG>(static_cast<DWORD>(slot)));
    case u's': {
      const auto* text = reinterpret_cast<LPCWSTR>(slot);
      return text ? std::u16string(text) : std::u16string();
    }
    default: return {};  // D and S consume their argument only
  }
}

}  // namespace

int FormatPositionalArgs(LPWSTR out, int size, LPCWSTR format, const ULONG_PTR* args, int argCount) {
  if (!format || size < 0 || (size > 0 && !out)) return 0;
  if (argCount < 0) argCount = 0;

  size_t length = 0;
  for (const Piece& piece : SplitFormat(format)) {
    const std::u16string text = PieceText(piece, args, argCount);
    if (size == 0) {
      length += text.size();
      continue;
    }
    if (length + text.size() >= static_cast<size_t>(size)) continue;  // does not fit: left out
    text.copy(out + length, text.size());
    length += text.size();
  }
  if (size > 0) out[length] = 0;
  return static_cast<int>(length);
}
