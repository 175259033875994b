// The register rows that banks of the Gen5/6 base share, in runs that stand
// alike in several banks: the user register bases, the processor mailbox,
// the control outputs and status inputs, the trigger and acquisition set-up,
// the board monitor. A bank lists its runs in its own order among its own
// rows.
#pragma once

// clang-format off
#define ZYN_BANK_USERREG_BASES \
    {"USERREG_WRITE_BASE_ADDR", 0x2800, 0, 0}, \
    {"USERREG_READ_BASE_ADDR", 0x800, 0, 0},
#define ZYN_BANK_MAILBOX \
    {"ERROR_VECTOR_ADDR", 0x0, 0, 0}, \
    {"MCU2USB_ADDR_ADDR", 0x1, 0, 0}, \
    {"MCU2PCIE_ACK_ADDR", 0x2, 0, 0}, \
    {"PCIEDMA_CTRL_ADDR", 0x3, 0, 0}, \
    {"USB_SENDBATCH_ADDR", 0x4, 0, 0}, \
    {"MCU2USB_STATUS_ADDR", 0x5, 0, 0}, \
    {"MCU2PCIE_STATUS_ADDR", 0x6, 0, 0}, \
    {"DRAM_READ_START_ADDR", 0x7, 0, 0}, \
    {"DRAM_READ_END_ADDR", 0x8, 0, 0}, \
    {"PCIE_CORE_CONTROL_ADDR", 0x9, 0, 0},
#define ZYN_BANK_MAILBOX_INPUTS \
    {"USB_DRY_ADDR", 0x10, 0, 0}, \
    {"USB2MCU_DATA_ADDR", 0x11, 0, 0}, \
    {"PCIE2MCU_CMD_ADDR", 0x12, 0, 0}, \
    {"PCIE2MCU_ARG1_ADDR", 0x13, 0, 0}, \
    {"PCIE2MCU_ARG2_ADDR", 0x14, 0, 0}, \
    {"PCIE2MCU_ARG3_ADDR", 0x15, 0, 0}, \
    {"PCIE2MCU_DRY_ADDR", 0x16, 0, 0},
#define ZYN_BANK_CONTROL_OUTPUTS \
    {"MB_CSR_O_ADDR", 0x3000, 0, 0}, \
    {"DB_CSR_O_ADDR", 0x3001, 0, 0}, \
    {"LVDS_CONTROL_0_O_ADDR", 0x3002, 0, 0}, \
    {"LVDS_CONTROL_1_O_ADDR", 0x3003, 0, 0}, \
    {"LVDS_CONTROL_2_O_ADDR", 0x3004, 0, 0}, \
    {"LVDS_CONTROL_3_O_ADDR", 0x3005, 0, 0},
#define ZYN_BANK_STATUS_INPUTS \
    {"MB_CSR_I_ADDR", 0x1000, 0, 0}, \
    {"DB_CSR_I_ADDR", 0x1001, 0, 0}, \
    {"LVDS_EDGES_0_ADDR", 0x1002, 0, 0}, \
    {"LVDS_EDGES_1_ADDR", 0x1003, 0, 0}, \
    {"LVDS_EDGES_2_ADDR", 0x1004, 0, 0}, \
    {"LVDS_EDGES_3_ADDR", 0x1005, 0, 0}, \
    {"COLLECT_STATUS_ADDR", 0x1006, 0, 0}, \
    {"COM_GPIO_I_ADDRESS", 0x1007, 0, 0}, \
    {"DRAM_STATUS_ADDR", 0x1008, 0, 0}, \
    {"TRIG_INFO_0_ADDR", 0x1009, 0, 0}, \
    {"TRIG_INFO_1_ADDR", 0x100A, 0, 0}, \
    {"TRIG_INFO_2_ADDR", 0x100B, 0, 0}, \
    {"TRIG_INFO_3_ADDR", 0x100C, 0, 0}, \
    {"TRIG_INFO_4_ADDR", 0x100D, 0, 0}, \
    {"TRIG_INFO_5_ADDR", 0x100E, 0, 0}, \
    {"TRIG_INFO_6_ADDR", 0x100F, 0, 0}, \
    {"TRIG_INFO_7_ADDR", 0x1010, 0, 0}, \
    {"STREAM_STATUS_ADDR", 0x1011, 0, 0}, \
    {"PCIEDMA_STATUS_ADDR", 0x1012, 0, 0},
// The trigger, tap, acquisition-geometry and timer rows; the test pattern
// row writes its default on some models only.
#define ZYN_BANK_TRIGGER_AND_ACQUISITION(test_pattern_writes_default) \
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
    {"TEST_PATTERN_ADDR", 0x302C, test_pattern_writes_default, 0}, \
    {"TIMER_CTRL_ADDR", 0x302D, 0, 0}, \
    {"EXT_TRIG_TAP_O_ADDR", 0x302E, 0, 0}, \
    {"BITSLIP_CTRL_O_ADDR", 0x302F, 0, 0},
#define ZYN_BANK_BOARD_MONITOR \
    {"TEMPERATURE_LIMIT_0_ADDR", 0x4000000, 0, 0}, \
    {"TEMPERATURE_LIMIT_1_ADDR", 0x4000001, 0, 0}, \
    {"TEMPERATURE_LIMIT_2_ADDR", 0x4000002, 0, 0}, \
    {"TEMPERATURE_LIMIT_3_ADDR", 0x4000003, 0, 0}, \
    {"TEMPERATURE_LIMIT_4_ADDR", 0x4000004, 0, 0}, \
    {"NGC_PARTNUMBER_1_ADDR", 0x4000005, 0, 0}, \
    {"NGC_PARTNUMBER_2_ADDR", 0x4000006, 0, 0},
#define ZYN_BANK_TEMPERATURE_AND_FAN \
    {"TEMPERATURE_0_ADDR", 0x4000008, 0, 0}, \
    {"FAN_CONTROL_ADDR", 0x400000D, 0, 0},

// The head of the special boards', the ZYN305's and the ZYN504's banks.
#define ZYN_BANK_HEAD \
    ZYN_BANK_USERREG_BASES \
    ZYN_BANK_MAILBOX \
    ZYN_BANK_MAILBOX_INPUTS \
    {"DATA_CTRL_ADDR", 0x2400, 0, 0}, \
    {"PCIE_CORE_STATUS_ADDR", 0x401, 0, 0}, \
    ZYN_BANK_CONTROL_OUTPUTS
// The second copies and board-monitor rows that follow a model's own.
#define ZYN_BANK_MONITOR \
    {"DATA_CTRL_ADDR", 0x2400, 0, 0}, \
    {"PCIE_CORE_STATUS_ADDR", 0x401, 0, 0}, \
    ZYN_BANK_BOARD_MONITOR
// clang-format on
