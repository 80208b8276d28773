/*
 * Turns a printer's spec into a umockdev device and answers the usbfs ioctls that a host program
 * makes on its node. Adding a device writes its sysfs entry and attaches an ioctl handler with a
 * context of its own. The handler finishes a submitted URB at once and queues it, and a later reap
 * hands it back; a write that the spec holds stays out of the queue until the host discards it.
 * All devices of a testbed share one state, whose lock guards the records, the queues and the held
 * write between the ioctl handlers and the test that reads them.
 */
#include "emulated-printer.h"

#include <sys/ioctl.h>
#include <linux/usbdevice_fs.h>
#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>

namespace kemaro::testing {

// Shared by the devices of one testbed, so their transfers land in the same records. The handlers'
// contexts point here without owning it, so it must outlive them.
struct EmulatedPrinter::State {
  UMockdevTestbed* testbed = nullptr;
  std::vector<UMockdevIoctlBase*> handlers;
  mutable std::mutex lock;
  std::vector<ControlRecord> controls;
  std::vector<BulkRecord> bulk;
  // URBs completed and waiting to be reaped, per opened descriptor.
  std::map<UMockdevIoctlClient*, std::deque<UMockdevIoctlData*>> reapable;
  // The held write, until the host discards it.
  UMockdevIoctlClient* held_client = nullptr;
  // Owns one reference to the URB's data; null while no write is held.
  UMockdevIoctlData* held = nullptr;
};

namespace {

// One per device, so each counts its own writes and has its own faults. The count includes writes
// that fail or are held, which makes a fault's number the number of the submission.
struct DeviceContext {
  EmulatedPrinter::State* state;
  EmulatedPrinterSpec spec;
  int bulk_writes = 0;
};

// Low byte first, as USB descriptors store their numbers: 0x0d2f becomes 2f 0d.
void put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(value & 0xFF);
  out.push_back(value >> 8);
}

std::vector<uint8_t> device_descriptor(const EmulatedPrinterSpec& spec) {
  std::vector<uint8_t> d = {18, 1, 0x00, 0x02, 0, 0, 0, 64};
  put16(d, spec.vid);
  put16(d, spec.pid);
  put16(d, 0x0100);
  d.push_back(1);
  d.push_back(2);
  // Index 0 tells the host that there is no such string. Indices 1 to 3 are positions in the table
  // of texts in answer_control, so the two must change together.
  d.push_back(spec.serial.empty() ? 0 : 3);
  d.push_back(1);
  return d;
}

std::vector<uint8_t> config_descriptor(const EmulatedPrinterSpec& spec) {
  // Bytes 2 and 3 hold the total length, known only at the end and filled in there.
  std::vector<uint8_t> c = {9, 2, 0, 0, static_cast<uint8_t>(spec.interfaces.size()), 1, 0, 0xC0, 50};
  uint8_t endpoint = 1;
  for (size_t i = 0; i < spec.interfaces.size(); ++i) {
    const auto& interface = spec.interfaces[i];
    uint8_t numbers[] = {9, 4, static_cast<uint8_t>(i), 0, 2, interface.interface_class, interface.subclass,
                         interface.protocol, 0};
    c.insert(c.end(), std::begin(numbers), std::end(numbers));
    uint8_t out[] = {7, 5, endpoint, 2, 0x00, 0x02, 0};
    // Bit 0x80 marks an IN endpoint. The first interface gets 0x01 out and 0x82 in, the second
    // 0x03 and 0x84, so no number repeats. The packet size is 0x0200, 512 bytes.
    uint8_t in[] = {7, 5, static_cast<uint8_t>(0x80 | (endpoint + 1)), 2, 0x00, 0x02, 0};
    c.insert(c.end(), std::begin(out), std::end(out));
    c.insert(c.end(), std::begin(in), std::end(in));
    endpoint += 2;
  }
  // Each interface adds 9 + 7 + 7 = 23 bytes to the 9 of the header: one interface gives 32, two
  // give 55.
  c[2] = c.size() & 0xFF;
  c[3] = c.size() >> 8;
  return c;
}

// Widens each char to a 16-bit unit, so eight characters make 2 + 16 = 18 bytes. The length must
// fit its single byte, which allows up to 126 characters.
std::vector<uint8_t> string_descriptor(const std::string& text) {
  std::vector<uint8_t> s = {static_cast<uint8_t>(2 + 2 * text.size()), 3};
  for (char ch : text) put16(s, static_cast<uint8_t>(ch));
  return s;
}

std::string hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  char two[3];
  for (uint8_t b : bytes) {
    std::snprintf(two, sizeof two, "%02x", b);
    out += two;
  }
  return out;
}

