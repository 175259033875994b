// Discovery through the real device library: the simulated PCIe driver
// holds two boards, and the library's device-class hook gives one a class
// that hands over its constant parameter set and the other a classic one.
#include "ClassicDevice.h"
#include "LogTree.h"
#include "OndrelFixture.h"

#include <acquisition/CAcquisition.h>
#include <acquisition/CZYNWorker.h>

#include "FakePCIeDriver.h"
#include "FakeUsb.h"
#include "SimClock.h"
#include "TransportDevice.h"
#include "ZYNDeviceFactory.h"

#include <QtTest>

#include <cstring>

namespace {

// Runs the worker's discovery against two simulated PCIe boards and compares the descriptors and
// the log it produces. A hook decides from the transport's address which device class the library
// creates: this one, which fills in the whole constant parameter set, or a scripted classic
// device, which refuses it and is asked value by value. The fakes and the hook have to be in place
// before the worker starts the library, and the library before the search for devices. A second
// discovery at the end checks that copied descriptors keep their own parameter block.
class ParameterBoard : public zyntest::TransportDevice {
public:
  using TransportDevice::TransportDevice;
  // Returns the number of bytes written, which the log then shows as both success and value. Any
  // other parameter id, or a null target, is refused with -1.
  int InitializeParameters(ZYNParameterId id, void* p) override {
    if (id != ZYN_PARAMETER_ID_CONSTANT || p == nullptr)
      return -1;
    auto* c = static_cast<ZYNConstantParameters*>(p);
    // Clears the whole block before any field is set, so what is not named below reads as zero.
    std::memset(c, 0, sizeof *c);
    c->id = id;
    c->nof_channels = 4;
    std::strcpy(c->serial_number, "SPD-07011");
    std::strcpy(c->product_name, "ZYN43");
    std::strcpy(c->product_options, "-PCIE-4X");
    c->firmware.type = ZYN_FIRMWARE_TYPE_FWMVR;
    std::strcpy(c->firmware.revision, "2024.1");
    // A value deep inside the block that no descriptor field repeats. Finding it again after
    // discovery shows that the block itself was kept.
    c->channel[0].nof_input_ranges = 2;
    return int(sizeof *c);
  }
  // Says yes to every feature and counts the question, so a discovery that probed this board would
  // show up in the counter.
  int HasFeature(char const*) override {
    ++probes;
    return 1;
  }
  // Static because the hook creates the device and the test never holds a pointer to it.
  static inline int probes = 0;
};

} // namespace

class DiscoveryHwTest : public QObject {
  Q_OBJECT
private slots:
  // Runs once before the test, so the library's traces go to a redirected folder from the start.
  void initTestCase() { RedirectTraceFolder(); }

