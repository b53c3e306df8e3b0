// The real controller against a session peer of the test's own that sends what a well-behaved
// service never does: malformed frames of every kind, invalid UTF-8, deep nesting, very large frames
// and floods. After each, a normal paste must be acknowledged promptly, the process's memory must
// come back near where it was, and the history file must be whole.

#include "controller_fixture.h"
#include "controller_test_access.h"
#include "core/text_bounds.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include <iostream>

#include <unistd.h>

using namespace tidewick;
using namespace tidewick::test;
using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kMiB = 1024 * 1024;
// How long a normal paste after a fault may take to be acknowledged: generous for a loaded machine,
// far below the minutes a stuck receiver would take.
constexpr int kPromptMs = 10000;
// How far the resident size may stay above where it was before a fault: well above what the
// history legitimately keeps (its budget), well below one leaked copy of a large frame.
constexpr qint64 kMemorySlack = 96 * kMiB;

qint64 residentBytes() {
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

qint64 peakResidentBytes() {
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
        }
    }
    return 0;
}

// A WebSocket peer written out by hand over TCP, so that it can send any bytes as a frame (invalid
// UTF-8 in a text frame, a frame larger than the receiver takes) and stream large frames without
// holding them. It reads the receiver's text frames (acknowledgements, keep-alives).
class RawSessionPeer final : public QObject {
public:
    RawSessionPeer() {
        _server.listen(QHostAddress::LocalHost, 0);
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* link = _server.nextPendingConnection()) {
                link->setParent(this);
                connect(link, &QTcpSocket::readyRead, this, [this, link] { _read(link); });
                connect(link, &QTcpSocket::bytesWritten, this, [this, link] { _pump(link); });
                _buffers.insert(link, {});
            }
        });
    }

    QString url() const { return u"http://127.0.0.1:%1"_s.arg(_server.serverPort()); }
    // Upgraded connections so far, and the newest one (none before the first).
    int upgrades() const { return _upgrades; }
    bool linkOpen() const { return _link && _link->state() == QAbstractSocket::ConnectedState; }
    // The receiver's text frames, oldest first, and its acknowledgements among them.
    QStringList received;
    QList<QJsonObject> acks() const {
        QList<QJsonObject> out;
        for (const QString& text : received) {
            const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
            if (o.value("type"_L1) == "ack"_L1) {
                out.append(o);
            }
        }
        return out;
    }
    std::optional<QJsonObject> ackOf(qint64 deliveryId) const {
        for (const QJsonObject& ack : acks()) {
            if (ack.value("delivery_id"_L1).toInteger() == deliveryId) {
                return ack;
            }
        }
        return std::nullopt;
    }

    // A text frame holding exactly these bytes.
    static QByteArray frame(const QByteArray& payload) { return header(payload.size()) + payload; }
    // A text frame holding exactly these bytes, on the newest connection.
    void sendText(const QByteArray& payload) { _write(_link, frame(payload)); }
    // Bytes as they stand (frames made with frame()), on the newest connection.
    void sendRaw(const QByteArray& bytes) { _write(_link, bytes); }
    // A text frame of `prefix`, `count` times `fill`, then `suffix`, written piece by piece as the
    // link takes it (the peer never holds the whole frame).
    void streamText(const QByteArray& prefix, char fill, qint64 count, const QByteArray& suffix) {
        _write(_link, header(prefix.size() + count + suffix.size()) + prefix);
        _streams[_link.data()].push_back({fill, count});
        _streams[_link.data()].push_back({0, 0, suffix});
        _pump(_link);
    }

