// The remote server of the program as main starts it, in simulator mode on
// loopback, through a client that speaks the protocol's byte tables.
#include <HangBound.h>
#include <RemoteProgram.h>

#include <data/CDblResult.h>
#include <data/FileNames.h>
#include <graphs/CGraph.h>
#include <graphs/GraphView.h>
#include <graphs/GraphViewCursor.h>
#include <math/CMath.h>
#include <math/CMathManager.h>
#include <shell/CMDIMgr.h>
#include <shell/UnitText.h>

#include <cmath>
#include <memory>

// F1, the FFT of the first channel, shown alone in a new Graph 2; its path.
QString SpectrumInGraph2(Program& p) {
  // A dynamic_cast of a null pointer gives null, so a missing node and a node of another type both
  // end in the check below.
  auto* math = dynamic_cast<CMathManager*>(p.Root().GetObject(QStringLiteral("Math")));
  auto* mdi = dynamic_cast<CMDIMgr*>(p.Root().GetObject(QStringLiteral("GUI.MDI")));
  CMath* fft = math ? math->AddMath(QStringLiteral("F1")) : nullptr;
  // Set answers 0 on success. The conditions run left to right and stop at the first failure, so
  // the source is set only once the operator is accepted. Failures in this function come back as
  // an empty string, which callers must check before using the path.
  if (!mdi || !fft || fft->Set(QStringLiteral("Operator"), QStringLiteral("FFT")) != 0 ||
      fft->Set(QStringLiteral("Source"), p.Channel1()) != 0)
    return QString();
  QString name = QStringLiteral("Graph 2");
  mdi->AddGraph(name);
  auto* graph = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 2")));
  if (!graph)
    return QString();
  graph->OnAddView(fft->Path(), QString(), QString());
  // The acquisition runs before the traces are counted, as && evaluates its left side first.
  // Exactly one trace is wanted: a second one would bring its own units and ranges into tests that
  // read this graph as a pure spectrum.
  return p.Single() && graph->Plot()->Traces().size() == 1 ? fft->Path() : QString();
}

// Each test slot builds its own Program and talks to it through one or more Client objects, then
// compares the replies with the object tree read directly in the same process. The Program is
// declared before its clients, so they are destroyed first. The slots share nothing but the
// redirected user folder.
class RemoteServerTest : public QObject {
  Q_OBJECT
private slots:
  // Qt Test calls this once before the first test, so no Program starts before the user folder is
  // redirected.
  void initTestCase() {
    // Static, because QTemporaryDir deletes its folder when destroyed: as a plain local it would
    // be gone on return, while the later tests still use the path.
    static QTemporaryDir home;
    RedirectUserFolder(home.path());
  }

