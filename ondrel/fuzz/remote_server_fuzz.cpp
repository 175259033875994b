// libFuzzer target: a client's requests, one message after the other as
// the receive loop hands them over, through the remote server's request
// handling over a small tree of the program's own bags (a simulated
// digitizer with its channels and results, memories, exporters, the setup
// and data managers, the log and the server's own bag). The replies are
// taken where the socket would send them. Each message of the input is a
// 16-bit little-endian length and that many bytes (fewer at the end).
//
// Checked: a request of 24 bytes or more with a known command is answered,
// every reply is framed as its command's table says, shorter or unknown
// ones get none, and no set of a refused kind (file and folder paths,
// dialog actions, the server's bag) changes anything.
//
// A libFuzzer program under -DZYN_FUZZ=ON (clang); in the ordinary build a
// replay program that CTest runs over the seeds.
#include <acquisition/CChannel.h>
#include <acquisition/CDigitizer.h>
#include <acquisition/CHWDefinition.h>
#include <acquisition/ZYNdescriptor.h>
#include <data/CDataMgr.h>
#include <data/CExportManager.h>
#include <data/CMemory.h>
#include <data/CMemoryManager.h>
#include <data/CShortResult.h>
#include <data/NetworkMgr.h>
#include <data/RemoteProtocol.h>
#include <data/SetupManager.h>
#include <shell/Flags.h>
#include <shell/UserFolder.h>

#include <SLog.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int kMaxRequests = 24;

void Violated(bool broken, const char* what) {
  if (broken) {
    std::fprintf(stderr, "remote server: %s\n", what);
    __builtin_trap();
  }
}

template <class T>
T At(const QByteArray& m, int offset) {
  T v{};
  std::memcpy(&v, m.constData() + offset, sizeof v);
  return v;
}

struct Bag : SBag<ISBag, IBag> {
  explicit Bag(const QString& name) : SBag(name) { SetFlag(BagFlag::kInternal, true); }
};

// A client connection without a socket: what it would send is kept.
class CapturedConnection : public ClientConnection {
public:
  explicit CapturedConnection(NetworkMgr& server) { SetServer(&server); }
  std::vector<QByteArray> sent;

protected:
  int Transmit(const char* message, int length) override {
    sent.emplace_back(message, length);
    return length;
  }
};

// Counts every change or firing of a watched property.
struct Watch : ISNotifyProperty {
  int OnPropertyNotify(ISProperty&, int reasons) override {
    if (reasons & (0x2 | 0x4 | 0x400))
      ++changes;
    return 0;
  }
  int changes = 0;
};

// The kinds a remote peer may not set, by where the property sits: this
// target's own reading of them, not the server's table.
bool RefusedKind(const QStringList& owner, const QString& name) {
  if (!owner.isEmpty() && owner[0] == QLatin1String("Network"))
    return true;
  if (owner.size() == 2 && owner[0] == QLatin1String("Exporter"))
    return name == QLatin1String("Dir path");
  if (owner.size() == 2 && owner[0] == QLatin1String("Memory"))
    return name == QLatin1String("File path");
  if (owner.size() == 4 && owner[0] == QLatin1String("Acquisition") && owner[3] == QLatin1String("QLEV"))
    return name == QLatin1String("File path");
  if (owner.size() == 1 && owner[0] == QLatin1String("DataMgr"))
    return name == QLatin1String("Open") || name == QLatin1String("Save as") || name == QLatin1String("Save");
  if (owner.size() == 1 && owner[0] == QLatin1String("SetupManager"))
    return name == QLatin1String("Open") || name == QLatin1String("Save as");
  if (owner.size() == 1 && owner[0] == QLatin1String("Memory"))
    return name == QLatin1String("Add");
  return false;
}

