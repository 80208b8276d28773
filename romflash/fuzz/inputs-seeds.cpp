// Writes the seeds of the romflash inputs target into the folder given as
// the last argument: stored INI files, firmware headers and SNMP replies,
// each after its selector byte.
#include <filesystem>
#include <fstream>
#include <string>

#include "config.h"
#include "snmp-discovery.h"

namespace {

// Builds six sample inputs in memory and stores each as one binary file, replacing an older one of
// the same name. INI texts pass through the tool's own ScrambleBytes, so reading them undoes it.
// SNMP replies are nested from the inside out, because each outer length needs the finished
// contents.
void write(const std::filesystem::path& dir, const std::string& name, char kind, std::string bytes) {
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.put(kind);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string scrambled(std::string text) {
  romflash::ScrambleBytes(reinterpret_cast<BYTE*>(text.data()), text.size());
  return text;
}

std::string element(char tag, const std::string& content) {
  // Lengths from 128 up need the 0x81 prefix: 200 bytes of content are written as 81 C8. One
  // length byte follows it, so content must stay below 256.
  std::string out(1, tag);
  if (content.size() >= 0x80) out += '\x81';
  out += static_cast<char>(content.size());
  return out + content;
}

// A GetResponse for sysDescr.0 carrying `descr`.
std::string reply(const std::string& descr) {
  std::string oid = element('\x06', std::string("\x2b\x06\x01\x02\x01\x01\x01\x00", 8));
  std::string bindings = element('\x30', element('\x30', oid + element('\x04', descr)));
  // The same zero integer serves as version, error status and error index.
  std::string zero = element('\x02', std::string(1, '\0'));
  std::string pdu = element('\xa2', element('\x02', "\x01\x02\x03\x04") + zero + zero + bindings);
  return element('\x30', zero + element('\x04', "public") + pdu);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::filesystem::path dir = argv[argc - 1];
  write(dir, "ini-full", 0,
        scrambled("PORT=LAN/USB/LPT1\r\nMDL=Vosk Laser Printer 4800qx\r\nFILE1=ctl.bin,ON\r\nFILE2=net.bin\r\n"
                  "ID=KM48\r\nTIMEOUT=120\r\n"));
  // Edge cases of the key lookup: PORT behind blanks, a blank before '=', an empty MDL and an ID
  // without '='.
  write(dir, "ini-odd", 0, scrambled("  PORT=USB\r\nTIMEOUT =5\nMDL=\r\nID\r\n"));
  write(dir, "firmware", 1,
        "\x1b%-12345X@PJL\r\n@PJL COMMENT VERSION:RELEASE=01.10.02\r\n@PJL ENTER LANGUAGE=DOWNLOAD\r\nKM4800QX        \r\n");
  // The file ends inside the token, after two of its possible 16 bytes.
  write(dir, "firmware-short", 1, "@PJL COMMENT VERSION:NICAPPL=3\r\n@PJL ENTER LANGUAGE=DOWNLOAD\r\nKM");
  write(dir, "reply", 2, reply("Vosk Laser Printer 4800qx;ESS 01.10.02,IOT 2.05,NIC 3.01"));
  write(dir, "reply-paren", 2, reply("Vosk 5000 (ESS 1.2,NIC 7.0)"));
  return 0;
}