  // Every command of the table, byte for byte against the tree's values.
  void CommandsAnswerWithTheirLayouts() {
    Program p;
    // One acquisition comes first so that the result commands below have samples and header values
    // to send.
    QVERIFY(p.Single());
    Client c;
    QVERIFY(p.Connect(c));
    ISBag& root = p.Root();
    const QString ch = p.Channel1();
    QVERIFY(!ch.isEmpty());
    // Only the last component of the channel's path. Command 8 takes a path relative to the
    // digitizer named in the request, where command 1 takes the full one.
    const QByteArray chName = ch.section(QLatin1Char('.'), -1).toUtf8();
    ISBag* acq = root.GetObject(QStringLiteral("Acquisition"));

    struct Case {
      const char* name;
      Request request;
      // Length of the whole reply in bytes, which also tells its layout: 28 is status only, 32 a
      // count, 1052 a text and 236 a result header.
      int length;
      int status;
      QByteArray text; // text replies
      int64_t count;   // count replies, -1 unchecked
    };
    // Mind the argument order: index, digitizer, channel, value. Commands ignore no mistake here
    // silently, since a swapped digitizer and index changes which object the request names.
    auto req = [](uint32_t cmd, QByteArray path, int32_t index = 0, int32_t dig = 0, int32_t chan = 0,
                  QByteArray value = QByteArray()) {
      Request r = Make(cmd, path, int32_t(0x80000001u)); // a negative tag is sign-extended
      r.index = index;
      r.digitizer = dig;
      r.channel = chan;
      r.value = value;
      return r;
    };
    const QByteArray numDig = root.GetString(QStringLiteral("Acquisition.Num digitizer")).toUtf8();
    // The expected values are read from the tree while the table is built, before any request goes
    // out. The order of the rows matters for the two DC offset sets: command 1 writes 0.01 and
    // command 8 then writes 0 to the same property.
    const Case cases[] = {
        {"0 get", req(0, "Acquisition.Num digitizer"), 1052, 0, numDig, -1},
        {"0 get ,data", req(0, "Acquisition.Num digitizer,data"), 1052, 0, numDig, -1},
        {"0 no property", req(0, "Acquisition.Nothing"), 28, 2, {}, -1},
        {"2 objects", req(2, "Acquisition"), 32, 0, {}, acq->NumObjects()},
        {"2 no bag", req(2, "Nowhere"), 28, 2, {}, -1},
        {"3 properties", req(3, "Acquisition"), 32, 0, {}, acq->NumProperties()},
        {"4 name", req(4, "Acquisition", 0), 1052, 0, acq->GetObject(0)->Name().toUtf8(), -1},
        {"4 past the end", req(4, "Acquisition", acq->NumObjects()), 28, 2, {}, -1},
        {"5 name", req(5, "Acquisition", 0), 1052, 0, acq->GetProperty(0)->Name().toUtf8(), -1},
        {"5 past the end", req(5, "Acquisition", acq->NumProperties()), 28, 2, {}, -1},
        {"6 digitizers", req(6, {}), 32, 0, {}, numDig.toLongLong()},
        {"7 channels",
         req(7, {}, 0, 1),
         32,
         0,
         {},
         p.ChildrenWith(QStringLiteral("Acquisition.Digitizer1"), QStringLiteral("Coupling"))},
        {"7 no digitizer", req(7, {}, 0, 99), 28, 2, {}, -1},
        {"9 digitizer get", req(9, "Num channel", 0, 1), 1052, 0,
         root.GetString(QStringLiteral("Acquisition.Digitizer1.Num channel")).toUtf8(), -1},
        {"11 channel get, no C1",
         req(11, "Coupling", 0, 1, 1),
         28,
         root.GetObject(QStringLiteral("Acquisition.Digitizer1.C1")) ? 0 : 2,
         {},
         -1},
        {"13 header", req(13, ch.toUtf8()), 236, 0, {}, -1},
        {"13 no result", req(13, "Acquisition"), 28, 2, {}, -1},
        {"12 no result", req(12, "Acquisition"), 28, 2, {}, -1},
        {"1 set", req(1, ch.toUtf8() + ".DC offset", 0, 0, 0, "0.01"), 28, 0, {}, -1},
        {"1 no property", req(1, "Acquisition.Digitizer1.Nothing", 0, 0, 0, "1"), 28, 3, {}, -1},
        {"8 digitizer set", req(8, chName + ".DC offset", 0, 1, 0, "0"), 28, 0, {}, -1},
        {"8 no digitizer", req(8, chName + ".DC offset", 0, 42, 0, "0"), 28, 2, {}, -1},
        {"10 channel set, no C1",
         req(10, "DC offset", 0, 1, 1, "0"),
         28,
         root.GetObject(QStringLiteral("Acquisition.Digitizer1.C1")) ? 0 : 2,
         {},
         -1},
    };
    for (const Case& k : cases) {
      const Reply r = Ask(c, k.request);
      QVERIFY2(r.bytes.size() == k.length, k.name);
      QVERIFY2(r.Command() == k.request.command, k.name);
      // The tag 0x80000001 must come back as -2147483647. Widened without its sign it would read
      // 2147483649 and fail here.
      QVERIFY2(r.Tag() == int64_t(int32_t(0x80000001u)), k.name);
      QVERIFY2(r.Status() == k.status, k.name);
      QVERIFY2(At<uint32_t>(r.bytes, 4) == 0, k.name);
      // The size field counts what follows the first 24 bytes of the reply: 28 - 24 = 4, 32 - 24 =
      // 8, 1052 - 24 = 1028 and 236 - 24 = 212. A failed request has the 4 byte form whatever its
      // command.
      const uint64_t size = k.status != 0 ? 4 : k.length == 1052 ? 1028 : k.length == 236 ? 212 : 8;
      QVERIFY2(r.Size() == size, k.name);
      if (k.length == 1052 && k.status == 0)
        QVERIFY2(r.Text() == k.text, k.name);
      if (k.count >= 0)
        QVERIFY2(int64_t(r.Count()) == k.count, k.name);
    }
    // Zero here shows that the relative path of command 8 reached the same property that command 1
    // had set to 0.01.
    QCOMPARE(root.GetDbl(ch + QStringLiteral(".DC offset")), 0.0);

    // Command 6 counts the digitizers that are there, each one checked.
    for (int n = 1; n <= numDig.toInt(); ++n)
      QVERIFY(root.GetProperty(QStringLiteral("Acquisition.Digitizer%1.Firmware revision").arg(n)));

    // The header carries the result's values; 14 adds kind 1 and its data.
    auto* result = dynamic_cast<CShortResult*>(root.GetObject(ch + QStringLiteral(".Result")));
    QVERIFY(result);
    // Command 14 answers with two messages. Ask takes the header message, and the data message
    // stays to be fetched by the Await further down, so no other request may come between them.
    const Reply h = Ask(c, req(14, ch.toUtf8()));
    QCOMPARE(h.bytes.size(), 240);
    QCOMPARE(h.Size(), uint64_t(216));
    QCOMPARE(At<uint32_t>(h.bytes, 28), 1u);
    // The header starts at 32 and not at 28, because the 4 byte kind stands before it. That also
    // makes the message 240 bytes long where command 13 sends 236.
    const Header hd = Header::From(h.bytes, 32);
    QCOMPARE(hd.numSamples, result->m_NumSamples.Value());
    QCOMPARE(hd.numAverage, -1);
    QCOMPARE(hd.values[0], result->m_VerAtZero.Value());
    QCOMPARE(hd.values[1], result->m_VerPerCode.Value());
    QCOMPARE(hd.values[3], result->m_HorPerSample.Value());
    QCOMPARE(hd.values[7], result->m_FrameVerStop.Value());
    QCOMPARE(hd.horizontalUnit, result->m_HorizontalUnit.Value().toLocal8Bit());
    QCOMPARE(hd.verticalUnit, result->m_VerticalUnit.Value().toLocal8Bit());
    // A copy of the samples, compared with what both data commands deliver. No acquisition may run
    // until the last comparison, or the result would no longer match it.
    const std::vector<int16_t> buffer = result->Samples();
    QVERIFY(!buffer.empty());
    const Reply d = Await(c);
    QCOMPARE(d.bytes.size(), 44 + 2 * int(buffer.size()));
    QCOMPARE(At<uint32_t>(d.bytes, 28), 2u);
    // In a data message the size field holds the number of samples, not of bytes as in the header
    // message above.
    QCOMPARE(d.Size(), uint64_t(buffer.size()));
    QCOMPARE(d.First(), 0);
    QCOMPARE(d.Total(), int(buffer.size()));
    QCOMPARE(d.Last(), 1u);
    QVERIFY(d.Samples() == buffer);
    const Reply d12 = Ask(c, req(12, ch.toUtf8()));
    // Command 12 sends no header message and no kind, so its samples start at byte 40 instead of
    // 44.
    QCOMPARE(d12.bytes.size(), 40 + 2 * int(buffer.size()));
    QVERIFY(d12.Samples() == buffer);
  }

