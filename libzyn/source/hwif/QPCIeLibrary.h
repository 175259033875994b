// The QuickPCIe access library: a process-wide table of the boards the
// driver lists, with register and memory access, scatter-gather DMA
// buffers, DMA engine programming (engines locked across processes) and
// interrupts with counted waits. Functions answer codes and log nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zyn {

// Result codes of the QPCIe_* functions.
enum QPCIeResult : int {
  kQPCIeOk = 0,
  kQPCIeFailure = 1,
  kQPCIeInvalid = 2,
  kQPCIeNotOpen = 6,
  kQPCIeTimeout = 7,
  kQPCIeNoBuffer = 8,
  kQPCIeEngineError = 10,
};

// Library codes of the plda_* functions.
constexpr int kPldaTableExists = 15560001;
constexpr int kPldaIncompatible = 15560002;
constexpr int kPldaNoMemory = 15560003;
constexpr int kPldaNoDevice = 15560004;
constexpr int kPldaAlreadyOpen = 15560005;
constexpr int kPldaClosed = 15560006;

struct T_QPCIeBoardLocation {
  uint32_t location[3];
  uint8_t reserved[16];
  uint32_t initialised; // byte 28
  uint32_t record_word3;
  uint32_t record_word2;
};
static_assert(sizeof(T_QPCIeBoardLocation) == 40, "board location");

struct T_QPCIeVersionInfo {
  uint32_t board_version;
  const char* driver_version;
  const char* api_version;
};

struct T_QPCIeDeviceInfo {
  uint32_t record[8]; // board record bytes 16-47: vendor id, device id, ...
  uint32_t register0_bits12_23;
  uint32_t dma_engines;
  uint32_t register2_bits0_23;
  uint32_t capabilities;
  uint32_t device_capabilities;
  uint32_t port_type;
  uint32_t max_payload_supported;
  uint32_t device_control;
  uint32_t max_payload;
  uint32_t device_status;
  uint32_t link_capabilities;
  uint32_t max_link_speed;
  uint32_t max_link_width;
  uint32_t link_control;
  uint32_t link_status;
  uint8_t link_speed; // current speed code: 2, 4 or 8
  uint8_t link_width; // negotiated width
  uint64_t bar_length[6];
  uint32_t bar_present[6];
  uint32_t VendorId() const { return record[0]; }
  uint32_t DeviceId() const { return record[1]; }
};

struct S_DmaBufInfo {
  uint32_t size;
  void* user_address;
  uint64_t bus_address;
};

struct S_SGDmaBufInfo {
  uint32_t size;
  void* user_address;
  uint32_t descriptor_flag;
  uint64_t list_bus_address;
  uint32_t descriptor_count;
  void* descriptors;
};

struct S_DmaTrsfParam {
  uint16_t source;
  uint16_t destination;
};

using QPCIeInterruptHandler = void (*)(uint32_t status, uint32_t second, void* user);

// The maker's PCI vendor number is ZYNConstants.h's kQPCIeVendorId.
int qpcie_controlunit_find(unsigned int* count);
int qpcie_controlunit_get_pid(unsigned int board, unsigned int* id);

int QPCIe_Init(uint32_t vendor, uint32_t device, uint32_t* count, T_QPCIeBoardLocation** locations);
int QPCIe_ScanExt(uint32_t vendor, uint32_t device, uint32_t* count, T_QPCIeBoardLocation** locations, int flag);
int QPCIe_InitExt(uint32_t board, T_QPCIeBoardLocation* locations);
int QPCIe_UninitExt(uint32_t board);
// Releases every board and the process-wide state.
int QPCIe_Uninit();
// Forgets the board table, the locations and the lock table.
int QPCIe_ReleaseResourcesExt();

int QPCIe_ReadDeviceRegister(uint32_t board, uint32_t first, uint32_t* words, uint32_t count);
int QPCIe_WriteDeviceRegister(uint32_t board, uint32_t first, const uint32_t* words, uint32_t count);
int QPCIe_ReadMemory(uint32_t board, uint32_t bar, uint64_t offset, uint32_t bytes, void* buffer, uint32_t width);
int QPCIe_WriteMemory(uint32_t board, uint32_t bar, uint64_t offset, uint32_t bytes, const void* buffer,
                      uint32_t width);
int QPCIe_ReadConfigRegister(uint32_t board, uint32_t offset, uint32_t* value);
int QPCIe_WriteConfigRegister(uint32_t board, uint32_t offset, uint32_t value);
// Through the driver's configuration space: one word, or `count` words.
int QPCIe_ReadConfigRegisterIOCTL(uint32_t board, uint32_t offset, uint32_t* value);
int QPCIe_WriteConfigRegisterIOCTL(uint32_t board, uint32_t offset, uint32_t value);
int QPCIe_ReadConfigRegisterExt(uint32_t board, uint32_t offset, uint32_t* values, uint32_t count);
int QPCIe_WriteConfigRegisterExt(uint32_t board, uint32_t offset, const uint32_t* values, uint32_t count);
int QPCIe_mapBar(uint32_t board);
int QPCIe_unmapBar(uint32_t board);
int QPCIe_ReadDeviceInfo(uint32_t board, T_QPCIeDeviceInfo* info, T_QPCIeVersionInfo* version);
// A descriptor of the board's node of its own, locked for the caller alone
// (EWOULDBLOCK while another open holds the lock): 0 with it, or the errno.
// The node's path goes to `node` either way; the close frees the lock.
int QPCIe_LockBoardNode(uint32_t board, int* fd, std::string* node);
void QPCIe_UnlockBoardNode(int fd);

