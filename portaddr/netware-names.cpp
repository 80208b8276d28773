/*
 * Turns directory names, network addresses and raw attribute values into text for comparison or
 * display. The functions keep no state and return new strings, but PassesOuiFilter depends on the
 * fixed columns that FormatNetAddress writes. AttributeValueText picks a record layout by syntax,
 * checks the buffer size before reading the record, and hands object ACLs to AclRightsText. Text
 * sits between the record pointers and the formatting, so a null text pointer comes out as empty
 * text.
 */
#include "netware-names.h"

#include <span>

#include "port-text.h"

namespace portaddr {
namespace {

// Six digits each, the length of the piece PassesOuiFilter cuts out; an entry of another length
// could not match.
constexpr const char* kOuiPrefixes[] = {"0A6E51", "50768A"};

// A null must not reach a %s conversion. Where a call passes Text(...).GetString(), the temporary
// lives until the end of the full expression, so the pointer stays valid while Format runs.
CStringA Text(const char* text) { return CStringA(text ? text : ""); }

}  // namespace

CStringA ComposeName(const CStringA& name, const CStringA& context) {
  bool no_context = context.IsEmpty() || context.CompareNoCase("[Root]") == 0;
  int length = name.GetLength(), dots = 0;
  while (dots < length && name[length - 1 - dots] == '.') ++dots;
  if (dots == 0) return no_context ? name : name + "." + context;
  // For "JDOE.." length is 6 and dots is 2, so Left(5) gives "JDOE.".
  CStringA base = name.Left(length - dots + 1);  // one trailing dot kept
  CStringA rest = no_context ? CStringA() : context;
  // With two dots "PRINT.SALES.ACME" shrinks to "SALES.ACME" and then to "ACME", so "JDOE.."
  // becomes "JDOE.ACME". Dropping the last component leaves rest empty, which also ends the loop.
  for (int i = 0; i < dots && !rest.IsEmpty(); ++i) {
    int dot = FindChar(rest, '.');
    rest = dot < 0 ? CStringA() : rest.Mid(dot + 1);
  }
  // base still ends in a dot, so the result is cut from name again: "JDOE..." with a context of
  // three components gives "JDOE".
  if (rest.IsEmpty()) return name.Left(length - dots);
  return base + rest;
}

CStringA FirstComponent(const CStringA& name) {
  int dot = FindChar(name, '.');
  return dot < 0 ? name : name.Left(dot);
}

// Reads ten bytes with no length or null check, so the caller must supply that many. The result
// has 21 characters, with the colon at offset 8.
CStringA FormatNetAddress(const nuint8* v) {
  CStringA text;
  text.Format("%02x%02x%02x%02x:%02x%02x%02x%02x%02x%02x", v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8],
              v[9]);
  return text;
}

bool PassesOuiFilter(const CStringA& address_text) {
  // Offset 9 skips eight network digits and the colon: "00000001:0a6e51123456" yields "0a6e51".
  // Case is ignored because FormatNetAddress writes lowercase digits. A text too short to hold six
  // characters there matches no entry.
  CStringA node_prefix = address_text.Mid(9, 6);
  for (const char* prefix : kOuiPrefixes)
    if (node_prefix.CompareNoCase(prefix) == 0) return true;
  return false;
}

CStringA AclRightsText(const Object_ACL_T& acl) {
  struct Right {
    nuint32 bit;
    char letter;
  };
  // Letters come out in row order and a bit without a row adds nothing, so reordering rows changes
  // the text. Privileges 3 on "[Entry Rights]" give "[Entry Rights] [BA]".
  static constexpr Right kEntryRights[] = {{1, 'B'}, {2, 'A'}, {4, 'D'}, {8, 'R'}, {16, 'S'}};
  static constexpr Right kSmsRights[] = {{1, 'S'}, {2, 'B'}, {4, 'R'}, {8, 'C'}, {16, 'D'}, {32, 'A'}};
  static constexpr Right kAttributeRights[] = {{1, 'C'}, {2, 'R'}, {4, 'W'}, {8, 'A'}, {32, 'S'}};
  CStringA attribute = Text(acl.protectedAttrName);
  // The arrays are not all of one type, since their lengths differ; the explicit spans give the
  // conditional a common type. The name must match exactly, case included, and any other name,
  // even an empty one, gets the attribute letters.
  std::span<const Right> rights = attribute == "[Entry Rights]" ? std::span<const Right>(kEntryRights)
                                  : attribute == "[SMS Rights]"  ? std::span<const Right>(kSmsRights)
                                                                 : std::span<const Right>(kAttributeRights);
  CStringA text = attribute + " [";
  for (const Right& right : rights)
    if (acl.privileges & right.bit) text += right.letter;
  return text + "]";
}