  // A spectrum's header is the spectrum's own from its first publication:
  // a client reads frequencies in MHz and levels in dBFS, its texts read in
  // hertz with six digits, and a run of acquisitions logs no header value
  // again (each used to be published with the record's time values first).
  void SpectrumHeaderIsPublishedOnceInItsOwnUnits() {
    Program p;
    auto* math = dynamic_cast<CMathManager*>(p.Root().GetObject(QStringLiteral("Math")));
    QVERIFY(math);
    CMath* fft = math->AddMath(QStringLiteral("F1"));
    QVERIFY(fft);
    QCOMPARE(fft->Set(QStringLiteral("Operator"), QStringLiteral("FFT")), 0);
    QCOMPARE(fft->Set(QStringLiteral("Source"), p.Channel1()), 0);
    QVERIFY(p.Single());
    auto* source = dynamic_cast<CShortResult*>(p.Root().GetObject(p.Channel1() + QStringLiteral(".Result")));
    auto* result = dynamic_cast<CDblResult*>(fft->GetObject(QStringLiteral("Result")));
    QVERIFY(source && result);
    const double step = source->m_HorPerSample.Value();
    QVERIFY(step > 0);
    // The step is in seconds and the rate in MHz: a step of 1e-9 s gives 1e-6 / 1e-9 = 1000 MHz.
    // The spectrum's points are then 1000 / n MHz apart and its frame ends at 500 MHz.
    const double fs = 1e-6 / step;
    const auto n = double(result->m_NumSamples.Value());
    QVERIFY(n >= 128);

    // Collects the log lines of the result's own properties. The dot added to the path keeps out
    // nodes whose names merely begin with the same text.
    const auto headerLines = [&] {
      QStringList lines;
      for (const LogInfo& r : LogRecords(p.Root()))
        if (r.title.startsWith(result->Path() + QLatin1Char('.')))
          lines << r.title + QLatin1Char(' ') + r.message;
      return lines;
    };
    // Taken after the first acquisition, so the lines of the first publication are in the list.
    // Comparing whole lists catches both an added line and a changed one.
    const QStringList first = headerLines();
    for (int run = 0; run < 3; ++run)
      QVERIFY(p.Single());
    QCOMPARE(headerLines(), first);

    Client c;
    QVERIFY(p.Connect(c));
    const Reply h = Ask(c, Make(CmdResultHeader, result->Path().toUtf8()));
    QCOMPARE(h.bytes.size(), 236);
    // Command 13 has no kind field, so the header is read from 28 here.
    const Header hd = Header::From(h.bytes, 28);
    QCOMPARE(hd.values[2], 0.0);
    QCOMPARE(hd.values[3], fs / n);
    QCOMPARE(hd.values[4], 0.0);
    QCOMPARE(hd.values[5], fs / 2);
    QCOMPARE(hd.horizontalUnit, QByteArray("MHz"));
    QCOMPARE(hd.verticalUnit, QByteArray("dBFS"));
    // The header carries plain numbers in MHz, while the property texts choose their own prefix.
    // The expected texts are therefore built from the same numbers with EngineeringText.
    const struct {
      const char* name;
      QString text;
    } texts[] = {
        {"Hor first sample", QStringLiteral("0 Hz")},
        {"Hor per sample", EngineeringText(fs / n, QStringLiteral("MHz"))},
        {"Frame hor stop", EngineeringText(fs / 2, QStringLiteral("MHz"))},
        {"Frame ver start", QStringLiteral("-130 dBFS")},
    };
    for (const auto& t : texts)
      QCOMPARE(result->GetProperty(QLatin1String(t.name))->ValueStr(true), t.text);
  }

