// CNetWareQueuePath: the port name of a NetWare print queue.
//
//   \\SERVER\QUEUE               a bindery queue of a server
//   \\TREE\O\OU\QUEUE            an NDS queue, its context written with
//                                backslashes, outermost first (context OU.O)
//   \\TREE\.QUEUE.OU.O           an NDS queue with its context (OU.O)
#pragma once

#include "win/mfc.h"

namespace portaddr {

class CNetWareQueuePath {
 public:
  // False (and the path invalid) for any other form.
  bool Parse(const char* port_name);

  CStringA portName;
  CStringA server;   // the bindery server or the NDS tree
  CStringA queue;
  CStringA context;  // NDS: "[Root]" when none is written
  bool bindery = false;
  bool valid = false;
};

}  // namespace portaddr