  void ParameterAndClassicBoards() {
    zyntest::ScopedSimClock clock;
    zyntest::ScopedFakePCIeDriver pcie;
    zyntest::ScopedFakeUsb usb;
    pcie->AddBoard(zyntest::profiles::Zyn5Pcie());
    // The same kind of board at another address, 3 and 5, which is how the hook tells the two
    // apart.
    pcie->AddBoard(zyntest::profiles::Zyn5Pcie().At(3, 5));
    // Static, so the lambda below can use it without a capture.
    static ondreltest::ClassicScript classic;
    classic.product = "ZYN5DC";
    classic.option = "-2X-VG";
    classic.serial = "SPC-00417";
    classic.channels = 2;
    // FWMVR is listed first, yet FW4HLX is expected below: the order in which discovery asks
    // decides, not the order of this list.
    classic.features = {"FWMVR", "FW4HLX"};
    zyn::SetDeviceClassHook([](unsigned int, HWIF* transport) -> ZYN* {
      zyntest::TransportDevice* d = nullptr;
      // The address carries the first number in the upper bits and the second in the lower 16: 3 *
      // 65536 + 5 = 196613.
      if (transport->Address() == ((3u << 16) | 5))
        d = new ondreltest::ClassicDevice(transport, &classic);
      else
        d = new ParameterBoard(transport);
      d->setup_status = 1;
      return d;
    });
    LogTree tree;
    auto* acq = new CAcquisition(nullptr, false);
    // Placed in the log tree before the worker does anything, so that the log is complete from its
    // first line.
    tree.Root().InsertObject(acq, -1);
    CZYNWorker* worker = acq->Worker();
    // Any value but 0 would do: it shows that the call really writes its result.
    int version = 99;
    worker->OnInitZYNApi(&version);
    QCOMPARE(version, 0);
    QVERIFY(worker->ControlUnit() != nullptr);
    worker->OnFindDevice();

    const std::vector<ZYNdescriptor>& list = worker->Descriptors();
    QCOMPARE(list.size(), size_t(2));
    // Device numbers start at 1 while the list starts at 0, so entry 0 is board 1.
    const ZYNdescriptor& b = list[0];
    QCOMPARE(b.m_DeviceNumber, 1);
    QCOMPARE(b.m_Family, QStringLiteral("B"));
    QCOMPARE(b.m_ProductName, QStringLiteral("ZYN43"));
    QCOMPARE(b.m_ProductOptions, QStringLiteral("-PCIE-4X"));
    QCOMPARE(b.m_SerialNumber, QStringLiteral("SPD-07011"));
    QCOMPARE(b.m_FirmwareRevision, QStringLiteral("2024.1"));
    QCOMPARE(b.m_FirmwareType, QStringLiteral("FWMVR"));
    QCOMPARE(ParameterBoard::probes, 0); // the parameter set names the firmware
    QCOMPARE(b.m_NumChannels, 4);
    // The board gives neither count and the log below has no query for them. Both equal the four
    // channels of the parameter set.
    QCOMPARE(b.m_NumDBSInstances, 4);
    QCOMPARE(b.m_NumAdcCores, 4);
    QCOMPARE(b.m_Interface, 3); // neither USB, USB3 nor MTCA
    QVERIFY(b.m_ConstantParameters != nullptr);
    QCOMPARE(b.m_ConstantParameters->channel[0].nof_input_ranges, 2);
    const ZYNdescriptor& a = list[1];
    QCOMPARE(a.m_DeviceNumber, 2);
    QCOMPARE(a.m_Family, QStringLiteral("A"));
    QCOMPARE(a.m_ProductName, QStringLiteral("ZYN5DC"));
    QCOMPARE(a.m_ProductOptions, QStringLiteral("-2X-VG"));
    QCOMPARE(a.m_SerialNumber, QStringLiteral("SPC-00417"));
    QCOMPARE(a.m_FirmwareRevision, QStringLiteral("21345"));
    QCOMPARE(a.m_FirmwareType, QStringLiteral("FW4HLX")); // FW4HLX is asked before FWMVR
    QCOMPARE(a.m_NumChannels, 2);
    QCOMPARE(a.m_NumDBSInstances, 1);
    // The query for the cores is refused and logged as a failure, but the board stays in the list
    // with zero cores.
    QCOMPARE(a.m_NumAdcCores, 0);
    QCOMPARE(a.m_Interface, 3);
    // The classic board refused the parameter set, so there is no block to point to.
    QVERIFY(a.m_ConstantParameters == nullptr);

    // Order matters here. The second board is first asked for the parameter set, answers -8, and
    // only then gets the single queries that fill its descriptor.
    QStringList expected = {
        "1|ZYN|D-1.ZYNControlUnit_EnableEthernetScan|Success=1, Value=0",
        "1|ZYN|D-1.ZYNControlUnit_FindDevices|Success=2, Value=2",
        "1|ConfigMgr|ZYN|Num Digitizer: 2",
        "1|ZYN|D1.ZYN_InitializeParameters|Success=5112, Value=5112",
        "1|ZYN|D1.   product_name|Success=1, Value=ZYN43",
        "1|ZYN|D1.   product_options|Success=1, Value=-PCIE-4X",
        "1|ZYN|D1.   serial_number|Success=1, Value=SPD-07011",
        "1|ZYN|D1.   firmware_revision|Success=1, Value=2024.1",
        "1|ZYN|D1.   nof_channels|Success=1, Value=4",
        "1|ZYN|D1.Firmware|FWMVR",
        "1|ZYN|D2.ZYN_InitializeParameters|Success=-8, Value=-8",
        "1|ZYN|D2.ZYN_GetBoardProductName|Success=1, Value=ZYN5DC",
        "1|ZYN|D2.ZYN_GetCardOption|Success=1, Value=-2X-VG",
        "1|ZYN|D2.ZYN_GetBoardSerialNumber|Success=1, Value=SPC-00417",
        "1|ZYN|D2.ZYN_GetRevision|Success=1, Value=21345",
        "1|ZYN|D2.ZYN_GetNofChannels|Success=1, Value=2",
        "1|ZYN|D2.ZYN_GetNofDBSInstances|Success=1, Value=1",
        "3|ZYN|D2.ZYN_GetNofAdcCores|Success=0, Value=0 ################",
        "1|ZYN|D2.Firmware|FW4HLX",
    };
    QStringList lines = tree.Lines();
    // Two kinds of start-up lines are taken out, so their place and number do not matter; the rest
    // keep their order.
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const QString& l) {
                                 return l.contains(QLatin1String("EnableErrorTrace")) ||
                                        l.contains(QLatin1String("ZYNAPI_GetRevision"));
                               }),
                lines.end());
    QCOMPARE(lines, expected);

    // A copy from this discovery outlives the next one with its block.
    const std::vector<ZYNdescriptor> copy = list;
    // This replaces the descriptors that a and b refer to, so from here on only the copy and a
    // fresh Descriptors() are read.
    worker->OnFindDevice();
    QCOMPARE(worker->Descriptors().size(), size_t(2));
    QCOMPARE(copy[0].m_ConstantParameters->nof_channels, 4);
    // The copy still holds the old block, so the new one must have an address of its own.
    QVERIFY(copy[0].m_ConstantParameters != worker->Descriptors()[0].m_ConstantParameters);

    // Taken out of the tree before it is deleted, so the tree is not left with a dangling child.
    tree.Root().RemoveObject(acq);
    delete acq;
    // The hook belongs to the library, not to this test, and would otherwise stay set after it.
    zyn::SetDeviceClassHook(nullptr);
  }
};

QTEST_MAIN(DiscoveryHwTest)
#include "discovery_hw_test.moc"
