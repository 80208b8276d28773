// The layer's own configuration, outside the Windows API: where its state
// lives. Tools and tests use it; the system's code never does.
#pragma once

#include <filesystem>

#include "win/export.h"

namespace kemaro::platform {

// The data root: $KEMARO_ROOT, else ~/.local/share/kemaro. Created on first
// use. Holds registry.db, spool/, drive_c/ and tmp/.
KEMARO_EXPORT std::filesystem::path data_root();

// Points the layer at another data root (tests give each test its own).
// Areas holding state from the old root (the open registry, say) drop it.
KEMARO_EXPORT void set_data_root(const std::filesystem::path& root);

// Areas that cache state from the data root register a callback that runs
// when the root changes.
using RootChangedCallback = void (*)();
KEMARO_EXPORT void on_data_root_changed(RootChangedCallback callback);

}  // namespace kemaro::platform

namespace kemaro::platform {

// Whether the current user counts as an administrator (the token's
// Administrators group, HKEY_LOCAL_MACHINE writes, PRINTER_ALL_ACCESS).
// $KEMARO_ADMIN=1/0 decides; without it root is an administrator and nobody
// else is. Tests override it.
KEMARO_EXPORT bool is_administrator();
KEMARO_EXPORT void set_administrator(bool admin);
KEMARO_EXPORT void reset_administrator();

// The ANSI code page GetACP answers: $KEMARO_ACP, else 1252.
KEMARO_EXPORT unsigned ansi_code_page();
KEMARO_EXPORT void set_ansi_code_page(unsigned code_page);

}  // namespace kemaro::platform
