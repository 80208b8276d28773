/*
 * Translates X keysyms to Windows virtual-key codes and tells which of those codes count as keys
 * rather than text. The translation tries runs of consecutive keysyms by arithmetic first and then
 * searches a small table from its start. A keysym that neither step knows gives 0, which the
 * classifier in turn treats as no key.
 */
#include "ui/x11/x11-keys.h"

#include <xkbcommon/xkbcommon-keysyms.h>

namespace kemaro::platform::ui::x11 {
namespace {

struct KeyPair {
  uint32_t keysym;
  UINT vk;
};

// Several keysyms share one code, so the mapping has no inverse: both Shift keys give 0x10, and
// the keypad's Enter and arrows give the codes of their main counterparts. No keysym stands here
// twice, so the order of the rows does not matter.
constexpr KeyPair kKeys[] = {
    {XKB_KEY_BackSpace, 0x08}, {XKB_KEY_Tab, 0x09},       {XKB_KEY_ISO_Left_Tab, 0x09}, {XKB_KEY_Return, 0x0D},
    {XKB_KEY_KP_Enter, 0x0D},  {XKB_KEY_Shift_L, 0x10},   {XKB_KEY_Shift_R, 0x10},      {XKB_KEY_Control_L, 0x11},
    {XKB_KEY_Control_R, 0x11}, {XKB_KEY_Alt_L, 0x12},     {XKB_KEY_Alt_R, 0x12},        {XKB_KEY_Meta_L, 0x12},
    {XKB_KEY_Meta_R, 0x12},    {XKB_KEY_Pause, 0x13},     {XKB_KEY_Caps_Lock, 0x14},    {XKB_KEY_Escape, 0x1B},
    {XKB_KEY_space, 0x20},     {XKB_KEY_Prior, 0x21},     {XKB_KEY_Next, 0x22},         {XKB_KEY_End, 0x23},
    {XKB_KEY_Home, 0x24},      {XKB_KEY_Left, 0x25},      {XKB_KEY_Up, 0x26},           {XKB_KEY_Right, 0x27},
    {XKB_KEY_Down, 0x28},      {XKB_KEY_Print, 0x2C},     {XKB_KEY_Insert, 0x2D},       {XKB_KEY_Delete, 0x2E},
    {XKB_KEY_KP_Delete, 0x2E}, {XKB_KEY_KP_Home, 0x24},   {XKB_KEY_KP_End, 0x23},       {XKB_KEY_KP_Left, 0x25},
    {XKB_KEY_KP_Up, 0x26},     {XKB_KEY_KP_Right, 0x27},  {XKB_KEY_KP_Down, 0x28},      {XKB_KEY_KP_Prior, 0x21},
    {XKB_KEY_KP_Next, 0x22},   {XKB_KEY_Super_L, 0x5B},   {XKB_KEY_Super_R, 0x5C},      {XKB_KEY_Menu, 0x5D},
    {XKB_KEY_Num_Lock, 0x90},  {XKB_KEY_Scroll_Lock, 0x91},
};

}  // namespace

UINT virtual_key_of(uint32_t keysym) {
  // Both cases fold onto the capital's code: 'c' gives 'A' + 2 = 0x43, just as 'C' does below.
  if (keysym >= XKB_KEY_a && keysym <= XKB_KEY_z) return static_cast<UINT>('A' + (keysym - XKB_KEY_a));
  if (keysym >= XKB_KEY_A && keysym <= XKB_KEY_Z) return static_cast<UINT>('A' + (keysym - XKB_KEY_A));
  if (keysym >= XKB_KEY_0 && keysym <= XKB_KEY_9) return static_cast<UINT>('0' + (keysym - XKB_KEY_0));
  // F5 gives 0x70 + 4 = 0x74.
  if (keysym >= XKB_KEY_F1 && keysym <= XKB_KEY_F24) return static_cast<UINT>(0x70 + (keysym - XKB_KEY_F1));
  if (keysym >= XKB_KEY_KP_0 && keysym <= XKB_KEY_KP_9) return static_cast<UINT>(0x60 + (keysym - XKB_KEY_KP_0));
  for (const KeyPair& k : kKeys)
    if (k.keysym == keysym) return k.vk;
  return 0;
}

bool is_command_key(UINT vk) {
  // Letters, digits and the numeric pad are text unless a modifier makes
  // them shortcuts; everything else of the table is a key.
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9') || (vk >= 0x60 && vk <= 0x69)) return false;
  return vk != 0;
}

}  // namespace kemaro::platform::ui::x11
