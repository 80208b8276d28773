// Helpers of the option query library.
#include "qtn-support.h"

#include <cstring>

namespace snmpopt {

const QTNKnownModel known_models[] = {
    {supported_sys_object_id, "Vosk Laser Printer 4800qx"},
    {nullptr, nullptr},
};

void copy_text(char* target, size_t size, const char* text) {
  if (!target || size == 0) return;
  size_t length = text ? std::strlen(text) : 0;
  if (length > size - 1) length = size - 1;
  if (length) std::memcpy(target, text, length);
  target[length] = '\0';
}

void log_failure(const char* call, int32_t code) {
  // The code goes into the line as well: the name alone would not say why.
  pmc_log_write("QTN", NPmcLogging::eError, "%s %d", call, code);
}

bool oid_prefix_matches(const char* value, const char* prefix) {
  if (!prefix || !*prefix) return true;
  if (!value) return false;
  size_t length = std::strlen(prefix);
  if (std::strncmp(value, prefix, length) != 0) return false;
  return prefix[length - 1] == '.' || value[length] == '\0' || value[length] == '.';
}

void value_text(const IPmcValue& value, char* target, size_t size) {
  StringPtr text(value.as_string(nullptr));
  copy_text(target, size, text ? text->text() : nullptr);
}

int32_t value_integer(const IPmcValue& value) { return value.as_integer(nullptr); }

}  // namespace snmpopt