  // A spectrum graph restored at start: its frame, cursors and views read
  // and log in hertz and dBFS from the first line (they were read before
  // the views gave the units: "1.359 ks", "-175 V"); the places inside the
  // frame stay through the first run, those outside it are brought into
  // the frame the setup shows.
  void SpectrumGraphRestoredInItsUnits() {
    // A folder of its own, so that the second Program finds just what the first one left and the
    // other tests don't start with this graph.
    QTemporaryDir own;
    const QString shared = UserFolder();
    RedirectUserFolder(own.path());
    // The order is fixed: horizontal pair, then vertical pair. The loops below rely on it, as n /
    // 2 picks the axis (0 and 1 give 0, 2 and 3 give 1) and n is also the index given to the
    // plot's cursor.
    const char* names[] = {"Cursor hor start", "Cursor hor stop", "Cursor ver start", "Cursor ver stop"};
    const double places[] = {300.0, 1359.0, -100.0, -175.0};
    const bool inside[] = {true, false, true, false};
    {
      // The inner scope ends the first Program before the second one starts. The second never
      // creates Graph 2 itself, so finding it there proves that it was restored.
      Program p;
      const QString f1 = SpectrumInGraph2(p);
      QVERIFY(!f1.isEmpty());
      ISBag* graph = p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 2"));
      QCOMPARE(graph->Set(QStringLiteral("Cursor enable"), QStringLiteral("True")), 0);
      for (int n = 0; n < 4; ++n)
        QCOMPARE(graph->GetProperty(QLatin1String(names[n]))->SetValue(places[n]), 0);
      // sendEvent delivers the event before it returns, so the close is handled while the Program
      // is still whole.
      QCloseEvent close;
      QCoreApplication::sendEvent(&p.Root(), &close);
    }
    Program p;
    int lines = 0;
    for (const LogInfo& r : LogRecords(p.Root())) {
      if (!r.title.startsWith(QLatin1String("GUI.MDI.Graph 2.")) ||
          !(r.title.contains(QLatin1String("Frame")) || r.title.contains(QLatin1String("Cursor "))) ||
          r.title.endsWith(QLatin1String("enable")) || r.title.endsWith(QLatin1String("value")))
        continue;
      ++lines;
      // The spaces around "hor" matter: they match names such as "Cursor hor start". Any other
      // line that passed the filter is taken as vertical and must end in dBFS.
      const bool horizontal = r.title.contains(QLatin1String(" hor "));
      QVERIFY2(r.message.endsWith(horizontal ? QLatin1String("Hz") : QLatin1String("dBFS")),
               qPrintable(r.title + QLatin1Char(' ') + r.message));
    }
    // Without a minimum the loop above would also pass if no line had matched.
    QVERIFY(lines >= 8);
    auto* graph = dynamic_cast<CGraph*>(p.Root().GetObject(QStringLiteral("GUI.MDI.Graph 2")));
    QVERIFY(graph);
    Client c;
    QVERIFY(p.Connect(c));
    const QByteArray path = "GUI.MDI.Graph 2.";
    auto place = [&](int n) { return Ask(c, Make(0, path + names[n])).Text().toDouble(); };
    // The first pass checks the restored state before any acquisition, the second checks it again
    // after one.
    for (int run = 0; run < 2; ++run) {
      const QwtInterval frame[] = {graph->Plot()->Axes().Interval(QwtPlot::xBottom, 0),
                                   graph->Plot()->Axes().Interval(QwtPlot::yLeft, 0)};
      // The right edge is in MHz. Of the saved places 300 lies inside it and 1359 beyond it, so
      // the latter has to be moved.
      QCOMPARE(frame[0].maxValue(), 1250.0);
      for (int n = 0; n < 4; ++n) {
        const double v = place(n);
        if (inside[n])
          QCOMPARE(v, places[n]);
        else
          QVERIFY2(v >= frame[n / 2].minValue() && v <= frame[n / 2].maxValue(), qPrintable(QString::number(v)));
        QCOMPARE(graph->Plot()->Cursor()->Value(n), v);
      }
      if (run == 0)
        QVERIFY(p.Single());
    }
    // Gives the common folder back to the tests that follow.
    RedirectUserFolder(shared);
  }

