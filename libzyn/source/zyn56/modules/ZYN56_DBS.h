// Baseline stabilisation of the ZYN5 and ZYN6 firmware: DBS cores reached
// through one command mailbox per instance. The families share the mailbox
// protocol and the core registers; they differ in how instances are
// addressed, how strictly a reset is judged, and the set-up modes.
#pragma once

#include "zyn56/modules/ZYN56_Module.h"

namespace dbs {
struct Family {
  unsigned int max_instances;
  // ZYN5 sends any instance number outside 1-3 to instance 0's mailbox;
  // ZYN6 refuses numbers at or above the count.
  bool refuse_unknown_instance;
  // ZYN6 counts an instance that does not answer as a failed reset.
  bool strict_reset;
};
extern const Family kZYN5, kZYN6;
} // namespace dbs

class ZYN56_DBS : public ZYN56_Module {
public:
  int Init(unsigned int base) override;
  int GetNofDBSInstances(unsigned int* count);
  int Command(unsigned int code, unsigned int instance, unsigned int argument1, unsigned int argument2,
              unsigned int* result);
  int SetDBSSaturationLevels(unsigned char instance, int lower, int upper);
  int Reset();
  unsigned int GetResolution() const { return m_resolution; }

protected:
  ZYN56_DBS(GenMod_Register* reg, ZYNTraceLogger* logger, const dbs::Family& family);
  // Mailbox block of an instance number as the family addresses it.
  unsigned int Block(unsigned int instance) const;
  unsigned int MailboxRegister(unsigned int block, unsigned int reg) const { return 2 + 9 * block + reg; }
  int WriteCore(unsigned int instance, unsigned int reg, unsigned int value) {
    return Command(1, instance, reg, value, nullptr);
  }
  // Waits until none of the instances first..last reports busy; bounded by
  // the mailbox's own budget.
  int WaitNotBusy(unsigned int first, unsigned int last);

  static const unsigned int m_rf_addr[74][2];
  const dbs::Family& m_family;
  unsigned int m_nof_instances = 0;
  unsigned int m_resolution = 0xFFFFFFFF;
  int m_default_lower = -256;
  int m_default_upper = 256;
};

class ZYN5_DBS : public ZYN56_DBS {
public:
  ZYN5_DBS(GenMod_Register* reg, ZYNTraceLogger* logger) : ZYN56_DBS(reg, logger, dbs::kZYN5) {}
  int SetupDBS(unsigned char instance, unsigned int mode, int dc_target, int lower, int upper);
};

class ZYN6_DBS : public ZYN56_DBS {
public:
  ZYN6_DBS(GenMod_Register* reg, ZYNTraceLogger* logger) : ZYN56_DBS(reg, logger, dbs::kZYN6) {}
  int SetupDBS(unsigned char instance, unsigned int bypass, int dc_target, int lower, int upper);
};
