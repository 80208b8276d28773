/*
 * Splits a port name into server, queue and context in one pass, choosing among three written
 * forms by whether a backslash or a dot follows the server part.
 */
#include "netware-path.h"

#include "port-text.h"

namespace portaddr {

// Fields are filled as parsing proceeds, so after a failure some may hold text; callers must go by
// the result or valid.
bool CNetWareQueuePath::Parse(const char* port_name) {
  *this = CNetWareQueuePath();
  if (!port_name) return false;
  portName = port_name;
  CStringA name(port_name);
  if (name.GetLength() <= 2 || name.Left(2) != "\\\\" || name.Left(3) == "\\\\\\") return false;
  int slash = FindChar(name, '\\', 2);
  if (slash < 0) return false;
  server = name.Mid(2, slash - 2);
  CStringA rest = name.Mid(slash + 1);
  if (rest.IsEmpty()) return false;

  bool has_slash = HasChar(rest, '\\'), has_dot = HasChar(rest, '.');
  if (!has_slash && !has_dot) {
    queue = rest;
    bindery = true;
  } else if (!has_dot) {
    // Outermost first: the last component is the queue, the others are the
    // context from the innermost out.
    CArray<CStringA> parts;
    // "O\OU\QUEUE" gives the parts O, OU and QUEUE; the queue is taken from the end and the
    // backward loop builds "OU.O".
    for (int start = 0;;) {
      int next = FindChar(rest, '\\', start);
      parts.Add(next < 0 ? rest.Mid(start) : rest.Mid(start, next - start));
      if (next < 0) break;
      start = next + 1;
    }
    for (INT_PTR i = 0; i < parts.GetSize(); ++i)
      if (parts[i].IsEmpty()) return false;  // "a\\b": no empty container names
    queue = parts[parts.GetUpperBound()];
    for (INT_PTR i = parts.GetUpperBound() - 1; i >= 0; --i) {
      if (!context.IsEmpty()) context += ".";
      context += parts[i];
    }
  } else {
    if (rest[0] != '.') return false;
    int dot = FindChar(rest, '.', 1);
    // A second dot is required, but nothing need follow it: ".QUEUE." has an empty context and
    // ends up with "[Root]".
    if (dot < 0) return false;
    queue = rest.Mid(1, dot - 1);
    context = rest.Mid(dot + 1);
  }
  if (!bindery) {
    if (queue.IsEmpty()) return false;
    if (context.IsEmpty()) context = "[Root]";
  }
  valid = true;
  return true;
}

}  // namespace portaddr
