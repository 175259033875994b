#include "RegisterBank.h"

#include <strings.h>

namespace zyn {
namespace gen5 {

bool FindRegister(const regdef* bank, const char* name, uint32_t* address) {
  if (bank == nullptr || name == nullptr)
    return false;
  for (const regdef* row = bank; row->name[0] != '\0'; ++row) {
    if (strncasecmp(row->name, name, sizeof row->name) == 0) {
      *address = row->address;
      return true;
    }
  }
  return false;
}

} // namespace gen5
} // namespace zyn

// clang-format off
const regdef rb_classic[] = {
    {"GPIO_O_ADDR", 0x0, 1, 0x20},
    {"GPIO_I_ADDR", 0x1, 0, 0},
    {"EEPROM_WC_N_ADDR", 0x4, 1, 1},
    {"ERROR_VECTOR_ADDR", 0x5, 0, 0},
    {"USB_DATA_O_ADDR", 0x6, 1, 0},
    {"USB_DRY_ADDR", 0x7, 1, 0},
    {"N_OF_BITS_ADDR", 0x8, 1, 0},
    {"WORDS_PER_PAGE_ADDR", 0x9, 1, 0x7FF},
    {"MAX_PAGES_ADDR", 0xA, 1, 0x4000},
    {"PRE_TRIG_WORDS_ADDR", 0xB, 1, 0},
    {"WORDS_AFTER_TRIG_ADDR", 0xC, 1, 0},
    {"TRIG_MASK1_ADDR", 0xD, 1, 0},
    {"TRIG_LEVEL1_ADDR", 0xE, 1, 0},
    {"TRIG_MASK2_ADDR", 0xF, 1, 0},
    {"TRIG_LEVEL2_ADDR", 0x10, 1, 0},
    {"TRIG_ADDR_ADDR", 0x11, 1, 0},
    {"TRIG_INFO_ADDR", 0x12, 1, 0},
    {"TRIG_COMPARE_MASK1_ADDR", 0x13, 1, 0},
    {"TRIG_COMPARE_MASK2_ADDR", 0x14, 1, 0},
    {"TRIG_SETUP_ADDR", 0x15, 1, 0},
    {"HOST_TRIG_ADDR", 0x16, 1, 0},
    {"MCU2DRP_ADDR", 0x17, 1, 0},
    {"DRP2MCU_ADDR", 0x18, 0, 0},
    {"PAGE_SIZE_ADDR", 0x19, 1, 0},
    {"TRIG_CONTROL_ADDR", 0x1A, 1, 0},
    {"STREAM_EN_ADDR", 0x1B, 1, 0},
    {"DRAM_PHYS_START_ADDR", 0x1C, 1, 0},
    {"DRAM_PHYS_END_ADDR", 0x1D, 1, 0xFFFFFF},
    {"DRAM_READ_START_ADDR", 0x1E, 1, 0},
    {"DRAM_READ_END_ADDR", 0x1F, 1, 0},
    {"MCU2USB_ADDR_ADDR", 0x20, 1, 0},
    {"MCU2USB_DATA_ADDR", 0x21, 1, 0},
    {"USB2MCU_DATA_ADDR", 0x22, 0, 0},
    {"MULTIRECORD_RECS_ADDR", 0x23, 1, 1},
    {"MULTIRECORD_EN_ADDR", 0x24, 1, 0},
    {"MULTIRECORD_DPR_ADDR", 0x25, 1, 0x800},
    {"TRIGGER_HOLD_OFF_ADDR", 0x26, 1, 0},
    {"MCU2UL_REG_ADDR0", 0x28, 1, 0},
    {"MCU2UL_REG_ADDR1", 0x29, 1, 0},
    {"MCU2UL_REG_ADDR2", 0x2A, 1, 0},
    {"MCU2UL_REG_ADDR3", 0x2B, 1, 0},
    {"MCU2UL_REG_ADDR4", 0x2C, 1, 0},
    {"MCU2UL_REG_ADDR5", 0x2D, 1, 0},
    {"UL2MCU_REG_ADDR0", 0x32, 0, 0},
    {"UL2MCU_REG_ADDR1", 0x33, 0, 0},
    {"UL2MCU_REG_ADDR2", 0x34, 0, 0},
    {"MCU2USB_CONF_ADDR", 0x35, 1, 0},
    {"PCIE2MCU_CMD_ADDR", 0x3C, 0, 0},
    {"PCIE2MCU_ARG1_ADDR", 0x3D, 0, 0},
    {"PCIE2MCU_ARG2_ADDR", 0x3E, 0, 0},
    {"PCIE2MCU_ARG3_ADDR", 0x3F, 0, 0},
    {"PCIE2MCU_DRY_ADDR", 0x40, 0, 0},
    {"MCU2PCIE_ACK_ADDR", 0x41, 1, 0},
    {"MCU2PCIE_STATUS_ADDR", 0x42, 1, 0},
    {"PCIEDMA_CTRL_ADDR", 0x43, 0, 0},
    {"PCIEDMA_STATUS_ADDR", 0x44, 0, 0},
    {"COLLECT_STATUS_ADDR", 0x45, 0, 0},
    {"USB_SENDBATCH_ADDR", 0x46, 0, 0},
    {"TEST_PATTERN_ADDR", 0x47, 1, 0},
    {"COM_GPIO_EN_ADDRESS", 0x48, 1, 0},
    {"COM_GPIO_O_ADDRESS", 0x49, 1, 0},
    {"COM_GPIO_I_ADDRESS", 0x4A, 0, 0},
    {"TIMER_CTRL_ADDR", 0x4B, 1, 0},
    {"TRIG_INFO_0_ADDR", 0x50, 0, 0},
    {"TRIG_INFO_1_ADDR", 0x51, 0, 0},
    {"TRIG_INFO_2_ADDR", 0x52, 0, 0},
    {"TRIG_INFO_3_ADDR", 0x53, 0, 0},
    {"TRIG_INFO_4_ADDR", 0x54, 0, 0},
    {"TRIG_INFO_5_ADDR", 0x55, 0, 0},
    {"TRIG_INFO_6_ADDR", 0x56, 0, 0},
    {"TRIG_INFO_7_ADDR", 0x57, 0, 0},
    {"TRIG_PRE_LEVEL1_ADDR", 0x58, 1, 0},
    {"TRIG_PRE_LEVEL2_ADDR", 0x59, 1, 0},
    {"TRIGGER_DELAY_ADDR", 0x5A, 1, 0},
    {"GPIO_DELAY_ADDR", 0x5B, 1, 0},
    {"INTERNAL_TRIG_PERIOD_ADDR", 0x5C, 1, 0x1869F},
    {"INTERNAL_TRIG_COUNTS_ADDR", 0x5D, 1, 0},
    {"FPGA_REBOOT_CTRL_ADDR", 0x5E, 1, 0},
    {"UL_PARTNUMBER_1_ADDR", 0x5F, 1, 0},
    {"UL_PARTNUMBER_2_ADDR", 0x60, 1, 0},
    {"RECORDS_COLLECTED_ADDR", 0x61, 0, 0},
    {"TEMPERATURE_LIMIT_0_ADDR", 0x4000000, 0, 0},
    {"TEMPERATURE_LIMIT_1_ADDR", 0x4000001, 0, 0},
    {"NGC_PARTNUMBER_1_ADDR", 0x4000002, 0, 0},
    {"NGC_PARTNUMBER_2_ADDR", 0x4000003, 0, 0},
    {"TEMPERATURE_0_ADDR", 0x4000005, 0, 0},
    {"FAN_CONTROL_ADDR", 0x400000A, 0, 0},
    {"", 0, 0, 0},
};
// clang-format on
