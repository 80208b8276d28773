// The fax job attribute line of one destination.
#include <cstring>
#include <string>

#include "kemaro/drvcore/codepage-helpers.h"
#include "kemaro/drvcore/fax-data.h"
#include "kemaro/drvcore/text-codec.h"

namespace {

// Builds the fax job attribute line of one destination and, for callers that need them singly, its
// items 4 and 6. Every item is a braced number followed by its text, put together as a wide
// string; encoded items pass through the text codec, but their length is counted on the plain
// text. The line builder collects the whole value first, checks the counted lengths against two
// limits, and only then converts it to the ANSI code page and adds the wrapper and line end. The
// single-item builders append to a wide string the caller has already started.
constexpr char kWrapperOpen[] = "@PJL SET JOBATTR=\"";
constexpr char kWrapperClose[] = "\"";
constexpr char kLineEnd[] = "\r\n";
constexpr WCHAR kPlainName[] = u"@FANU=";
constexpr WCHAR kEncodedName[] = u"@FAEN=";

// Item 3's value by its selector.
constexpr int kItem3Values[] = {0, 2, 4};

// The text of a field, up to its terminator or the field's end.
template <size_t N>
std::u16string FieldText(const WCHAR (&field)[N]) {
  // The bound on n lets a field be filled to its last character, with no terminator.
  size_t n = 0;
  while (n < N && field[n]) ++n;
  return std::u16string(field, n);
}

// Zeros pad the digits to `width` before the sign is added, so the sign comes on top of the width:
// 7 in width 4 gives "0007", and -7 gives "-0007". A longer number is not cut.
std::u16string Decimal(long value, int width = 0) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  while (static_cast<int>(digits.size()) < width) digits.insert(digits.begin(), '0');
  if (value < 0) digits.insert(digits.begin(), '-');
  return std::u16string(digits.begin(), digits.end());
}

// The item number and the text follow each other without a separator: item 3 with "2" gives
// "{32}".
std::u16string Item(int item, const std::u16string& text) { return u"{" + Decimal(item) + text + u"}"; }

// `output` must already hold a terminated string, if only an empty one, since the text goes at its
// end. `capacity` counts characters, terminator included; a text that does not fit whole is
// refused and the output stays as it was.
bool Append(const std::u16string& text, LPWSTR output, DWORD capacity) {
  if (!output) return false;
  const size_t used = std::char_traits<char16_t>::length(output);
  if (used + text.size() + 1 > capacity) return false;
  text.copy(output + used, text.size());
  output[used + text.size()] = 0;
  return true;
}

// A text of the codec, processed; an empty text stays empty. False when the
// codec refuses it.
bool Codec(int mode, const std::u16string& text, std::u16string& result) {
  result.clear();
  if (text.empty()) return true;
  LPWSTR processed = nullptr;
  if (!TextCodecProcessText(mode, text.c_str(), &processed)) return false;
  // The codec hands back a global block; its text is copied into the string, and the block is
  // freed here.
  result = processed;
  GlobalFree(processed);
  return true;
}

// The item with `text` written encoded (or as it is, when already encoded),
// and its length counted with the plain text.
bool EncodedItem(int item, const std::u16string& prefix, const std::u16string& text, BOOL alreadyEncoded,
                 std::u16string& written, DWORD& plainLength) {
  // Both forms are needed whichever one came in: the encoded one is written, the plain one is
  // counted. So the codec runs in either case, and text it cannot decode fails even though the
  // encoded form is at hand.
  std::u16string plain, encoded;
  if (alreadyEncoded) {
    encoded = text;
    if (!Codec(TEXT_CODEC_DECODE, text, plain)) return false;
  } else {
    plain = text;
    if (!Codec(TEXT_CODEC_ENCODE, text, encoded)) return false;
  }
  written = Item(item, prefix + encoded);
  plainLength = static_cast<DWORD>(Item(item, prefix + plain).size());
  return true;
}

}  // namespace

