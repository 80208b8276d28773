// The layout of the numbered tables 0..39 of a model database: for each
// table its element count and element size, either fixed or stored (a
// uint16 in front of the table, or in front of each element). The reader
// and the model database compiler (tools/dddc) both take it from here.
#pragma once

#include <cstdint>

namespace ddd {

// 0 in `count` or `size`: stored.
constexpr uint16_t kStored = 0;

struct TableLayout {
  uint16_t count;
  uint16_t size;
};

constexpr int kTableCount = 40;

// Tables 0..39 in order.
constexpr TableLayout kTableLayout[kTableCount] = {
    {1, 4},               // 0  uint32 L, length of tables 1..39
    {1, 2},               // 1  key of the model's picture record
    {1, 4},               // 2  PJL header budget
    {kStored, 2},         // 3  uint16 values
    {1, 2},               // 4  largest copy count
    {1, 1},               // 5  colour kind
    {1, 4},               // 6  rendering DLL value
    {1, 1},               // 7  public DEVMODE field set selector
    {1, 4},               // 8
    {1, 4},               // 9
    {1, 2},               // 10 rendering DLL value
    {1, 4},               // 11
    {1, 4},               // 12 printer-option bits
    {1, kStored},         // 13 text (colour profile)
    {kStored, 1},         // 14 bytes
    {1, 4},               // 15
    {1, 2},               // 16 pages per minute
    {1, kStored},         // 17 companion file kind 0
    {1, kStored},         // 18 companion file kind 1
    {1, kStored},         // 19 companion file kind 2
    {1, kStored},         // 20 companion file kind 3
    {1, kStored},         // 21 companion file kind 4
    {1, kStored},         // 22 companion file kind 5
    {1, 1},               // 23 job control kind
    {1, 2},               // 24 PJL header value
    {1, 2},               // 25 PJL header value
    {1, 4},               // 26 capability flags, word 0
    {kStored, 2},         // 27 uint16 list
    {kStored, kStored},   // 28 texts
    {1, kStored},         // 29 text (document)
    {1, kStored},         // 30 text (HKEY_LOCAL_MACHINE key)
    {1, kStored},         // 31 text (product)
    {1, kStored},         // 32 text (note)
    {1, kStored},         // 33 text (HKEY_CURRENT_USER base path)
    {kStored, 2},         // 34 uint16 list
    {kStored, kStored},   // 35 resource module file names
    {kStored, kStored},   // 36 companion file kinds 6..13
    {1, kStored},         // 37 text (OID filter)
    {1, kStored},         // 38 text (title)
    {kStored, 4},         // 39 uint32 list; from file version 0x1600
};

// The file version from which table 39 is present.
constexpr uint32_t kTable39Version = 0x1600;

}  // namespace ddd
