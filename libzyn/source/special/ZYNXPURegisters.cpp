#include "gen56/RegisterBankRows.h"
#include "special/ZYNXPU.h"

// clang-format off
const regdef rb_zynxpu[] = {
    ZYN_BANK_HEAD
    ZYN_BANK_TRIGGER_AND_ACQUISITION(0)
    {"MB_CSR_I_ADDR", 0x1000, 0, 0},
    {"DB_CSR_I_ADDR", 0x1001, 0, 0},
    {"UL_PARTNUMBER_1_ADDR", 0x1002, 0, 0},
    {"UL_PARTNUMBER_2_ADDR", 0x1003, 0, 0},
    {"UNOCCUPIED1", 0x1004, 0, 0},
    {"UNOCCUPIED2", 0x1005, 0, 0},
    {"UNOCCUPIED3", 0x1006, 0, 0},
    {"UNOCCUPIED4", 0x1007, 0, 0},
    {"DRAM_STATUS_ADDR", 0x1008, 0, 0},
    ZYN_BANK_MONITOR
    {"", 0, 0, 0},
};
// clang-format on