BOOL AppendFaxItem(int item, LPCWSTR text, LPWSTR output, DWORD capacity) {
  return Append(Item(item, text ? std::u16string(text) : std::u16string()), output, capacity);
}

// Turns a comma-separated list into codes of four characters each, padded with zeros on the left:
// "1,23" becomes "00010023". An empty list gives an empty text, while an empty code between commas
// or one of more than two characters fails. The output is written only after the whole list has
// passed.
BOOL FormatFaxCodeList(LPCWSTR list, LPWSTR output, DWORD capacity) {
  if (!list || !output || capacity == 0) return FALSE;
  std::u16string result;
  const std::u16string_view text(list);
  size_t start = 0;
  while (start < text.size()) {
    size_t comma = text.find(u',', start);
    if (comma == std::u16string_view::npos) comma = text.size();
    const std::u16string_view code = text.substr(start, comma - start);
    if (code.size() < 1 || code.size() > 2) return FALSE;
    result.append(4 - code.size(), u'0');
    result.append(code);
    start = comma + 1;  // a trailing comma ends the list
  }
  if (result.size() > FAX_CODE_LIST_MAX || result.size() + 1 > capacity) return FALSE;
  result.copy(output, result.size());
  output[result.size()] = 0;
  return TRUE;
}

// The length is set before the item is appended, so it is also valid when the call fails just for
// want of room in the output.
BOOL BuildFaxItem4Encoded(const FaxDestination* destination, BOOL alreadyEncoded, LPWSTR output, DWORD capacity,
                          DWORD* plainLength) {
  if (!destination || !plainLength) return FALSE;
  std::u16string written;
  if (!EncodedItem(4, Decimal(destination->item4Number, 4), FieldText(destination->item4Text), alreadyEncoded,
                   written, *plainLength))
    return FALSE;
  return Append(written, output, capacity);
}

// Unlike item 4, which is written even without a text, an empty item 6 is left out: the call
// succeeds with length 0 and does not touch the output.
BOOL BuildFaxItem6Encoded(const FaxDestination* destination, BOOL alreadyEncoded, LPWSTR output, DWORD capacity,
                          DWORD* plainLength) {
  if (!destination || !plainLength) return FALSE;
  *plainLength = 0;
  const std::u16string text = FieldText(destination->item6Text);
  if (text.empty()) return TRUE;
  std::u16string written;
  if (!EncodedItem(6, u"", text, alreadyEncoded, written, *plainLength)) return FALSE;
  return Append(written, output, capacity);
}

