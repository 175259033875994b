// Construction and destruction of the Gen4 record pipeline; its parameters,
// its record delivery and its accumulator readout each have a file of their own.
#include "transfer/Gen4_DataTransfer.h"

#include <cstdlib>

Gen4_DataTransfer::Gen4_DataTransfer(HWIF& hwif, ZYNTraceLogger& logger, Gen4_TransferPath& path)
    : m_hwif(hwif), m_logger(logger), m_path(path), m_configuration{}, m_buckets{}, m_state(kNofChannels) {
  InitializeDataTransferParameters(m_transfer);
  InitializeDataReadoutParameters(m_readout);
  m_configurations.Clear();
  m_configurations.Start();
  m_started.create();
  m_stop.create();
}

void Gen4_DataTransfer::JoinThread() {
  m_stop.setEvent();
  m_thread.close();
  m_thread_left = false;
}

Gen4_DataTransfer::~Gen4_DataTransfer() {
  JoinThread();
  m_configurations.Stop();
  m_configurations.Clear();
  FreeAllocatedMemory();
  for (RecordSlot* block : m_record_blocks)
    std::free(block);
  m_started.close();
  m_stop.close();
}
