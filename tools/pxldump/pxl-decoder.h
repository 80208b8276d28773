// Decoder of a printer job as the driver writes it: the PJL header, the PCL XL
// stream header, the binary (low byte first) operator stream and the PJL
// trailer. It reads a byte span and never reads past its end; each item
// becomes one text line (format in docs/pxldump.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kemaro::pxl {

struct DecodeResult {
  std::vector<std::string> lines;  // the decoded items, in stream order
  bool ok = true;
  size_t error_offset = 0;  // where the fault starts, when !ok
  std::string error;        // what was wrong, when !ok
};

// Decodes a whole job. On a malformed stream the lines decoded before the
// fault are kept and ok is false.
DecodeResult DecodeJob(std::span<const uint8_t> bytes);

// The standard name of an operator byte, or nullptr when it is not one.
const char* OperatorName(uint8_t code);
// The standard name of an attribute identifier, or nullptr.
const char* AttributeName(unsigned id);

}  // namespace kemaro::pxl
