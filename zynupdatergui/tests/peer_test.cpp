// Who may use the monitor: the owner of the peer socket from the kernel's
// TCP table, and the process that holds it.
#include <monitor/PeerLookup.h>

#include <QtTest>

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Builds a loopback address with port and address in network byte order. Port 0 lets the kernel
// choose a free one at bind.
sockaddr_in Loopback(uint16_t port) {
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// Lines as the kernel prints them: the client end 127.0.0.1:40000 to the
// server end 127.0.0.1:55555, and the server's own end of it.
const char kTable[] =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0100007F:D903 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 11111 1 0 100 0 0 10 0\n"
    "   1: 0100007F:9C40 0100007F:D903 01 00000000:00000000 00:00000000 00000000  1234        0 22222 1 0 20 4 30 10 -1\n"
    "   2: 0100007F:D903 0100007F:9C40 01 00000000:00000000 00:00000000 00000000  1000        0 33333 1 0 20 4 30 10 -1\n";
} // namespace

class PeerTest : public QObject {
  Q_OBJECT
private slots:
  // The ports in the table are hexadecimal: 9C40 is 40000 and D903 is 55555. Rows 1 and 2 are the
  // two ends of one connection, so the match must have the client in the local column: uid 1234
  // and inode 22222, not 1000 and 33333.
  void TableFindsTheClientEnd() {
    const zynmon::PeerSocket s = zynmon::FindTcpSocket(kTable, Loopback(40000), Loopback(55555));
    QVERIFY(s.found);
    QCOMPARE(s.uid, uid_t(1234));
    QCOMPARE(s.inode, uint64_t(22222));
    QVERIFY(!zynmon::FindTcpSocket(kTable, Loopback(40001), Loopback(55555)).found);
    // Lines that cannot be parsed are passed over and end as "not found".
    QVERIFY(!zynmon::FindTcpSocket("garbage\nmore garbage\n", Loopback(40000), Loopback(55555)).found);
  }

  void OnlyOurUserAndRoot_data() {
    QTest::addColumn<bool>("found");
    QTest::addColumn<uint>("uid");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("own user") << true << 1000u << true;
    QTest::newRow("root") << true << 0u << true;
    QTest::newRow("other user") << true << 1001u << false;
    // The uid matches here, but without a socket it means nothing, so the answer is still no.
    QTest::newRow("no socket") << false << 1000u << false;
  }
  void OnlyOurUserAndRoot() {
    QFETCH(bool, found);
    QFETCH(uint, uid);
    QFETCH(bool, allowed);
    zynmon::PeerSocket s;
    s.found = found;
    s.uid = uid;
    // The second argument is our own user id, which the rows vary around.
    QCOMPARE(zynmon::PeerAllowed(s, 1000), allowed);
  }

  // The real table and /proc/<pid>/fd for a connection of this process.
  void SystemLookupOfALiveConnection() {
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in any = Loopback(0);
    QCOMPARE(bind(server, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    QCOMPARE(listen(server, 1), 0);
    sockaddr_in local = {};
    socklen_t size = sizeof local;
    getsockname(server, reinterpret_cast<sockaddr*>(&local), &size);
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    // Succeeds before accept is called, because the listen queue completes the connection; one
    // thread can therefore play both ends.
    QCOMPARE(::connect(client, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    sockaddr_in peer = {};
    size = sizeof peer;
    const int accepted = accept(server, reinterpret_cast<sockaddr*>(&peer), &size);
    QVERIFY(accepted >= 0);
    // The client's end comes first and the server's second, as in the table test.
    const zynmon::PeerSocket s = zynmon::SystemPeerLookup().Find(peer, local);
    QVERIFY(s.found);
    QCOMPARE(s.uid, geteuid());
    QVERIFY(zynmon::SystemPeerLookup().ProcessHoldsSocket(getpid(), s.inode));
    // The socket was created in this process after it started, so the parent cannot hold it.
    QVERIFY(!zynmon::SystemPeerLookup().ProcessHoldsSocket(getppid(), s.inode));
    ::close(accepted);
    ::close(client);
    ::close(server);
  }
};

// Only sockets and text are involved, so no display is needed.
QTEST_GUILESS_MAIN(PeerTest)
#include "peer_test.moc"