private:
    struct Piece {
        char fill = 0;
        qint64 count = 0;
        QByteArray bytes;
    };

    static QByteArray header(qint64 length) {
        QByteArray h;
        h.append(char(0x81)); // final text frame
        if (length < 126) {
            h.append(char(length));
        } else if (length <= 0xFFFF) {
            h.append(char(126));
            h.append(char(length >> 8)).append(char(length & 0xFF));
        } else {
            h.append(char(127));
            for (int shift = 56; shift >= 0; shift -= 8) {
                h.append(char((length >> shift) & 0xFF));
            }
        }
        return h;
    }

    void _write(QTcpSocket* link, const QByteArray& bytes) {
        if (link && link->state() == QAbstractSocket::ConnectedState) {
            link->write(bytes);
        }
    }

    void _pump(QTcpSocket* link) {
        auto it = _streams.find(link);
        if (it == _streams.end()) {
            return;
        }
        std::deque<Piece>& pieces = it->second;
        while (!pieces.empty() && link->state() == QAbstractSocket::ConnectedState &&
               link->bytesToWrite() < 4 * kMiB) {
            Piece& p = pieces.front();
            if (!p.bytes.isEmpty() || p.count == 0) {
                link->write(p.bytes);
                pieces.pop_front();
                continue;
            }
            const qint64 n = std::min<qint64>(p.count, kMiB);
            link->write(QByteArray(n, p.fill));
            p.count -= n;
        }
        if (pieces.empty() || link->state() != QAbstractSocket::ConnectedState) {
            _streams.erase(it);
        }
    }

    void _read(QTcpSocket* link) {
        QByteArray& buf = _buffers[link];
        buf += link->readAll();
        if (!_upgraded.contains(link)) {
            const qsizetype end = buf.indexOf("\r\n\r\n");
            if (end < 0) {
                return;
            }
            if (!buf.startsWith("GET /api/agent/ws")) {
                // The receiver's REST calls (history, home context): this peer has none of them.
                link->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                link->disconnectFromHost();
                buf.clear();
                return;
            }
            QByteArray key;
            for (const QByteArray& line : buf.left(end).split('\n')) {
                if (line.toLower().startsWith("sec-websocket-key:")) {
                    key = line.mid(line.indexOf(':') + 1).trimmed();
                }
            }
            buf.remove(0, end + 4);
            const QByteArray accept = QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                                               QCryptographicHash::Sha1)
                                          .toBase64();
            link->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                        "Sec-WebSocket-Accept: " +
                        accept + "\r\n\r\n");
            _upgraded.insert(link);
            _link = link;
            ++_upgrades;
        }
        // The receiver's frames: masked, each one whole (its frames are small).
        while (buf.size() >= 2) {
            const quint8 opcode = quint8(buf.at(0)) & 0x0F;
            qint64 length = quint8(buf.at(1)) & 0x7F;
            qsizetype at = 2;
            if (length == 126) {
                if (buf.size() < 4) {
                    return;
                }
                length = (quint8(buf.at(2)) << 8) | quint8(buf.at(3));
                at = 4;
            } else if (length == 127) {
                if (buf.size() < 10) {
                    return;
                }
                length = 0;
                for (int i = 0; i < 8; ++i) {
                    length = (length << 8) | quint8(buf.at(2 + i));
                }
                at = 10;
            }
            if (buf.size() < at + 4 + length) {
                return;
            }
            const QByteArray mask = buf.mid(at, 4);
            QByteArray payload = buf.mid(at + 4, length);
            for (qsizetype i = 0; i < payload.size(); ++i) {
                payload[i] = char(payload.at(i) ^ mask.at(i % 4));
            }
            buf.remove(0, at + 4 + length);
            if (opcode == 0x1) {
                received.append(QString::fromUtf8(payload));
            } else if (opcode == 0x8) {
                link->disconnectFromHost(); // the receiver closes: so does the peer
                return;
            }
        }
    }

    QTcpServer _server;
    QHash<QTcpSocket*, QByteArray> _buffers;
    QSet<QTcpSocket*> _upgraded;
    std::map<QTcpSocket*, std::deque<Piece>> _streams;
    QPointer<QTcpSocket> _link;
    int _upgrades = 0;
};

QByteArray pasteFrame(qint64 deliveryId, const QByteArray& bodyJson) {
    return R"({"type":"paste","delivery_id":)" + QByteArray::number(deliveryId) + R"(,"body":)" + bodyJson +
           "}";
}

struct Misbehaving {
    RawSessionPeer peer;
    ControllerFixture f{timings()};
    ReceiverController& c = *f.controller;
    qint64 nextNormalId = 900000;
    qint64 baseline = 0;

    static ControllerTimings timings() {
        ControllerTimings t = ControllerFixture::fastTimings();
        t.reconnectDelay = std::chrono::milliseconds(200);
        // The history is written as the program writes it: the changes of a burst together.
        t.stateSaveSpacing = ControllerTimings::standard().stateSaveSpacing;
        return t;
    }

    Misbehaving() {
        f.writeConfig(AgentConfig{peer.url(), u"t"_s, u"s"_s, true, {}});
        f.load();
        EXPECT_TRUE(QTest::qWaitFor([&] { return peer.upgrades() == 1 && connected(); }, 5000)) << [&] {
            QStringList lines;
            for (const LogEntry& l : c.logs()) {
                lines.append(l.message().left(200));
            }
            return lines.join(u" | "_s).toStdString();
        }() << " upgrades " << peer.upgrades();
        // Warm up the paths a paste takes, then take the resident size they leave.
        normalPasteIsAcknowledged("warm-up");
        QTest::qWait(300);
        baseline = residentBytes();
        std::cout << "resident at start: " << baseline / kMiB << " MiB\n";
    }

