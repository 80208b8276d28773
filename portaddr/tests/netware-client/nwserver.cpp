/*
 * Turns netware.txt into a World of file servers, bindery objects and NDS objects, and supplies
 * the name rules and contexts that the client libraries work with. Each load_world call parses the
 * file anew, line by line through split and parse_line, so a changed file shows in the next call.
 * Contexts are the state that lasts between calls: they sit in a locked map and are reached by
 * handle. Pointers returned by World's look-ups lead into that World and hold only while the
 * caller keeps its shared_ptr.
 */
#include "nwserver.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "kemaro/platform.h"

namespace nwserver {
namespace {

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream stream(text);
  while (std::getline(stream, part, separator)) parts.push_back(part);
  // std::getline yields no part after a final separator, so the empty last field is added here:
  // "a|" gives "a" and "". Empty text gives no parts at all.
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  return parts;
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Finds the server or adds it, so its first mention in the file fixes its connection number. The
// reference leads into a vector and may dangle once another server is added.
FileServer& server_named(World& world, const std::string& name) {
  for (auto& server : world.servers)
    if (same_name(server.name, name)) return server;
  world.servers.push_back({name, {}});
  return world.servers.back();
}

// Adding on demand lets attr lines come before the nds line of their object, which then fills in
// class and container flag.
NdsObject& object_named(World& world, const std::string& dn) {
  for (auto& object : world.objects)
    if (same_name(object.dn, dn)) return object;
  world.objects.push_back({dn, "", false, {}});
  return world.objects.back();
}

// "0a0b0c0d:0a6e51010203:8060": network, node, socket.
void parse_address(const std::string& text, std::array<nuint8, 12>& address) {
  // Separators are dropped, so only the digits count: the example above has 8 + 12 + 4 = 24 of
  // them, which fill the 12 bytes.
  std::string digits;
  for (char c : text)
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  // An odd last digit and anything beyond 12 bytes are ignored. Bytes without digits keep the
  // value they had.
  for (size_t i = 0; i < address.size() && i * 2 + 1 < digits.size(); ++i)
    address[i] = static_cast<nuint8>(std::stoul(digits.substr(i * 2, 2), nullptr, 16));
}

// Needs at least one field, which holds because load_world skips empty lines. Lines with an
// unknown keyword or too few fields are passed over silently.
void parse_line(World& world, const std::vector<std::string>& f, nuint32& next_id) {
  const std::string& what = f[0];
  if (what == "default" && f.size() >= 2) {
    world.default_server = f[1];
    // Gives the default server a connection number even if no bindery line names it.
    server_named(world, f[1]);
  } else if (what == "tree" && f.size() >= 2) {
    world.tree = f[1];
  } else if (what == "whoami" && f.size() >= 2) {
    world.whoami = f[1];
  } else if (what == "bindery" && f.size() >= 4) {
    BinderyObject object;
    object.id = next_id++;
    object.type = static_cast<nuint16>(std::stoul(f[2], nullptr, 0));
    object.name = f[3];
    for (size_t i = 4; i < f.size(); ++i) {
      if (f[i].rfind("servers=", 0) == 0) object.queue_servers = split(f[i].substr(8), ',');
      if (f[i].rfind("address=", 0) == 0) {
        object.has_address = true;
        parse_address(f[i].substr(8), object.address);
      }
    }
    server_named(world, f[1]).objects.push_back(object);
  } else if (what == "nds" && f.size() >= 3) {
    NdsObject& object = object_named(world, f[1]);
    object.object_class = f[2];
    object.container = f.size() >= 4 && f[3] == "container";
  } else if (what == "attr" && f.size() >= 5) {
    NdsObject& object = object_named(world, f[1]);
    nuint32 syntax = static_cast<nuint32>(std::stoul(f[3], nullptr, 0));
    auto found = std::find_if(object.attributes.begin(), object.attributes.end(),
                              [&](const NdsAttribute& a) { return same_name(a.name, f[2]); });
    if (found == object.attributes.end()) {
      object.attributes.push_back({f[2], syntax, {}});
      found = object.attributes.end() - 1;
    }
    // Each attr line adds one value, so repeated lines build up a multi-valued attribute. The
    // syntax comes from the first of them.
    found->values.emplace_back(f.begin() + 4, f.end());
  } else if (what == "queueusers" && f.size() >= 3) {
    world.queue_users.emplace_back(f[1], split(f[2], ','));
  }
}

std::mutex contexts_lock;
std::map<NWDSContextHandle, std::unique_ptr<Context>>& contexts() {
  static std::map<NWDSContextHandle, std::unique_ptr<Context>> all;
  return all;
}

}  // namespace

const FileServer* World::server(NWCONN_HANDLE connection) const {
  // Connection 1 is servers[0]. Zero and numbers past the last server give null.
  return connection >= 1 && connection <= servers.size() ? &servers[connection - 1] : nullptr;
}

NWCONN_HANDLE World::connection_of(const std::string& name) const {
  for (size_t i = 0; i < servers.size(); ++i)
    if (same_name(servers[i].name, name)) return static_cast<NWCONN_HANDLE>(i + 1);
  return 0;
}

const NdsObject* World::object(const std::string& dn) const {
  for (const auto& object : objects)
    if (same_name(object.dn, dn)) return &object;
  return nullptr;
}

std::shared_ptr<const World> load_world() {
  auto world = std::make_shared<World>();
  // If the file cannot be opened, the loop below reads nothing and the World stays empty.
  std::ifstream file(kemaro::platform::data_root() / "netware.txt");
  std::string line;
  // IDs follow the order of the bindery lines across all servers, so inserting a line shifts the
  // IDs after it.
  nuint32 next_id = 0x01000001;
  while (std::getline(file, line)) {
    // A '#' starts a comment anywhere in a line, so no field can contain one.
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    if (line.empty()) continue;
    parse_line(*world, split(line, '|'), next_id);
  }
  return world;
}

bool same_name(const std::string& a, const std::string& b) { return upper(a) == upper(b); }

// Gives the full name without a leading dot, or empty text for the root. In context "Sales.Acme",
// "LP1" becomes "LP1.Sales.Acme", and ".LP1.Acme" is already complete and loses only its dot. Each
// trailing dot drops one level of the context: "LP1." becomes "LP1.Acme".
std::string resolve_name(const std::string& name, const std::string& context) {
  std::string base = same_name(context, "[Root]") ? "" : context;
  if (same_name(name, "[Root]")) return "";
  if (!name.empty() && name[0] == '.') return name.substr(1);
  size_t dots = 0;
  while (dots < name.size() && name[name.size() - 1 - dots] == '.') ++dots;
  std::string head = name.substr(0, name.size() - dots);
  for (size_t i = 0; i < dots && !base.empty(); ++i) {
    size_t dot = base.find('.');
    base = dot == std::string::npos ? "" : base.substr(dot + 1);
  }
  if (head.empty()) return base;
  return base.empty() ? head : head + "." + base;
}

// The reverse of resolve_name: in context "Sales.Acme", "LP1.Sales.Acme" becomes "LP1", while a
// name outside the context gets a leading dot to mark it as complete.
std::string abbreviate_name(const std::string& dn, const std::string& context) {
  std::string base = same_name(context, "[Root]") ? "" : context;
  if (base.empty()) return dn;
  // The dot in front makes the match end at a whole level, so "LP1.BigAcme" is not taken to lie in
  // "Acme".
  std::string tail = "." + base;
  if (dn.size() > tail.size() && same_name(dn.substr(dn.size() - tail.size()), tail))
    return dn.substr(0, dn.size() - tail.size());
  return "." + dn;
}

std::string parent_of(const std::string& dn) {
  size_t dot = dn.find('.');
  return dot == std::string::npos ? "" : dn.substr(dot + 1);
}

NWDSContextHandle create_context() {
  std::lock_guard guard(contexts_lock);
  // Guarded by contexts_lock like the map. Numbers are not handed out again after a free, so an
  // old handle does not reach a newer context.
  static NWDSContextHandle next = 1;
  auto context = std::make_unique<Context>();
  context->tree = load_world()->tree;
  NWDSContextHandle handle = next++;
  contexts()[handle] = std::move(context);
  return handle;
}

bool free_context(NWDSContextHandle handle) {
  std::lock_guard guard(contexts_lock);
  return contexts().erase(handle) == 1;
}

// The lock is released on return, so the caller must not free the handle while it still uses the
// pointer.
Context* find_context(NWDSContextHandle handle) {
  std::lock_guard guard(contexts_lock);
  auto found = contexts().find(handle);
  return found == contexts().end() ? nullptr : found->second.get();
}

void copy_out(char* out, size_t size, const std::string& text) {
  if (!out || size == 0) return;
  // Leaves room for the terminator: with size 4, "ABCDE" is cut to "ABC".
  size_t length = std::min(text.size(), size - 1);
  std::memcpy(out, text.data(), length);
  out[length] = '\0';
}

}  // namespace nwserver