  // A shown math result replaced under its node (another operator, then
  // the FFT again) keeps the graph view as its consumer: its "Update period"
  // is the view's 0.1 s, not the -1 of a result nobody follows.
  void ShownResultReplacedKeepsItsConsumer() {
    Program p;
    const QString f1 = SpectrumInGraph2(p);
    QVERIFY(!f1.isEmpty());
    Client c;
    QVERIFY(p.Connect(c));
    const QByteArray period = f1.toUtf8() + ".Result.Update period";
    const QByteArray shown = Ask(c, Make(0, period)).Text();
    // Pins the baseline to 0.1, so that the comparisons in the loop can't pass by matching -1 with
    // -1.
    QCOMPARE(p.Root().GetDbl(f1 + QStringLiteral(".Result.Update period")), 0.1);
    for (const char* op : {"Average", "FFT"}) {
      QCOMPARE(p.Root().GetObject(f1)->Set(QStringLiteral("Operator"), QLatin1String(op)), 0);
      QVERIFY(p.Single());
      QCOMPARE(Ask(c, Make(0, period)).Text(), shown);
    }
  }

  // A result without 16-bit samples gives its header but no data.
  void DataCommandsWantShortSamples() {
    Program p;
    auto* memory = dynamic_cast<CMemoryManager*>(p.Root().GetObject(QStringLiteral("Memory")));
    QVERIFY(memory);
    CMemory* m1 = memory->AddMemory(QStringLiteral("M1"));
    QVERIFY(m1 && m1->NewResult(1));
    Client c;
    QVERIFY(p.Connect(c));
    const QByteArray path = m1->Path().toUtf8();
    QCOMPARE(Ask(c, Make(CmdResultHeader, path)).bytes.size(), 236);
    for (uint32_t command : {12u, 14u}) {
      // Command 14 is refused as a whole: its first reply is already the status, with no header
      // message before it.
      const Reply r = Ask(c, Make(command, path));
      QCOMPARE(r.bytes.size(), 28);
      QCOMPARE(r.Status(), 2);
    }
  }