// Records hold pointers to the texts after them; the first byte a pointer
// shows stands in where a text would show the pointer itself.
CStringA AttributeValueText(nuint32 syntax, const void* value, size_t size) {
  // Measures the fixed record only, not the data its pointers lead to. When it fails, the record
  // cases return empty text.
  auto fits = [&](size_t bytes) { return value && size >= bytes; };
  auto first_byte = [](const nuint8* data) -> unsigned { return data ? data[0] : 0; };
  CStringA text;
  switch (syntax) {
    case SYN_BOOLEAN:
      // A null or empty value reads as "FALSE", not as empty text.
      return fits(1) && *static_cast<const nuint8*>(value) ? "TRUE" : "FALSE";
    case SYN_INTEGER:
    case SYN_COUNTER:
    case SYN_INTERVAL:
      if (fits(4)) text.Format("%lu", *static_cast<const nuint32*>(value));
      return text;
    case SYN_OCTET_STRING:
      if (fits(sizeof(Octet_String_T))) {
        const auto& octets = *static_cast<const Octet_String_T*>(value);
        // With length 0 the data pointer is not read. Three bytes starting with 0xA1 give "Length:
        // 0x3, Data: 0xa1".
        text.Format("Length: 0x%x, Data: 0x%x", octets.length, octets.length ? first_byte(octets.data) : 0);
      }
      return text;
    case SYN_NET_ADDRESS:
      if (fits(sizeof(Net_Address_T))) {
        const auto& address = *static_cast<const Net_Address_T*>(value);
        nuint8 bytes[10] = {};
        // Missing bytes stay zero and bytes past the tenth are dropped, while the printed length
        // remains the stored one. A length of 4 therefore shows four bytes and then zeros.
        for (nuint32 i = 0; address.address && i < address.addressLength && i < 10; ++i) bytes[i] = address.address[i];
        text.Format("Address Type:%lu, Address Length:%lu, Address:%02X%02X%02X%02X:%02X%02X%02X%02X%02X%02X",
                    address.addressType, address.addressLength, bytes[0], bytes[1], bytes[2], bytes[3], bytes[4],
                    bytes[5], bytes[6], bytes[7], bytes[8], bytes[9]);
      }
      return text;
    case SYN_OCTET_LIST:
      return "Because the syntax SYN_OCTET_LIST is a linked list, it is not shown here";
    case SYN_EMAIL_ADDRESS:
      if (fits(sizeof(EMail_Address_T))) {
        const auto& mail = *static_cast<const EMail_Address_T*>(value);
        text.Format("%lu, %s", mail.type, Text(mail.address).GetString());
      }
      return text;
    case SYN_BACK_LINK:
      if (fits(sizeof(Back_Link_T))) {
        const auto& link = *static_cast<const Back_Link_T*>(value);
        text.Format("%lu, %s", link.remoteID, Text(link.objectName).GetString());
      }
      return text;
    case SYN_PATH:
      if (fits(sizeof(Path_T))) {
        const auto& path = *static_cast<const Path_T*>(value);
        text.Format("Name Space Type: %lu, %s:%s", path.nameSpaceType, Text(path.volumeName).GetString(),
                    Text(path.path).GetString());
      }
      return text;
    case SYN_REPLICA_POINTER:
      if (fits(sizeof(Replica_Pointer_T))) {
        const auto& replica = *static_cast<const Replica_Pointer_T*>(value);
        text.Format(
            "serverName: %s, replicaType: %lu, replicaNumber: %u, count: %lu, Replica_Pointer_T.Net_Address_T not "
            "shown",
            Text(replica.serverName).GetString(), static_cast<nuint32>(replica.replicaType),
            static_cast<nuint32>(replica.replicaNumber), replica.count);
      }
      return text;
    case SYN_OBJECT_ACL:
      if (fits(sizeof(Object_ACL_T))) {
        const auto& acl = *static_cast<const Object_ACL_T*>(value);
        return AclRightsText(acl) + " " + Text(acl.subjectName);
      }
      return text;
    case SYN_PO_ADDRESS:
      if (fits(sizeof(Postal_Address_T))) {
        // The record is read as an array of six line pointers. Empty or null lines keep their
        // commas, so the text has six fields whatever is filled in.
        const auto* lines = static_cast<const pnstr8*>(value);
        text.Format("%s, %s, %s, %s, %s, %s", Text(lines[0]).GetString(), Text(lines[1]).GetString(),
                    Text(lines[2]).GetString(), Text(lines[3]).GetString(), Text(lines[4]).GetString(),
                    Text(lines[5]).GetString());
      }
      return text;
    case SYN_TIMESTAMP:
    case SYN_STREAM:
    case SYN_TIME:
      // These syntaxes are known but give empty text, unlike the default case, which returns a
      // message.
      return text;
    case SYN_TYPED_NAME:
      if (fits(sizeof(Typed_Name_T))) {
        const auto& typed = *static_cast<const Typed_Name_T*>(value);
        // Only the first character of the name appears, as a number: "JDOE" with level 1 and
        // interval 0 gives "0x4a, 0x1, 0x0".
        text.Format("0x%x, 0x%x, 0x%x", first_byte(reinterpret_cast<const nuint8*>(typed.objectName)), typed.level,
                    typed.interval);
      }
      return text;
    case SYN_HOLD:
      if (fits(sizeof(Hold_T))) {
        const auto& hold = *static_cast<const Hold_T*>(value);
        text.Format("%s, %lu", Text(hold.objectName).GetString(), hold.amount);
      }
      return text;
    case SYN_CI_LIST:
      if (fits(sizeof(Ci_List_T))) return Text(static_cast<const Ci_List_T*>(value)->s);
      return text;
    case SYN_FAX_NUMBER:
      if (fits(sizeof(Fax_Number_T))) return Text(static_cast<const Fax_Number_T*>(value)->telephoneNumber);
      return text;
    case SYN_DIST_NAME:
    case SYN_CE_STRING:
    case SYN_CI_STRING:
    case SYN_PR_STRING:
    case SYN_NU_STRING:
    case SYN_TEL_NUMBER:
    case SYN_CLASS_NAME:
      // The value is its text; it may fill the buffer without a terminator.
      if (value && size) return CStringA(static_cast<const char*>(value), static_cast<int>(strnlen(static_cast<const char*>(value), size)));
      return text;
    default:
      return "Unrecognized Sytax";
  }
}

}  // namespace portaddr
