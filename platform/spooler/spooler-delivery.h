// Sending a spooled job to its target: the bytes of the spool file, unchanged,
// to a file, a device node, or a raw TCP connection.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "spooler/spooler-ports.h"

namespace kemaro::platform::spooler {

struct DeliveryResult {
  DWORD error = 0;       // ERROR_SUCCESS, or the Windows error of the failure
  std::string message;   // what failed, for the job's status text
};

DeliveryResult deliver(const DeliveryTarget& target, const std::filesystem::path& spool_file);

// One protocol each.
DeliveryResult deliver_to_file(const DeliveryTarget& target, int spool_fd);
DeliveryResult deliver_over_tcp(const DeliveryTarget& target, int spool_fd);

// How long, in all, a printer on a TCP port has after a job's last byte to
// acknowledge it and close (10 s); for tests.
KEMARO_EXPORT void set_tcp_close_deadline(std::chrono::milliseconds deadline);

// The Windows error for an errno value of a file or socket call.
DWORD windows_error_from_errno(int error);

}  // namespace kemaro::platform::spooler