  // Malformed messages: no reply below the header or past the last
  // command, a status-only 2 for a short layout, never earlier bytes.
  void MalformedRequests() {
    Program p;
    Client c;
    QVERIFY(p.Connect(c));
    const Request get = Make(0, "Acquisition.Num digitizer", 11);
    // A full request first fills the server's buffer with a path.
    QCOMPARE(Ask(c, get).Status(), 0);
    // This message and the next get no reply, which shows only in the tags that follow: an answer
    // to either would arrive before the expected 11 and 13 and shift them.
    QVERIFY(c.Send(get.Bytes().left(23)));
    Request unknown = Make(15, "Acquisition.Num digitizer", 12);
    QVERIFY(c.Send(unknown.Bytes()));
    QVERIFY(c.Send(get.Bytes().left(100)));
    QVERIFY(c.Send(Make(6, {}, 13)));
    const Reply shortReply = Await(c);
    QCOMPARE(shortReply.Tag(), int64_t(11));
    QCOMPARE(shortReply.bytes.size(), 28);
    QCOMPARE(shortReply.Status(), 2);
    const Reply next = Await(c);
    QCOMPARE(next.Tag(), int64_t(13));
    QCOMPARE(next.Status(), 0);
    QCOMPARE(next.bytes.size(), 32);
  }

  // Chunking at the 1 MiB edge and the empty buffer, for 12 and 14.
  void DataMessagesAtTheirEdges_data() {
    QTest::addColumn<int>("samples");
    QTest::addColumn<uint32_t>("command");
    QTest::addColumn<QList<int>>("lengths");
    // A message of 1048576 bytes less 40 before the samples holds 1048536 / 2 = 524268 of them.
    // One more sample opens a second message of 40 + 2 = 42 bytes.
    QTest::newRow("12 one full") << 524268 << 12u << QList<int>{1048576};
    QTest::newRow("12 one more") << 524269 << 12u << QList<int>{1048576, 42};
    QTest::newRow("12 empty") << 0 << 12u << QList<int>{40};
    // With 44 bytes before the samples the limit is (1048576 - 44) / 2 = 524266, and the spare
    // sample takes 44 + 2 = 46 bytes. The leading 240 is the header message.
    QTest::newRow("14 one full") << 524266 << 14u << QList<int>{240, 1048576};
    QTest::newRow("14 one more") << 524267 << 14u << QList<int>{240, 1048576, 46};
    QTest::newRow("14 empty") << 0 << 14u << QList<int>{240, 44};
  }
  void DataMessagesAtTheirEdges() {
    QFETCH(int, samples);
    QFETCH(uint32_t, command);
    QFETCH(QList<int>, lengths);
    Program p;
    const QString ch = p.Channel1();
    auto* result = dynamic_cast<CShortResult*>(p.Root().GetObject(ch + QStringLiteral(".Result")));
    QVERIFY(result);
    {
      // The write lock covers both the resize and the fill, and the scope releases it before the
      // client asks for the samples.
      CWriteLocker hold(&result->Lock());
      result->Samples().resize(size_t(samples));
      // The values wrap in 16 bits and repeat every 65536 samples, which is no divisor of the
      // chunk length. Sample 524268 is -140 and not 0, so a second chunk that started over from
      // the first sample would be noticed.
      for (int i = 0; i < samples; ++i)
        result->Samples()[size_t(i)] = int16_t(i * 7);
    }
    Client c;
    QVERIFY(p.Connect(c));
    QVERIFY(c.Send(Make(command, ch.toUtf8())));
    std::vector<int16_t> got(size_t(samples), 0);
    int first = 0;
    for (int k = 0; k < lengths.size(); ++k) {
      const Reply r = Await(c);
      QCOMPARE(r.bytes.size(), lengths[k]);
      QCOMPARE(r.Status(), 0);
      if (command == 14 && k == 0)
        continue;
      // Each chunk must start where the previous one ended, which rules out gaps and overlaps.
      // Together with the length check it also keeps the copy below inside the vector.
      QCOMPARE(r.First(), first);
      QCOMPARE(r.Total(), samples);
      QCOMPARE(r.Last(), k + 1 == lengths.size() ? 1u : 0u);
      const std::vector<int16_t> part = r.Samples();
      QCOMPARE(r.Size(), uint64_t(part.size()));
      std::copy(part.begin(), part.end(), got.begin() + first);
      first += int(part.size());
    }
    QCOMPARE(first, samples);
    QVERIFY(got == result->Samples());
  }