// A contiguous buffer locked by the driver and mapped.
int QPCIe_AllocateBuffer(uint32_t board, uint32_t size, void** user, S_DmaBufInfo* info);
int QPCIe_AllocateBuffer(uint32_t board, uint32_t size, void** user, uint32_t descriptor_flag, S_SGDmaBufInfo* info);
int QPCIe_ReleaseBuffer(uint32_t board, void* user);
// Locks `count` host pages for scatter-gather DMA whose descriptors carry
// the caller's sizes and, in address mode 1 for all and in mode 0 for the
// even ones, the caller's device-side addresses; the chain is a ring.
int QPCIe_RegisterP2P(uint32_t board, uint32_t count, const uint32_t* sizes, const uint64_t* addresses,
                      uint32_t descriptor_flag, void** user, S_SGDmaBufInfo* info, uint32_t address_mode);

int QPCIe_ProgramDmaEngine(uint32_t board, uint32_t engine, uint32_t direction, void* user, uint32_t interface_code,
                           uint64_t device_address, const S_DmaTrsfParam* params);
int QPCIe_StartDmaTransfer(uint32_t board, uint32_t engine, uint32_t length, uint32_t a, uint32_t b, uint32_t c);
int QPCIe_PauseResumeDmaTransfer(uint32_t board, uint32_t engine, int pause);
int QPCIe_AbortDmaTransfer(uint32_t board, uint32_t engine);
int IsDmaEngineError(uint32_t board, uint32_t engine);

// Descriptor-ring channels: one per engine of a board, a ring of one page
// per descriptor. Waits are bounded by the channel's time-out (ms, > 0).
struct QPCIeChannel;
int QPCIe_OpenChannel(uint32_t board, uint32_t engine, uint32_t direction, uint32_t interface_code, uint32_t size,
                      uint32_t timeout_ms, uint32_t width, QPCIeChannel** handle);
// Device to host: up to `length` bytes; `end` is set when the board marked
// the last page it filled as the end of its data.
int QPCIe_ReadChannel(QPCIeChannel* handle, void* destination, uint32_t length, uint32_t* bytes, uint32_t* end);
// Host to device; `last` marks the end of the data to the board.
int QPCIe_WriteChannel(QPCIeChannel* handle, const void* source, uint32_t length, int last);
int QPCIe_CloseChannel(QPCIeChannel* handle);

int QPCIe_SetupInterrupts(uint32_t board, uint32_t method, uint32_t first, uint32_t second);
int QPCIe_WaitForInterrupt(uint32_t board, uint32_t mask, uint32_t ms);
int QPCIe_ClearInterrupts(uint32_t board);
// Forgets the interrupts of the mask's bit counted so far.
int QPCIe_ResetInterruptCount(uint32_t board, uint32_t mask);
int QPCIe_RegisterInterruptHandler(uint32_t board, uint32_t mask, QPCIeInterruptHandler handler, void* user);
int QPCIe_DeregisterInterruptHandler(uint32_t board, QPCIeInterruptHandler handler);

const char* QPCIe_GetAPIVersion();
std::string QPCIe_GetDriverVersion();
int QPCIe_CompatibilityVersion();
void QPCIe_Load();
void QPCIe_Exit();

// The driver level: single driver calls answering 0, -1, an errno value
// or one of the library codes above.
int plda_pcie_lib_scan_pci(uint32_t vendor, uint32_t device, int flag_selector, uint32_t* matching,
                           uint32_t* qualifying);
// Opens the board's node and maps every present BAR; nothing stays mapped
// or open on failure.
int plda_pcie_lib_map_bar_resources(uint32_t board);
// Stops every board's interrupt thread, closes its node and forgets the
// board table.
int plda_pcie_lib_clear_pci();
// Copies `words` words of the PCI capability `id` of an open board.
int plda_pcie_lib_getcapability(uint32_t board, uint8_t id, uint32_t words, uint32_t* out);
// A contiguous buffer of `size` bytes locked by the driver and mapped.
int plda_pcie_lib_lockbuf(uint32_t board, uint32_t size, void** user, uint64_t* bus, uint32_t* id);
// `size` bytes of the caller's memory locked for scatter-gather DMA, the
// descriptor list mapped.
int plda_pcie_lib_sglockbuf(uint32_t board, void* user, uint32_t size, uint64_t* list_bus, uint32_t* list_id,
                            uint32_t* descriptor_count, void** descriptors);
// Takes `mask` for the board (-1 when it overlaps the board's) and starts
// its interrupt thread.
int plda_lib_setupinterrupt(uint32_t board, uint32_t method, uint32_t first, uint32_t second, uint32_t mask);
// Stops the board's interrupt thread and gives `mask` back.
int plda_lib_clearinterrupt_mask(uint32_t board, uint32_t mask);
const char* plda_qpcie_lib_str_err(int code);
// {major, minor, patch}: of the driver for `driver` true, else of the API.
void plda_qpcie_lib_get_min_compatible_version(bool driver, uint32_t version[3]);

} // namespace zyn
