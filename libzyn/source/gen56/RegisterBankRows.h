// The rows the special boards' banks (and the ZYN305 and ZYN504 banks) share: the bank's head (user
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
// The trigger, tap, acquisition-geometry and timer rows the RXT23 and the
// ZYNXPU banks share.
#define ZYN_SPECIAL_BANK_TRIGGER_AND_ACQUISITION \
    {"TRIG_MASK1_ADDR", 0x3006, 0, 0}, \
    {"TRIG_LEVEL1_ADDR", 0x3007, 0, 0}, \
    {"TRIG_COMPARE_MASK1_ADDR", 0x3008, 0, 0}, \
    {"TRIG_ARMLEVEL1_ADDR", 0x3009, 0, 0}, \
    {"TRIG_MASK2_ADDR", 0x300A, 0, 0}, \
    {"TRIG_LEVEL2_ADDR", 0x300B, 0, 0}, \
    {"TRIG_COMPARE_MASK2_ADDR", 0x300C, 0, 0}, \
    {"TRIG_ARMLEVEL2_ADDR", 0x300D, 0, 0}, \
    {"TRIG_MASK3_ADDR", 0x300E, 0, 0}, \
    {"TRIG_LEVEL3_ADDR", 0x300F, 0, 0}, \
    {"TRIG_COMPARE_MASK3_ADDR", 0x3010, 0, 0}, \
    {"TRIG_ARMLEVEL3_ADDR", 0x3011, 0, 0}, \
    {"TRIG_MASK4_ADDR", 0x3012, 0, 0}, \
    {"TRIG_LEVEL4_ADDR", 0x3013, 0, 0}, \
    {"TRIG_COMPARE_MASK4_ADDR", 0x3014, 0, 0}, \
    {"TRIG_ARMLEVEL4_ADDR", 0x3015, 0, 0}, \
    {"TRIG_SETUP_ADDR", 0x3016, 0, 0}, \
    {"LVDS_TAP_0_O_ADDR", 0x3017, 0, 0}, \
    {"LVDS_TAP_1_O_ADDR", 0x3018, 0, 0}, \
    {"LVDS_TAP_2_O_ADDR", 0x3019, 0, 0}, \
    {"LVDS_TAP_3_O_ADDR", 0x301A, 0, 0}, \
    {"EEPROM_WC_N_ADDR", 0x301B, 0, 0}, \
    {"COM_GPIO_O_ADDRESS", 0x301C, 0, 0}, \
    {"COM_GPIO_EN_ADDRESS", 0x301D, 0, 0}, \
    {"N_OF_BITS_ADDR", 0x301E, 0, 0}, \
    {"WORDS_PER_PAGE_ADDR", 0x301F, 0, 0}, \
    {"PRE_TRIG_WORDS_ADDR", 0x3020, 0, 0}, \
    {"WORDS_AFTER_TRIG_ADDR", 0x3021, 0, 0}, \
    {"MAX_PAGES_ADDR", 0x3022, 0, 0}, \
    {"HOST_TRIG_ADDR", 0x3023, 0, 0}, \
    {"TRIG_CONTROL_ADDR", 0x3024, 0, 0}, \
    {"STREAM_EN_ADDR", 0x3025, 0, 0}, \
    {"MULTIRECORD_DPR_ADDR", 0x3026, 0, 0}, \
    {"MULTIRECORD_EN_ADDR", 0x3027, 0, 0}, \
    {"MULTIRECORD_RECS_ADDR", 0x3028, 0, 0}, \
    {"TRIGGER_HOLD_OFF_ADDR", 0x3029, 0, 0}, \
    {"DRAM_PHYS_START_ADDR", 0x302A, 0, 0}, \
    {"DRAM_PHYS_END_ADDR", 0x302B, 0, 0}, \
    {"TEST_PATTERN_ADDR", 0x302C, 0, 0}, \
    {"TIMER_CTRL_ADDR", 0x302D, 0, 0}, \
    {"EXT_TRIG_TAP_O_ADDR", 0x302E, 0, 0}, \
    {"BITSLIP_CTRL_O_ADDR", 0x302F, 0, 0},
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
