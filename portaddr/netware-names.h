// Names and addresses of the NetWare rules: NDS names composed with a
// context, the text of a NET_ADDRESS property and the filter on the maker's
// network interfaces, the text of attribute values by syntax.
#pragma once

#include "netware-api.h"
#include "win/mfc.h"

namespace portaddr {

// A relative name with a context. Without a trailing "." it becomes
// name "." context; each trailing "." drops one leading component of the
// context and one "." is kept ("JDOE." with "PRINT.SALES.ACME" gives
// "JDOE.SALES.ACME", "." gives ".SALES.ACME"); when the context runs out
// no dot and nothing of it remain. A "[Root]" or empty context adds nothing.
CStringA ComposeName(const CStringA& name, const CStringA& context);

// The part before the first "." (all of it without one).
CStringA FirstComponent(const CStringA& name);

// "%02x%02x%02x%02x:%02x%02x%02x%02x%02x%02x" of a NET_ADDRESS value:
// network, ":", node.
CStringA FormatNetAddress(const nuint8* value);

// The first three node bytes (characters 10 to 15 of the text) are one of
// the maker's interface prefixes.
bool PassesOuiFilter(const CStringA& address_text);

// The text of one attribute value by its syntax; `value` holds `size` bytes
// as NWDSGetAttrVal wrote them.
CStringA AttributeValueText(nuint32 syntax, const void* value, size_t size);

// An object-ACL value's text before its subject: the protected attribute,
// a blank and the rights ("Status [W]").
CStringA AclRightsText(const Object_ACL_T& acl);

}  // namespace portaddr