// Answers one control URB in place; false to stall it.
bool answer_control(DeviceContext& device, uint8_t* buffer, int length, int& actual) {
  // A control URB's buffer starts with the 8-byte setup packet, its 16-bit fields low byte first;
  // the data stage follows in the same buffer.
  uint8_t type = buffer[0], request = buffer[1];
  uint16_t value = buffer[2] | (buffer[3] << 8), index = buffer[4] | (buffer[5] << 8);
  uint16_t wanted = buffer[6] | (buffer[7] << 8);
  uint8_t* data = buffer + 8;
  // Bounded both by what the host asked for and by what its buffer holds after the setup packet.
  int room = std::min<int>(wanted, length - 8);
  // Cuts a long answer instead of failing. A host that asks for the first 9 bytes of a 32-byte
  // configuration gets those 9, reads the total length in them and asks again.
  auto reply = [&](const std::vector<uint8_t>& bytes) {
    actual = std::min<int>(room, static_cast<int>(bytes.size()));
    std::memcpy(data, bytes.data(), static_cast<size_t>(actual));
    return true;
  };
  actual = 0;
  if (type == 0x80 && request == 6) {  // GET_DESCRIPTOR
    uint8_t kind = value >> 8, number = value & 0xFF;
    if (kind == 1) return reply(device_descriptor(device.spec));
    if (kind == 2) return reply(config_descriptor(device.spec));
    if (kind == 3) {
      if (number == 0) return reply({4, 3, 0x09, 0x04});
      const std::string* texts[] = {nullptr, &device.spec.manufacturer, &device.spec.product, &device.spec.serial};
      if (number <= 3) return reply(string_descriptor(*texts[number]));
    }
    return false;
  }
  // Recorded before it is answered, so a request that stalls below shows up too. Descriptor reads
  // have returned by now and leave no record.
  ControlRecord record{type, request, value, index, {}};
  if (!(type & 0x80)) record.data.assign(data, data + room);
  {
    std::lock_guard guard(device.state->lock);
    device.state->controls.push_back(record);
  }
  if (type == 0xA1 && request == 0) {  // the printer class's GET_DEVICE_ID
    const std::string& id = device.spec.device_id;
    // The length stands high byte first, unlike the descriptors, and counts its own two bytes: an
    // id of 23 characters starts with 00 19.
    std::vector<uint8_t> bytes = {static_cast<uint8_t>((id.size() + 2) >> 8), static_cast<uint8_t>((id.size() + 2) & 0xFF)};
    bytes.insert(bytes.end(), id.begin(), id.end());
    return reply(bytes);
  }
  // Any vendor request number is accepted, its data having been recorded above. A vendor read,
  // such as type 0xC0, falls through and stalls.
  if ((type & 0x60) == 0x40 && !(type & 0x80)) {  // vendor request, host to device
    actual = room;
    return true;
  }
  return false;
}