BOOL BuildFaxAttrLine(int mode, const FaxDestination* destination, const FaxDialContext* context, DWORD bufferSize,
                      BOOL withWrapper, BOOL alreadyEncoded, LPSTR buffer, LONG* length) {
  if (!destination || !context || !length) return FALSE;
  *length = 0;
  if (mode != FAX_LINE_PLAIN && mode != FAX_LINE_ENCODED) return FALSE;
  const bool encoded = mode == FAX_LINE_ENCODED;

  // The value: its first part (number, prefix, items 1 to 4) and items 5
  // and 6, each with the length counted against its limit.
  std::u16string value;
  // Counted lengths can differ from value.size(), because encoded items are counted by their plain
  // text.
  DWORD firstCounted = 0, restCounted = 0;
  const std::u16string number = FieldText(destination->number);
  // This kind consists of the quoted number alone; prefix, items and codec are all skipped.
  if (destination->kind == 1) {
    value = u"'" + number + u"'";
    firstCounted = static_cast<DWORD>(value.size());
  } else {
    std::u16string prefix;
    // Prefix and flag are chosen together, and the flag ends up in item 2 below. Any other prefix
    // kind leaves the prefix empty and keeps the flag for no prefix.
    DWORD flag = context->noPrefixFlag;
    if (destination->prefixKind == 2) {
      prefix = FieldText(context->firstPrefix);
      flag = context->firstPrefixFlag;
    } else if (destination->prefixKind == 1) {
      prefix = FieldText(context->secondPrefix);
      flag = context->secondPrefixFlag;
    }
    value = prefix + number;
    firstCounted = static_cast<DWORD>(value.size());

    if (destination->itemSelector == 2) {
      WCHAR codes[FAX_CODE_LIST_MAX + 1];
      if (!FormatFaxCodeList(FieldText(destination->item1Codes).c_str(), codes, FAX_CODE_LIST_MAX + 1)) return FALSE;
      // With number 12, flag 1 and codes "1,23" this gives "{10012100010023}": item 1, "0012",
      // "1", "00010023".
      const std::u16string item = Item(1, Decimal(destination->item1Number, 4) +
                                              Decimal(destination->item1Flag == 1 ? 1 : 0) + codes);
      value += item;
      firstCounted += static_cast<DWORD>(item.size());
    } else if (destination->itemSelector == 1) {
      std::u16string item;
      DWORD counted = 0;
      if (encoded) {
        if (!EncodedItem(4, Decimal(destination->item4Number, 4), FieldText(destination->item4Text), alreadyEncoded,
                         item, counted))
          return FALSE;
      } else {
        item = Item(4, Decimal(destination->item4Number, 4) + FieldText(destination->item4Text));
        counted = static_cast<DWORD>(item.size());
      }
      value += item;
      firstCounted += counted;
    }
    const std::u16string item2 = Item(2, Decimal(flag != 0 ? 1 : 0));
    // The selector indexes the table on the next line, so anything from 3 up is refused first.
    if (destination->item3Selector >= sizeof(kItem3Values) / sizeof(kItem3Values[0])) return FALSE;
    const std::u16string item3 = Item(3, Decimal(kItem3Values[destination->item3Selector]));
    value += item2 + item3;
    firstCounted += static_cast<DWORD>(item2.size() + item3.size());

    const std::u16string text5 = FieldText(destination->item5Text);
    if (!text5.empty()) {
      const std::u16string item5 = Item(5, text5);
      value += item5;
      restCounted += static_cast<DWORD>(item5.size());
    }
    const std::u16string text6 = FieldText(destination->item6Text);
    if (!text6.empty()) {
      std::u16string item6;
      DWORD counted = 0;
      if (encoded) {
        if (!EncodedItem(6, u"", text6, alreadyEncoded, item6, counted)) return FALSE;
      } else {
        item6 = Item(6, text6);
        counted = static_cast<DWORD>(item6.size());
      }
      value += item6;
      restCounted += counted;
    }
  }
  // Only a value over its limit sets the length to -1; failures after the reset at the top leave
  // it at 0, so the caller can tell them apart.
  if (firstCounted > FAX_LINE_FIRST_PART_MAX || restCounted > FAX_LINE_ITEMS_5_6_MAX) {
    *length = -1;
    return FALSE;
  }
  // Without a buffer the call only measures: the length is the counted first part, without items 5
  // and 6, attribute name, wrapper or line end.
  if (!buffer) {
    *length = static_cast<LONG>(firstCounted);
    return TRUE;
  }

  const std::u16string attribute = (encoded ? kEncodedName : kPlainName) + value;
  LPSTR ansi = nullptr;
  int ansiLength = 0;
  if (!WideToMultiByteAlloc(attribute.c_str(), &ansi, &ansiLength, CP_ACP)) return FALSE;
  std::string line;
  if (withWrapper) line += kWrapperOpen;
  line.append(ansi, static_cast<size_t>(ansiLength));
  GlobalFree(ansi);
  if (withWrapper) line += kWrapperClose;
  line += kLineEnd;
  // The size is checked on the finished line, as bytes in the code page need not match wide
  // characters in number. The buffer must also hold the terminator, which the returned length
  // leaves out.
  if (line.size() + 1 > bufferSize) return FALSE;
  std::memcpy(buffer, line.c_str(), line.size() + 1);
  *length = static_cast<LONG>(line.size());
  return TRUE;
}
