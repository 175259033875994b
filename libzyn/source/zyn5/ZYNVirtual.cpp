#include "zyn5/ZYNVirtual.h"

namespace {
constexpr unsigned int kAcquisitionBase = 0x50010000;
constexpr unsigned int kJesd204Base[2] = {0x50020000, 0x50030000};
constexpr unsigned int kGeneralIoBase = 0x50040000;
constexpr unsigned int kEthernetBase = 0x50050000;
constexpr unsigned int kImageCacheBytes = 4096;
constexpr unsigned int kImageDeviceBytes = 0x40000;
char kProductName[] = "ZYN Virtual Device";
} // namespace

constexpr int ZYNVirtual::kReportedProductId;
constexpr char ZYNVirtual::kEepromImage[];

ZYNVirtual::ZYNVirtual(HWIF* transport) : ZYN5(transport) {
  m_mb_eeprom->Init(0, kImageCacheBytes, kImageDeviceBytes);
}

ZYNVirtual::~ZYNVirtual() { StopEverythingBeforeItGoes(CloseDeadline()); }

char* ZYNVirtual::GetBoardProductName() { return kProductName; }

int ZYNVirtual::Open() {
  ReopenReads();
  if (!LogHeader())
    return 0;
  return ConfigureDeviceDefault();
}

int ZYNVirtual::ConfigureDeviceDefault() {
  bool ok = m_acquisition->Init(kAcquisitionBase) && m_jesd204[0]->Init(kJesd204Base[0]) &&
            m_jesd204[1]->Init(kJesd204Base[1]) && m_general_io->Init(kGeneralIoBase) &&
            m_ethernet10g->Init(kEthernetBase) && m_general_io->CheckValidFirmware(false);
  if (m_mb_eeprom->InitCacheFromFile(kEepromImage) == 1) {
    HWMod_EEPROM* image = m_mb_eeprom.get();
    ok = ok && m_ee_zyn5->Parse(image) && m_ee_trigdel->Parse(image) && m_ee_main->Parse(image) &&
         m_ee_prcal->Parse(image) && m_ee_adjbias->Parse(image);
    m_ee_main->LogInfo();
    m_ee_trigdel->LogInfo();
  }
  if (!ok)
    return 0;
  // The virtual firmware reports no channels: its layout sizes nothing here.
  unsigned int parallel[kFirmwareInfoEntries] = {};
  unsigned int channels = 0;
  const bool info = m_general_io->GetFirmwareInfo(parallel, &channels, nullptr, nullptr, nullptr, nullptr) != 0;
  const bool link = m_jesd204[0]->Setup(&m_jesd_conf[0]) != 0;
  const bool status = m_ethernet10g->LogStatus() != 0;
  return info && link && status ? 1 : 0;
}