    bool connected() const { return c.status().stage == SessionStage::Connected && peer.linkOpen(); }

    // A normal paste on the current connection (waiting for one, after a reconnect), acknowledged ok
    // within kPromptMs and delivered whole.
    void normalPasteIsAcknowledged(const std::string& after) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return connected(); }, kPatienceMs)) << after;
        const qint64 id = nextNormalId++;
        const qsizetype calls = f.delivery->calls.size();
        peer.sendText(pasteFrame(id, R"("正常消息")"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return peer.ackOf(id).has_value(); }, kPromptMs))
            << "no prompt ack after " << after;
        EXPECT_TRUE(peer.ackOf(id)->value("ok"_L1).toBool()) << after;
        ASSERT_EQ(f.delivery->calls.size(), calls + 1) << after;
        EXPECT_EQ(f.delivery->calls.last().text, u"正常消息"_s) << after;
    }

    // The resident size is back within kMemorySlack of the baseline (the allocator may take a moment
    // to hand freed pages back).
    void memoryComesBack(const std::string& after) {
        f.delivery->calls.clear();
        const bool back = QTest::qWaitFor([&] { return residentBytes() - baseline < kMemorySlack; }, 5000);
        std::cout << "resident after " << after << ": " << residentBytes() / kMiB << " MiB (peak so far "
                  << peakResidentBytes() / kMiB << " MiB)\n";
        EXPECT_TRUE(back) << after << ": resident " << residentBytes() / kMiB << " MiB, baseline "
                          << baseline / kMiB << " MiB";
    }

    // The history file parses and holds what the controller holds (once the writes asked for so far
    // have landed).
    ReceiverPersistedState historyFileIsWhole(const std::string& after) {
        ReceiverPersistedState saved;
        EXPECT_NO_THROW(saved = f.savedState()) << after;
        // A lone surrogate is written as the UTF-8 converter writes it: compared with that done.
        EXPECT_EQ(saved.messages.size(), c.messages().size()) << after;
        for (qsizetype i = 0; i < std::min(saved.messages.size(), c.messages().size()); ++i) {
            const MessageEntry& held = c.messages().at(i);
            const QString written = QString::fromUtf8(held.body().toUtf8());
            EXPECT_TRUE(saved.messages.at(i) ==
                        (written == held.body() ? held : held.copyWith({.body = written})))
                << after << ": message " << i;
        }
        return saved;
    }

    const MessageEntry* messageOf(qint64 deliveryId) const {
        for (const MessageEntry& m : c.messages()) {
            if (m.deliveryId() == deliveryId) {
                return &m;
            }
        }
        return nullptr;
    }

    bool logged(const QString& level, const QString& start) const {
        return std::any_of(c.logs().cbegin(), c.logs().cend(), [&](const LogEntry& l) {
            return l.level() == level && l.message().startsWith(start);
        });
    }
};

QByteArray nested(int depth) {
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

} // namespace

TEST(MisbehavingFrames, UndecodableFramesEndTheSessionAndTheNextConnectionWorks) {
    // Frames that are not a decodable frame: nothing is recorded or acknowledged, the session ends
    // and a new one begins.
    const std::pair<const char*, QByteArray> cases[] = {
        {"not JSON", "not json {"},
        {"truncated JSON", R"({"type":"paste","body":"ab)"},
        {"type of another JSON type", R"({"type":5})"},
        {"body a number", pasteFrame(1, "7")},
        {"auto_enter a text", R"({"type":"paste","body":"a","auto_enter":"yes"})"},
        {"delivery_id a text", R"({"type":"paste","delivery_id":"3","body":"a"})"},
        {"file_size an object", R"({"type":"paste","body":"a","file_size":{}})"},
        {"nested 10,000 deep", nested(10000)},
        {"body nested 10,000 deep", pasteFrame(2, nested(10000))},
        // Text frames must hold UTF-8: a bare byte, a cut sequence, an encoded surrogate.
        {"invalid UTF-8", pasteFrame(3, "\"a\xff\xfe\"")},
        {"cut UTF-8 sequence", pasteFrame(4, "\"\xe5\xad\"")},
        {"UTF-8 of a surrogate", pasteFrame(5, "\"\xed\xa0\x80\"")},
    };
    Misbehaving m;
    for (const auto& [name, frame] : cases) {
        const int upgrades = m.peer.upgrades();
        const int acks = int(m.peer.acks().size());
        const qsizetype messages = m.c.messages().size();
        m.peer.sendText(frame);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m.peer.upgrades() == upgrades + 1; }, kPatienceMs)) << name;
        EXPECT_EQ(m.c.messages().size(), messages) << name;
        EXPECT_EQ(m.peer.acks().size(), acks) << name;
        m.normalPasteIsAcknowledged(name);
        m.historyFileIsWhole(name);
    }
    // Each end is a connection failure of the run log.
    EXPECT_TRUE(m.logged(u"error"_s, u"连接失败："_s));
    m.memoryComesBack("malformed frames");
}