// Completes the client in every branch and returns TRUE to tell umockdev that the request was
// handled. A failed transfer still completes its ioctl with success; the host learns of the
// failure from the URB's status.
gboolean on_ioctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer user) {
  auto& device = *static_cast<DeviceContext*>(user);
  auto& state = *device.state;
  gulong request = umockdev_ioctl_client_get_request(client);
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  switch (request) {
    case USBDEVFS_GET_CAPABILITIES: {
      UMockdevIoctlData* caps = umockdev_ioctl_data_resolve(arg, 0, sizeof(uint32_t), nullptr);
      uint32_t value = USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM;
      std::memcpy(caps->data, &value, sizeof value);
      umockdev_ioctl_client_complete(client, 0, 0);
      return TRUE;
    }
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_RELEASEINTERFACE:
    case USBDEVFS_SETINTERFACE:
    case USBDEVFS_CLEAR_HALT:
    case USBDEVFS_RESET:
      umockdev_ioctl_client_complete(client, 0, 0);
      return TRUE;
    case USBDEVFS_GETDRIVER:
    case USBDEVFS_IOCTL:
      umockdev_ioctl_client_complete(client, -1, ENODATA);  // no kernel driver bound
      return TRUE;
    case USBDEVFS_SUBMITURB: {
      UMockdevIoctlData* urb_data = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
      auto* urb = reinterpret_cast<usbdevfs_urb*>(urb_data->data);
      UMockdevIoctlData* buffer = nullptr;
      // A transfer without data has no buffer to resolve, so the pointer stays null and the users
      // below check it.
      if (urb->buffer_length > 0)
        buffer = umockdev_ioctl_data_resolve(urb_data, offsetof(usbdevfs_urb, buffer),
                                             static_cast<size_t>(urb->buffer_length), nullptr);
      int actual = 0;
      bool ok = true;
      if (urb->type == USBDEVFS_URB_TYPE_CONTROL) {
        ok = buffer && answer_control(device, buffer->data, urb->buffer_length, actual);
      } else if (urb->type == USBDEVFS_URB_TYPE_BULK && !(urb->endpoint & 0x80)) {
        // Numbers start at 1, so a fault left at 0 in the spec matches no write.
        int number = ++device.bulk_writes;
        if (number == device.spec.hold_bulk_write) {
          std::lock_guard guard(state.lock);
          // The submission succeeds, but the URB is neither recorded nor queued, so the host finds
          // nothing to reap until it discards the write. The extra reference keeps the data alive
          // after this callback returns.
          state.held_client = client;
          state.held = static_cast<UMockdevIoctlData*>(g_object_ref(urb_data));
          umockdev_ioctl_client_complete(client, 0, 0);
          return TRUE;
        }
        // A short write takes half, rounded down: 12 bytes give 6 and 7 give 3. Only the bytes
        // taken are recorded.
        actual = number == device.spec.short_bulk_write ? urb->buffer_length / 2 : urb->buffer_length;
        ok = number != device.spec.fail_bulk_write;
        if (ok) {
          BulkRecord record{urb->endpoint, {}};
          if (buffer) record.data.assign(buffer->data, buffer->data + actual);
          std::lock_guard guard(state.lock);
          state.bulk.push_back(std::move(record));
        } else {
          actual = 0;
        }
      } else {
        ok = false;
      }
      urb->actual_length = actual;
      // A stall reaches the host as -EPIPE when it reaps the URB. Both result fields must be set
      // before the URB is queued.
      urb->status = ok ? 0 : -EPIPE;
      {
        std::lock_guard guard(state.lock);
        // The queue holds a reference of its own, dropped by the reap or, if the descriptor goes
        // first, by on_vanished.
        state.reapable[client].push_back(static_cast<UMockdevIoctlData*>(g_object_ref(urb_data)));
      }
      umockdev_ioctl_client_complete(client, 0, 0);
      return TRUE;
    }
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY: {
      UMockdevIoctlData* done = nullptr;
      {
        std::lock_guard guard(state.lock);
        auto& queue = state.reapable[client];
        if (!queue.empty()) {
          done = queue.front();
          queue.pop_front();
        }
      }
      if (!done) {
        // Both reap requests answer at once, so the blocking one does not wait either; an empty
        // queue is EAGAIN for both.
        umockdev_ioctl_client_complete(client, -1, EAGAIN);
        return TRUE;
      }
      UMockdevIoctlData* slot = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), nullptr);
      // Makes the host's pointer refer to the URB it submitted. The queue's reference can go only
      // after this, since it may be what keeps the data alive.
      umockdev_ioctl_data_set_ptr(slot, 0, done);
      g_object_unref(done);
      umockdev_ioctl_client_complete(client, 0, 0);
      return TRUE;
    }
    case USBDEVFS_DISCARDURB: {
      // The argument is the URB's address in the host.
      uintptr_t address = 0;
      std::memcpy(&address, arg->data, std::min<size_t>(sizeof address, static_cast<size_t>(arg->data_len)));
      std::lock_guard guard(state.lock);
      // The address counts only together with the descriptor that submitted the URB, so both must
      // match.
      if (!state.held || state.held_client != client || state.held->client_addr != address) {
        umockdev_ioctl_client_complete(client, -1, EINVAL);  // the others are done at once
        return TRUE;
      }
      auto* urb = reinterpret_cast<usbdevfs_urb*>(state.held->data);
      urb->status = -ENOENT;
      urb->actual_length = 0;
      // The reference moves from the held slot to the queue, so none is added. Clearing the slot
      // then keeps on_vanished and the destructor from dropping it a second time.
      state.reapable[client].push_back(state.held);
      state.held = nullptr;
      state.held_client = nullptr;
      umockdev_ioctl_client_complete(client, 0, 0);
      return TRUE;
    }
    default:
      umockdev_ioctl_client_complete(client, -1, ENOTTY);
      return TRUE;
  }
}

// Drops the references kept for a descriptor that is gone: its finished URBs and, if it was the
// holder, the held write.
void on_vanished(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer user) {
  auto& state = *static_cast<DeviceContext*>(user)->state;
  std::lock_guard guard(state.lock);
  for (UMockdevIoctlData* data : state.reapable[client]) g_object_unref(data);
  state.reapable.erase(client);
  if (state.held_client == client) {
    g_object_unref(state.held);
    state.held = nullptr;
    state.held_client = nullptr;
  }
}

void free_context(gpointer data, GClosure*) { delete static_cast<DeviceContext*>(data); }

}  // namespace

EmulatedPrinter::EmulatedPrinter(EmulatedPrinterSpec spec) : state_(std::make_shared<State>()) {
  state_->testbed = umockdev_testbed_new();
  add(spec);
}

