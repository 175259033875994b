// The rows the BKU and the ZYNXPU banks share: the bank's head (user
// registers, processor mailbox, data control) and the second copies and
// board-monitor rows that follow the model's own.
#pragma once

// clang-format off
#define ZYN_SPECIAL_BANK_HEAD \
    {"USERREG_WRITE_BASE_ADDR", 0x2800, 0, 0}, \
    {"USERREG_READ_BASE_ADDR", 0x800, 0, 0}, \
    {"ERROR_VECTOR_ADDR", 0x0, 0, 0}, \
    {"MCU2USB_ADDR_ADDR", 0x1, 0, 0}, \
    {"MCU2PCIE_ACK_ADDR", 0x2, 0, 0}, \
    {"PCIEDMA_CTRL_ADDR", 0x3, 0, 0}, \
    {"USB_SENDBATCH_ADDR", 0x4, 0, 0}, \
    {"MCU2USB_STATUS_ADDR", 0x5, 0, 0}, \
    {"MCU2PCIE_STATUS_ADDR", 0x6, 0, 0}, \
    {"DRAM_READ_START_ADDR", 0x7, 0, 0}, \
    {"DRAM_READ_END_ADDR", 0x8, 0, 0}, \
    {"PCIE_CORE_CONTROL_ADDR", 0x9, 0, 0}, \
    {"USB_DRY_ADDR", 0x10, 0, 0}, \
    {"USB2MCU_DATA_ADDR", 0x11, 0, 0}, \
    {"PCIE2MCU_CMD_ADDR", 0x12, 0, 0}, \
    {"PCIE2MCU_ARG1_ADDR", 0x13, 0, 0}, \
    {"PCIE2MCU_ARG2_ADDR", 0x14, 0, 0}, \
    {"PCIE2MCU_ARG3_ADDR", 0x15, 0, 0}, \
    {"PCIE2MCU_DRY_ADDR", 0x16, 0, 0}, \
    {"DATA_CTRL_ADDR", 0x2400, 0, 0}, \
    {"PCIE_CORE_STATUS_ADDR", 0x401, 0, 0}, \
    {"MB_CSR_O_ADDR", 0x3000, 0, 0}, \
    {"DB_CSR_O_ADDR", 0x3001, 0, 0}, \
    {"LVDS_CONTROL_0_O_ADDR", 0x3002, 0, 0}, \
    {"LVDS_CONTROL_1_O_ADDR", 0x3003, 0, 0}, \
    {"LVDS_CONTROL_2_O_ADDR", 0x3004, 0, 0}, \
    {"LVDS_CONTROL_3_O_ADDR", 0x3005, 0, 0},
#define ZYN_SPECIAL_BANK_MONITOR \
    {"DATA_CTRL_ADDR", 0x2400, 0, 0}, \
    {"PCIE_CORE_STATUS_ADDR", 0x401, 0, 0}, \
    {"TEMPERATURE_LIMIT_0_ADDR", 0x4000000, 0, 0}, \
    {"TEMPERATURE_LIMIT_1_ADDR", 0x4000001, 0, 0}, \
    {"TEMPERATURE_LIMIT_2_ADDR", 0x4000002, 0, 0}, \
    {"TEMPERATURE_LIMIT_3_ADDR", 0x4000003, 0, 0}, \
    {"TEMPERATURE_LIMIT_4_ADDR", 0x4000004, 0, 0}, \
    {"NGC_PARTNUMBER_1_ADDR", 0x4000005, 0, 0}, \
    {"NGC_PARTNUMBER_2_ADDR", 0x4000006, 0, 0},
// clang-format on
