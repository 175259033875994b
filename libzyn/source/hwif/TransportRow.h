// What the listing knows of a transport: one row per interface, with its
// scan (the records of the boards it finds) and its open (the transport of
// one record). Each row is defined in its transport's file; the listing
// walks them in scan order (kTransportRows in ZYNControlUnitListing.cpp).
// The list is explicit, not self-registering: registration through static
// objects would be dropped when the static archive is linked.
#pragma once

#include "ZYNApi.h"

#include <cstring>
#include <memory>

struct libusb_context;
class HWIF;
class LibUSBDeviceAdapter;
class ZYNTraceLogger;

namespace zyn {

// Interface types of the info records.
enum InterfaceType : unsigned int {
  kInterfaceUsb2 = 0,
  kInterfacePcie = 1,
  kInterfaceUsb3 = 2,
  kInterfacePcieAlt = 3,
  kInterfaceEthernet = 4,      // current units
  kInterfaceOlderEthernet = 5, // units of the older generation
  kInterfaceVirtual = 6,
  kInterfaceQPCIe = 7,
  kInterfaceConfigurationManager = 8,
};

// The configuration manager sits on the USB bus among the boards.
constexpr unsigned int kConfigurationManagerProductId = 50;

constexpr unsigned int InterfaceBit(unsigned int type) { return type < 32 ? 1u << type : 0; }

// The address words of a record that name its board on the interface (the
// word that only counts the board's place in a list is left out). With the
// interface type and the product id they are the board's identity: a later
// listing gives an opened device the fresh record of the same board.
enum BoardAddress : unsigned int {
  kAddressWord1 = 1,
  kAddressWord2 = 2,
  kBothAddressWords = kAddressWord1 | kAddressWord2,
};

// What a row sees of the control unit while it scans or opens.
class TransportHost {
public:
  virtual ZYNTraceLogger* Logger() = 0;
  // A share of the same logger, for a transport the row opens: one kept
  // past its open for a thread that had not ended logs after the unit went.
  virtual std::shared_ptr<ZYNTraceLogger> LoggerShare() = 0;
  virtual libusb_context* UsbContext() = 0;
  // A share of the same context, for a transport that polls it and holds
  // handles in it for as long as it lives.
  virtual std::shared_ptr<libusb_context> UsbContextShare() = 0;
  virtual LibUSBDeviceAdapter* Usb2Adapter() = 0;
  // Bit 0: current units on 15005, bit 1: on the default port, bit 2: older units.
  virtual unsigned int EthernetScanFlags() = 0;
  // Appends a record to the info list and gives it the opened device of its
  // board, if there is one.
  virtual void AddRecord(const ZYNInfoListEntry& record) = 0;
  // The logger's last error becomes the control unit's last failed-device error.
  virtual void CopyLastError() = 0;

protected:
  ~TransportHost() = default;
};

struct TransportRow {
  const char* name;
  unsigned int interface_types; // InterfaceBit of every type whose records it opens
  unsigned int board_address;   // BoardAddress: the words that name a board in its records
  // Adds the records of the boards found; 0 ends the listing with 0.
  int (*scan)(TransportHost& host);
  // 1 with the opened transport (null for a record without one); 0 after the
  // failure was logged and the transport deleted.
  int (*open)(TransportHost& host, const ZYNInfoListEntry& record, HWIF** transport);
};

// The rows, each defined in its transport's file.
TransportRow VirtualTransportRow(); // hwif/VirtualHWIF.cpp
TransportRow Usb2TransportRow();    // hwif/USB.cpp
TransportRow PcieTransportRow();    // hwif/PCIe_linux.cpp
TransportRow LibusbTransportRow();  // hwif/USB3.cpp: USB 3 boards and the configuration manager
TransportRow QPCIeTransportRow();   // hwif/QPCIe.cpp
TransportRow EthernetTransportRow(); // hwif/ZYN5_Ethernet.cpp: Ethernet units of both generations

// A record with every field not given zeroed.
inline ZYNInfoListEntry MakeRecord(unsigned int type, unsigned int product_id, unsigned int vendor_id,
                                   unsigned int address_word1, unsigned int address_word2) {
  ZYNInfoListEntry r;
  std::memset(&r, 0, sizeof r);
  r.interface_type = type;
  r.product_id = product_id;
  r.vendor_id = vendor_id;
  r.address_word1 = address_word1;
  r.address_word2 = address_word2;
  return r;
}

} // namespace zyn

// Open failures are reported under the factory's name.
#define ZYN_ROW_OPEN_ERROR(host, ...) \
  (host).Logger()->LogMessageAtLine(ZYN_TRACE_LEVEL_ERROR, "OpenDeviceInterface", __LINE__, __VA_ARGS__)