// ondrel { Acquisition { Digitizer1 }, Memory { M1 (16-bit), M2 (double) },
// Exporter { E1 }, SetupManager, DataMgr, Log, Network }, in the order the
// application inserts them.
struct Tree {
  Tree()
      : root(QStringLiteral("ondrel")), acquisition(QStringLiteral("Acquisition")), memory(nullptr), exporter(nullptr),
        setup(nullptr), network(QStringLiteral("0")), client(network) {
    static CHWDefinition tables;
    ZYNdescriptor board;
    board.m_DeviceNumber = 1;
    board.m_NumChannels = 2;
    board.m_NumDBSInstances = 4;
    board.m_NumAdcCores = 4;
    board.m_FirmwareType = QStringLiteral("FWKLA");
    board.m_ProductName = QStringLiteral("ZYN21AC");
    board.m_ProductOptions = QStringLiteral("-2X-QLEV");
    board.m_SerialNumber = QStringLiteral("SIM-0001");
    board.m_FirmwareRevision = QStringLiteral("0000");
    digitizer = std::make_unique<CDigitizer>(board, 1, &tables);
    acquisition.InsertObject(digitizer.get(), -1);
    root.InsertObject(&acquisition, -1);
    root.InsertObject(&memory, -1);
    root.InsertObject(&exporter, -1);
    root.InsertObject(&setup, -1);
    root.InsertObject(&data, -1);
    root.InsertObject(&log, -1);
    root.InsertObject(&network, -1);
    for (int i = 0; i < digitizer->NumObjects(); ++i)
      if (auto* result = dynamic_cast<CShortResult*>(digitizer->GetObject(i)->GetObject(QStringLiteral("Result"))))
        Fill(*result, 40 + i);
    if (CMemory* m1 = memory.AddMemory(QStringLiteral("M1")))
      if (auto* result = dynamic_cast<CShortResult*>(m1->NewResult(0)))
        Fill(*result, 7);
    if (CMemory* m2 = memory.AddMemory(QStringLiteral("M2")))
      m2->NewResult(1);
    exporter.AddExporter(QString());
    // The application's slot: the root bag's set by path.
    QObject::connect(
        &client, &ClientConnection::SigSetProperty, &client,
        [this](QString path, QString value) { return root.Set(path, value); }, Qt::DirectConnection);
    // The actions and the server's properties live as long as the tree;
    // the paths of memories and exporters are read anew at each request,
    // since a remote "Remove all" takes memories away.
    for (const char* path :
         {"DataMgr.Open", "DataMgr.Save as", "DataMgr.Save", "SetupManager.Open", "SetupManager.Save as", "Memory.Add"})
      Attach(root.GetProperty(QLatin1String(path)));
    for (int i = 0; i < network.NumProperties(); ++i)
      Attach(network.GetProperty(i));
  }
  ~Tree() {
    for (ISProperty* p : watched)
      p->DetachEventSink(&watch);
    for (ISBag* child : std::initializer_list<ISBag*>{&network, &log, &data, &setup, &exporter, &memory, &acquisition})
      root.RemoveObject(child);
    acquisition.RemoveObject(digitizer.get());
  }
  void Attach(ISProperty* p) {
    Violated(p == nullptr, "a watched property is missing");
    p->AttachEventSink(&watch);
    watched.push_back(p);
  }
  static void Fill(CShortResult& result, int samples) {
    CWriteLocker hold(&result.Lock());
    result.Samples().resize(size_t(samples));
    for (int i = 0; i < samples; ++i)
      result.Samples()[size_t(i)] = int16_t(i * 37 - 500);
  }
  // The values of every property of a refused kind, by path.
  static void Refused(ISBag& bag, const QStringList& path, std::map<QString, QString>& values) {
    for (int i = 0; i < bag.NumProperties(); ++i) {
      ISProperty* p = bag.GetProperty(i);
      if (p && RefusedKind(path, p->Name()))
        values[path.join(QLatin1Char('.')) + QLatin1Char('.') + p->Name()] = p->ValueStr(false);
    }
    for (int i = 0; i < bag.NumObjects(); ++i)
      if (ISBag* child = bag.GetObject(i))
        Refused(*child, path + QStringList(child->Name()), values);
  }
  void BeforeRequest() {
    before.clear();
    Refused(root, QStringList(), before);
    watch.changes = 0;
    memories = memory.NumObjects();
  }
  void CheckRefused() {
    Violated(watch.changes != 0, "a refused property was set or fired");
    std::map<QString, QString> after;
    Refused(root, QStringList(), after);
    for (const auto& v : after) {
      const auto it = before.find(v.first);
      Violated(it != before.end() && it->second != v.second, "a refused property changed");
    }
    Violated(memory.NumObjects() > memories, "a refused action added a memory");
  }

  Bag root;
  Bag acquisition;
  std::unique_ptr<CDigitizer> digitizer;
  CMemoryManager memory;
  CExportManager exporter;
  SetupManager setup;
  CDataMgr data;
  SLog log;
  NetworkMgr network;
  CapturedConnection client;
  Watch watch;
  std::vector<ISProperty*> watched;
  std::map<QString, QString> before;
  int memories = 0;
};

// The data messages of one transfer, after any header: contiguous, one
// total, the last flag on the final one only.
void CheckData(const std::vector<QByteArray>& sent, size_t from, uint32_t command) {
  const bool withKind = command == CmdResultHeaderAndData;
  const int head = withKind ? 44 : 40;
  const int at = withKind ? 32 : 28;
  int64_t next = 0;
  for (size_t k = from; k < sent.size(); ++k) {
    const QByteArray& m = sent[k];
    // A transfer that failed ends with one status-only 3.
    if (k + 1 == sent.size() && m.size() == Remote::kReplyHeader && At<int32_t>(m, 24) == Remote::kStatusFailed)
      return;
    Violated(m.size() < head || m.size() > Remote::kMaxMessage, "a data message out of its bounds");
    Violated(At<int32_t>(m, 24) != Remote::kStatusOk, "a data message with a status");
    if (withKind)
      Violated(At<uint32_t>(m, 28) != 2, "a data message without kind 2");
    const int64_t samples = (m.size() - head) / 2;
    Violated((m.size() - head) % 2 != 0 || At<uint64_t>(m, 16) != uint64_t(samples), "a data message's size word");
    Violated(At<int32_t>(m, at) != next, "a data message out of order");
    const int64_t total = At<int32_t>(m, at + 4);
    next += samples;
    const bool last = k + 1 == sent.size();
    Violated(At<uint32_t>(m, at + 8) != (last ? 1u : 0u), "a data message's last flag");
    Violated(last && next != total, "a transfer short of its total");
  }
}