TEST(MisbehavingFrames, OddButDecodableFramesAreHandledAsTheyStand) {
    Misbehaving m;
    // NUL and lone surrogates in the body are text like any other: delivered as received; the file
    // stays whole (a lone surrogate is written as the UTF-8 converter writes it).
    m.peer.sendText(pasteFrame(10, R"("a\u0000b\ud800c\udc00")"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.peer.ackOf(10).has_value(); }, kPromptMs));
    EXPECT_TRUE(m.peer.ackOf(10)->value("ok"_L1).toBool());
    const QString odd = u"a"_s + QChar(0) + u"b"_s + QChar(0xD800) + u"c"_s + QChar(0xDC00);
    EXPECT_EQ(m.f.delivery->calls.last().text, odd);
    ReceiverControllerTestAccess::flushStateSave(m.c);
    const ReceiverPersistedState saved = runTask(m.f.store->loadState());
    ASSERT_FALSE(saved.messages.isEmpty());
    EXPECT_EQ(saved.messages.first().deliveryId(), 10);
    EXPECT_EQ(saved.messages.first().body().left(3), odd.left(3)) << "the NUL survives the file";
    m.normalPasteIsAcknowledged("NUL and lone surrogates");

    // A JSON value that is not an object is ignored, nested within the parser's depth limit too; the
    // session goes on.
    const int upgrades = m.peer.upgrades();
    m.peer.sendText("[1,2]");
    m.peer.sendText(nested(500));
    m.normalPasteIsAcknowledged("arrays");
    EXPECT_EQ(m.peer.upgrades(), upgrades);

    // An unknown type of 1 MiB is logged, cut to a bounded line that states its length.
    m.peer.streamText(R"({"type":")", 'x', kMiB, R"("})");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.logged(u"debug"_s, u"忽略未知帧 type=xxx"_s); }, kPromptMs));
    const auto line = std::find_if(m.c.logs().cbegin(), m.c.logs().cend(),
                                   [](const LogEntry& l) { return l.message().startsWith(u"忽略未知帧"_s); });
    EXPECT_LE(line->message().size(), maxLogLineLength + 40);
    EXPECT_TRUE(line->message().endsWith(u"（日志行过长已截断，全文 %1 字符）"_s.arg(kMiB + 11)));
    m.normalPasteIsAcknowledged("a 1 MiB unknown type");

    // The same delivery id twice: two messages, two deliveries, two acknowledgements.
    m.peer.sendText(pasteFrame(20, R"("again")"));
    m.peer.sendText(pasteFrame(20, R"("again")"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QList<QJsonObject> acks = m.peer.acks();
            return std::count_if(acks.cbegin(), acks.cend(), [](const QJsonObject& a) {
                       return a.value("delivery_id"_L1).toInteger() == 20;
                   }) == 2;
        },
        kPromptMs));
    EXPECT_EQ(std::count_if(m.c.messages().cbegin(), m.c.messages().cend(),
                            [](const MessageEntry& e) { return e.deliveryId() == 20; }),
              2);
    m.normalPasteIsAcknowledged("the same delivery twice");
    m.historyFileIsWhole("odd frames");
    m.memoryComesBack("odd frames");
}