  // Ten clients are served, the eleventh is closed and logged; a client
  // that leaves frees its object, and the next one's sets run once each.
  void ElevenClientsAndReuse() {
    Program p;
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 10; ++i) {
      clients.push_back(std::make_unique<Client>());
      QVERIFY(p.Connect(*clients.back()));
      const Reply r = Ask(*clients.back(), Make(6));
      QVERIFY2(r.Status() == 0, r.bytes.toHex().constData());
    }
    Client eleventh;
    QVERIFY(p.Connect(eleventh));
    // The client's own port, which ties the log record to this connection and not to one of the
    // ten others.
    const int port = PortOf(eleventh.Socket());
    QVERIFY(Logged(p.Root(), QStringLiteral("Refused Connection|127.0.0.1:%1").arg(port)));
    QVERIFY(Ask(eleventh, Make(6), 500).bytes.isEmpty());

    clients.front()->Close();
    ISProperty* offset = p.Root().GetProperty(p.Channel1() + QStringLiteral(".DC offset"));
    QVERIFY(offset);
    ChangeCounter counter;
    // Attached before the newcomer connects. The retries below send only command 6, which sets
    // nothing, so they don't disturb the count.
    offset->AttachEventSink(&counter);
    // Until the freed object's thread has ended the newcomer is refused.
    Client again;
    QVERIFY(QTest::qWaitFor(
        [&] {
          return p.Connect(again) && Ask(again, Make(6), 1000).Status() == 0 &&
                 !Ask(again, Make(6), 1000).bytes.isEmpty();
        },
        ondreltest::kHungMs));
    for (const char* value : {"0.02", "0.03"}) {
      Request set = Make(1, offset->Path().toUtf8());
      set.value = value;
      const Reply r = Ask(again, set);
      QCOMPARE(r.Status(), 0);
    }
    QCOMPARE(counter.changes, 2);
    // The counter is destroyed before the Program, so it must be detached first or the property
    // would keep a pointer to a dead object.
    offset->DetachEventSink(&counter);
  }

  // Refused remotely: files and folders, dialog actions, the server's own
  // bag; and any set while the digitizer's setup lock is busy.
  void RefusedSetsChangeNothing() {
    Program p;
    ISBag& root = p.Root();
    auto* memory = dynamic_cast<CMemoryManager*>(root.GetObject(QStringLiteral("Memory")));
    QVERIFY(memory);
    CMemory* m1 = memory->AddMemory(QStringLiteral("M1"));
    QVERIFY(m1);
    const QString ch = p.Channel1();
    const QString chName = ch.section(QLatin1Char('.'), -1);
    Client c;
    QVERIFY(p.Connect(c));
    const int memories = memory->NumObjects();
    struct Case {
      uint32_t command;
      QString path;
      int status;
      QString watched; // a property that must keep its value
    };
    // A refused set answers 3 through command 1 and 2 through command 8. The row for command 8
    // gives the path relative to digitizer 1, but watches the property by its full path.
    const Case cases[] = {
        {1, QStringLiteral("Network.Bind address"), 3, QStringLiteral("Network.Bind address")},
        {1, QStringLiteral("Network.ClientConnection.Nothing"), 3, QString()},
        {1, m1->Path() + QStringLiteral(".File path"), 3, m1->Path() + QStringLiteral(".File path")},
        {1, ch + QStringLiteral(".QLEV.File path"), 3, ch + QStringLiteral(".QLEV.File path")},
        {8, chName + QStringLiteral(".QLEV.File path"), 2, ch + QStringLiteral(".QLEV.File path")},
        {1, QStringLiteral("Memory.Add"), 3, QString()},
        {1, QStringLiteral("DataMgr.Open"), 3, QString()},
        {1, QStringLiteral("DataMgr.Save as"), 3, QString()},
        {1, QStringLiteral("DataMgr.Save"), 3, QString()},
        {1, QStringLiteral("SetupManager.Open"), 3, QString()},
        {1, QStringLiteral("SetupManager.Save as"), 3, QString()},
    };
    for (const Case& k : cases) {
      const QString before = k.watched.isEmpty() ? QString() : root.GetString(k.watched);
      Request r = Make(k.command, k.path.toUtf8());
      r.digitizer = 1;
      r.value = "/tmp/elsewhere";
      const Reply reply = Ask(c, r);
      QVERIFY2(reply.Status() == k.status, qPrintable(k.path));
      QCOMPARE(reply.bytes.size(), 28);
      if (!k.watched.isEmpty())
        QCOMPARE(root.GetString(k.watched), before);
    }
    QCOMPARE(memory->NumObjects(), memories);
    QVERIFY(ServerLog(root).contains(QStringLiteral("Refused Set|Memory.Add")));

    // The worker's hold of the setup lock refuses the set rather than
    // making the client and the GUI thread wait on each other.
    auto* digitizer = dynamic_cast<CDigitizer*>(root.GetObject(QStringLiteral("Acquisition.Digitizer1")));
    QVERIFY(digitizer);
    const QString offset = ch + QStringLiteral(".DC offset");
    const double before = root.GetDbl(offset);
    // Held by the test's own thread, and for long enough to cover all three sets below.
    digitizer->GetSetupLock()->LockForRead();
    Request set1 = Make(1, offset.toUtf8());
    set1.value = "0.04";
    Request set8 = Make(8, (chName + QStringLiteral(".DC offset")).toUtf8());
    set8.digitizer = 1;
    set8.value = "0.04";
    // The statuses are only stored while the lock is held. A failing QCOMPARE returns from the
    // test at once, which would leave the lock taken while the Program is destroyed.
    const int s1 = Ask(c, set1).Status();
    const int s8 = Ask(c, set8).Status();
    // A path of two components names no digitizer and takes no lock.
    Request outside = Make(1, "DataMgr.Overwrite");
    outside.value = "True";
    const int s2 = Ask(c, outside).Status();
    digitizer->GetSetupLock()->UnlockRead();
    QCOMPARE(s2, 0);
    QVERIFY(root.GetBool(QStringLiteral("DataMgr.Overwrite")));
    QCOMPARE(s1, 3);
    QCOMPARE(s8, 2);
    QCOMPARE(root.GetDbl(offset), before);
    QVERIFY(ServerLog(root).contains(QStringLiteral("Setup Busy|") + offset));
    // The very same request goes through after the unlock, so the lock alone was the reason for
    // the refusal.
    QCOMPARE(Ask(c, set1).Status(), 0);
    QVERIFY(std::abs(root.GetDbl(offset) - 0.04) < 1e-4);
  }
};

// Unlike a guiless main, this one creates an application object that widgets need, and the tests
// here work with graph windows and plots.
QTEST_MAIN(RemoteServerTest)
#include "remote_server_test.moc"