void EmulatedPrinter::add(const EmulatedPrinterSpec& spec) {
  char node[64], devnum[16];
  std::snprintf(node, sizeof node, "bus/usb/%03d/%03d", spec.bus, spec.address);
  std::snprintf(devnum, sizeof devnum, "%d", spec.address);
  std::string name = std::to_string(spec.bus) + "-" + spec.port;
  char ids[64];
  std::snprintf(ids, sizeof ids, "A: idVendor=%04x\nA: idProduct=%04x\n", spec.vid, spec.pid);
  std::vector<uint8_t> descriptors = device_descriptor(spec);
  std::vector<uint8_t> config = config_descriptor(spec);
  // The sysfs file holds the device descriptor followed by the configuration. The same two
  // functions answer GET_DESCRIPTOR, so both ways of reading agree.
  descriptors.insert(descriptors.end(), config.begin(), config.end());
  // The record's order and line breaks are umockdev's device format. The device number follows the
  // kernel's numbering of USB nodes, 128 to a bus: bus 1, address 2 gives 189:1.
  std::string text = "P: /devices/usb" + std::to_string(spec.bus) + "/" + name + "\n" + "N: " + node + "\n" +
                     "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DEVNAME=/dev/" + node + "\n" +
                     "A: busnum=" + std::to_string(spec.bus) + "\nA: devnum=" + devnum + "\n" +
                     "A: speed=480\nA: dev=189:" + std::to_string((spec.bus - 1) * 128 + spec.address - 1) + "\n" +
                     ids + "A: manufacturer=" + spec.manufacturer + "\nA: product=" + spec.product + "\n" +
                     (spec.serial.empty() ? std::string() : "A: serial=" + spec.serial + "\n") +
                     "A: bConfigurationValue=1\nA: bNumConfigurations=1\nA: bNumInterfaces=" +
                     std::to_string(spec.interfaces.size()) + "\n" + "H: descriptors=" + hex(descriptors) + "\n";
  GError* error = nullptr;
  if (!umockdev_testbed_add_from_string(state_->testbed, text.c_str(), &error)) {
    std::string message = error ? error->message : "unknown";
    if (error) g_error_free(error);
    throw std::runtime_error("umockdev: " + message);
  }
  UMockdevIoctlBase* handler = umockdev_ioctl_base_new();
  auto* context = new DeviceContext{state_.get(), spec};
  // The context is freed with this connection. The next one borrows the same pointer and names no
  // destroy function, so it is deleted just once.
  g_signal_connect_data(handler, "handle-ioctl", G_CALLBACK(on_ioctl), context, free_context, GConnectFlags(0));
  g_signal_connect(handler, "client-vanished", G_CALLBACK(on_vanished), context);
  std::string dev = std::string("/dev/") + node;
  if (!umockdev_testbed_attach_ioctl(state_->testbed, dev.c_str(), handler, &error)) {
    std::string message = error ? error->message : "unknown";
    if (error) g_error_free(error);
    throw std::runtime_error("umockdev attach: " + message);
  }
  // Keeps the reference from umockdev_ioctl_base_new, which the destructor drops.
  state_->handlers.push_back(handler);
}

// The handlers go while the state still exists, because their contexts point into it.
EmulatedPrinter::~EmulatedPrinter() {
  if (state_->held) g_object_unref(state_->held);
  for (UMockdevIoctlBase* handler : state_->handlers) g_object_unref(handler);
  g_object_unref(state_->testbed);
}

// Returns a copy made under the lock, so a test can walk it while transfers go on.
std::vector<ControlRecord> EmulatedPrinter::controls() const {
  std::lock_guard guard(state_->lock);
  return state_->controls;
}

std::vector<BulkRecord> EmulatedPrinter::bulk_writes() const {
  std::lock_guard guard(state_->lock);
  return state_->bulk;
}

std::vector<uint8_t> EmulatedPrinter::pipe_bytes() const {
  std::vector<uint8_t> bytes;
  // Takes the lock through bulk_writes(). The mutex is not recursive, so this must not be called
  // with it held.
  for (const auto& record : bulk_writes()) bytes.insert(bytes.end(), record.data.begin(), record.data.end());
  return bytes;
}

bool EmulatedPrinter::holding() const {
  std::lock_guard guard(state_->lock);
  return state_->held != nullptr;
}

bool EmulatedPrinter::available() {
  // umockdev_in_mock_environment() asks for its library first in
  // LD_PRELOAD, where a sanitizer runtime must stand instead.
  const char* preload = std::getenv("LD_PRELOAD");
  // Looks for the name anywhere in the list; an unset variable gives false.
  return preload && std::strstr(preload, "libumockdev-preload");
}

}  // namespace kemaro::testing