TEST(MisbehavingFrames, VeryLargeFrames) {
    Misbehaving m;
    // 2,000,000 characters: within the largest text, delivered whole.
    constexpr qint64 twoMillion = 2'000'000;
    m.peer.streamText(R"({"type":"paste","delivery_id":30,"body":")", 'a', twoMillion, R"("})");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.peer.ackOf(30).has_value(); }, kPatienceMs));
    EXPECT_TRUE(m.peer.ackOf(30)->value("ok"_L1).toBool());
    EXPECT_EQ(m.f.delivery->calls.last().text.size(), twoMillion);
    ASSERT_NE(m.messageOf(30), nullptr);
    EXPECT_FALSE(m.messageOf(30)->textTruncated());
    m.normalPasteIsAcknowledged("2,000,000 characters");
    m.historyFileIsWhole("2,000,000 characters");
    m.memoryComesBack("2,000,000 characters");

    // 16 MiB: past the largest text. Read, recorded as failed with its beginning, acknowledged with
    // ok false and the reason, never delivered.
    const qsizetype calls = m.f.delivery->calls.size();
    const qint64 sixteen = 16 * kMiB;
    m.peer.streamText(R"({"type":"paste","delivery_id":31,"body":")", 'b', sixteen, R"("})");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.peer.ackOf(31).has_value(); }, kPatienceMs));
    const QString reason = oversizedPasteReason(sixteen);
    EXPECT_EQ(reason, u"文本过大（16777216 字符，上限 4194304 字符），未粘贴"_s);
    EXPECT_FALSE(m.peer.ackOf(31)->value("ok"_L1).toBool());
    EXPECT_EQ(m.peer.ackOf(31)->value("error"_L1).toString(), reason);
    EXPECT_EQ(m.f.delivery->calls.size(), calls);
    const MessageEntry* refused = m.messageOf(31);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->status(), u"failed"_s);
    EXPECT_EQ(refused->statusDetail(), reason);
    EXPECT_TRUE(refused->textTruncated());
    EXPECT_EQ(refused->textLength(), sixteen);
    EXPECT_EQ(refused->body(), QString(shortenedTextLength, u'b'));
    EXPECT_TRUE(m.logged(u"error"_s, u"本地处理失败 delivery_id=31 err="_s + reason));
    m.normalPasteIsAcknowledged("16 MiB");
    m.historyFileIsWhole("16 MiB");
    m.memoryComesBack("16 MiB");

    // Past 64 MiB: the receiver closes the connection before reading it; nothing is recorded and
    // the next connection works.
    const int upgrades = m.peer.upgrades();
    const qsizetype messages = m.c.messages().size();
    m.peer.streamText(R"({"type":"paste","delivery_id":32,"body":")", 'c', 64 * kMiB, R"("})");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.peer.upgrades() == upgrades + 1; }, kPatienceMs));
    EXPECT_EQ(m.c.messages().size(), messages);
    EXPECT_FALSE(m.peer.ackOf(32).has_value());
    EXPECT_TRUE(m.logged(u"warn"_s, u"收到的帧超过 64 MiB 上限"_s));
    m.normalPasteIsAcknowledged("64 MiB");
    m.historyFileIsWhole("64 MiB");
    m.memoryComesBack("64 MiB");
}

TEST(MisbehavingFrames, AFloodOf5000PastesIsAcknowledgedInOrderAndTheHistoryKeepsTheNewest) {
    Misbehaving m;
    constexpr int flood = 5000;
    constexpr qint64 first = 100001;
    QByteArray burst;
    for (qint64 id = first; id < first + flood; ++id) {
        burst += RawSessionPeer::frame(pasteFrame(id, "\"flood " + QByteArray::number(id) + "\""));
    }
    m.peer.sendRaw(burst); // all of it in one write
    const auto floodAcks = [&] {
        QList<qint64> ids;
        for (const QJsonObject& ack : m.peer.acks()) {
            const qint64 id = ack.value("delivery_id"_L1).toInteger();
            if (id >= first && id < first + flood) {
                ids.append(id);
                EXPECT_TRUE(ack.value("ok"_L1).toBool()) << id;
            }
        }
        return ids;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return floodAcks().size() == flood; }, kPatienceMs))
        << floodAcks().size();
    QList<qint64> inOrder;
    for (qint64 id = first; id < first + flood; ++id) {
        inOrder.append(id);
    }
    EXPECT_EQ(floodAcks(), inOrder);
    m.normalPasteIsAcknowledged("a flood of 5000 pastes");
    ASSERT_EQ(m.c.messages().size(), MessageBookFeature::maxMessages);
    EXPECT_EQ(m.c.messages().at(1).deliveryId(), first + flood - 1);
    EXPECT_EQ(m.c.messages().last().deliveryId(), first + flood - MessageBookFeature::maxMessages + 1);
    const ReceiverPersistedState saved = m.historyFileIsWhole("a flood of 5000 pastes");
    EXPECT_EQ(saved.messages.size(), MessageBookFeature::maxMessages);
    m.memoryComesBack("a flood of 5000 pastes");
}