// The replies to one request of a known command.
void CheckReplies(const RemoteRequest& r, Decoded decoded, const std::vector<QByteArray>& sent) {
  Violated(sent.empty(), "a request without a reply");
  for (const QByteArray& m : sent) {
    Violated(m.size() < Remote::kReplyHeader, "a reply shorter than its header");
    Violated(At<uint32_t>(m, 0) != r.command || At<uint32_t>(m, 4) != 0, "a reply with another command");
    Violated(At<int64_t>(m, 8) != int64_t(r.tag), "a reply with another tag");
  }
  const QByteArray& first = sent.front();
  const int32_t status = At<int32_t>(first, 24);
  const uint64_t size = At<uint64_t>(first, 16);
  if (decoded == Decoded::Short) {
    Violated(sent.size() != 1 || first.size() != 28 || status != Remote::kStatusNotFound || size != 4,
             "a short request not answered 2");
    return;
  }
  if (status != Remote::kStatusOk) {
    Violated(sent.size() != 1 || first.size() != 28 || size != 4, "a status reply with more");
    Violated(status != Remote::kStatusNotFound && status != Remote::kStatusFailed, "an unknown status");
    return;
  }
  switch (r.command) {
  case CmdSetValue:
  case CmdSetDigitizerValue:
  case CmdSetChannelValue:
    Violated(sent.size() != 1 || first.size() != 28 || size != 8, "a set-done reply's framing");
    break;
  case CmdNumObjects:
  case CmdNumProperties:
  case CmdNumDigitizers:
  case CmdNumChannels:
    Violated(sent.size() != 1 || first.size() != 32 || size != 8, "a count reply's framing");
    break;
  case CmdResultData:
    CheckData(sent, 0, r.command);
    break;
  case CmdResultHeader:
  case CmdResultHeaderAndData: {
    const bool withKind = r.command == CmdResultHeaderAndData;
    const int at = withKind ? 32 : 28;
    Violated(first.size() != at + Remote::kResultHeader || size != uint64_t(at + Remote::kResultHeader - 24),
             "a header reply's framing");
    Violated(withKind && At<uint32_t>(first, 28) != 1, "a header reply without kind 1");
    Violated(first.at(at + 80 + 63) != '\0' || first.at(at + 144 + 63) != '\0', "a unit past its field");
    Violated(withKind ? sent.size() < 2 : sent.size() != 1, "a header reply's followers");
    if (withKind)
      CheckData(sent, 1, r.command);
    break;
  }
  default: // texts
    Violated(sent.size() != 1 || first.size() != 1052 || size != 1028 || first.back() != '\0',
             "a text reply's framing");
    Violated(first.at(28) == '\0', "an empty text with status 0");
    break;
  }
}

} // namespace

// Debian's own libraries under the widgets keep caches for the process's
// life (as the tests' suppressions say).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libqoffscreen.so\nleak:libdbus-1.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The program's widgets need an application; offscreen, no display.
  static QApplication* app = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
      qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "ondrel_remote_server";
    static char* argv[] = {name, nullptr};
    auto* application = new QApplication(argc, argv);
    // "SetupManager.Save" writes the device setup there.
    static QTemporaryDir folder;
    RedirectUserFolder(folder.path());
    return application;
  }();
  (void)app;

  Tree tree;
  size_t at = 0;
  for (int n = 0; n < kMaxRequests && at + 2 <= size; ++n) {
    size_t length = size_t(data[at]) | size_t(data[at + 1]) << 8;
    at += 2;
    if (length > size - at)
      length = size - at;
    // The receive buffer: a request is a whole message of its own.
    const QByteArray message(reinterpret_cast<const char*>(data + at), int(length));
    at += length;

    tree.client.sent.clear();
    tree.BeforeRequest();
    tree.client.HandleMessage(message.constData(), message.size());
    RemoteRequest request;
    const Decoded decoded = DecodeRequest(message.constData(), message.size(), request);
    if (decoded == Decoded::Ignored)
      Violated(!tree.client.sent.empty(), "a reply to an ignored message");
    else
      CheckReplies(request, decoded, tree.client.sent);
    tree.CheckRefused();
  }
  return 0;
}
