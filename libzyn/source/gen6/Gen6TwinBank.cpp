// The register banks of the ZYN305 and ZYN504 firmware: one layout, the
// models differing in the rows after EXTTRIG_TEST_ADDR and RESTARTS_DONE_ADDR.
#include "gen56/RegisterBankRows.h"
#include "gen6/Gen6Twin.h"

// name, address, write-default flag, default
// The head and the trigger and acquisition rows are those of the special boards' banks.
#define TWIN_HEAD ZYN_BANK_HEAD ZYN_BANK_TRIGGER_AND_ACQUISITION(0) \
    {"PPT_PERIOD_O_ADDR", 0x3030, 0, 0}, \
    {"PPT_INIT_OFFSET_O_ADDR", 0x3031, 0, 0}, \
    {"PPT_SETUP_O_ADDR", 0x3032, 0, 0}, \
    {"FIR_COEFFS_WR_1_ADDR", 0x3033, 0, 0}, \
    {"FIR_COEFFS_WR_2_ADDR", 0x3034, 0, 0}, \
    {"FIR_COEFFS_WR_3_ADDR", 0x3035, 0, 0}, \
    {"FIR_COEFFS_WR_4_ADDR", 0x3036, 0, 0}, \
    {"INTERNAL_TRIG_PERIOD_ADDR", 0x3039, 0, 0}, \
    {"EXTTRIG_TEST_ADDR", 0x303A, 0, 0},
#define TWIN_MIDDLE \
    ZYN_BANK_STATUS_INPUTS \
    {"PPT_STATUS_ADDR", 0x1013, 0, 0}, \
    {"FIR_COEFFS_RD_1_ADDR", 0x1014, 0, 0}, \
    {"FIR_COEFFS_RD_2_ADDR", 0x1015, 0, 0}, \
    {"FIR_COEFFS_RD_3_ADDR", 0x1016, 0, 0}, \
    {"FIR_COEFFS_RD_4_ADDR", 0x1017, 0, 0}, \
    {"RECORDS_COLLECTED_ADDR", 0x1019, 0, 0}, \
    {"UL_PARTNUMBER_1_ADDR", 0x101A, 0, 0}, \
    {"UL_PARTNUMBER_2_ADDR", 0x101B, 0, 0},
#define TWIN_TAIL \
    ZYN_BANK_BOARD_MONITOR \
    ZYN_BANK_TEMPERATURE_AND_FAN

const regdef rb_zyn305[] = {
TWIN_HEAD
    {"SAMPLE_SKIP_ADDR", 0x303B, 0, 0},
    {"EXT_TRIG_ALLOW_ADDR", 0x303C, 0, 0},
    {"INTERLEAVING_ORDER_ADDR", 0x303D, 0, 0},
TWIN_MIDDLE
    {"RESTARTS_DONE_ADDR", 0x101C, 0, 0},
TWIN_TAIL
    {"", 0, 0, 0},
};

const regdef rb_zyn504[] = {
TWIN_HEAD
    {"INTERLEAVING_RELAY_ADDR", 0x303B, 0, 0},
    {"EXT_TRIG_ALLOW_ADDR", 0x303C, 0, 0},
    {"MARK_ENABLE", 0x303D, 0, 0},
    {"SAMPLE_SKIP_ADDR", 0x303E, 0, 0},
    {"BARREL_SHIFT_DELAY_ADDR", 0x303F, 0, 0},
    {"UL_TX_ASSIGN_O_ADDR", 0x3040, 1, 0},
TWIN_MIDDLE
    {"FIFO_ARRAY_STATUS_ADDR", 0x101C, 0, 0},
    {"RESTARTS_DONE_ADDR", 0x101D, 0, 0},
TWIN_TAIL
    {"", 0, 0, 0},
};
