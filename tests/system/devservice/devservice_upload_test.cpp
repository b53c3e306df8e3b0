// Object-store uploads: ticket, streamed PUT, completion and download.
#include "devservice_test_support.h"

#include "test_support.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

namespace tidewick::devservice::test {
namespace {

// Peak resident memory of this process in KiB.
qint64 peakResidentKib() {
    // VmHWM is a high-water mark, so the difference of two readings shows only growth beyond the
    // earlier peak. Without a readable /proc the result is -1.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            // For "VmHWM:   51200 kB", dropping the 6 characters of the label and trimming leaves
            // "51200 kB", and the first word gives 51200.
            return line.mid(6).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}

class UploadTest : public ServiceFixture {
protected:
    // The size given here is the declared one, which the store later holds the PUT to; it need not
    // match any real data yet.
    HttpResult prepare(const QString& name, qint64 size, const QString& mime) {
        return _http.send("POST", agentUrl(QStringLiteral("/api/agent/oss/uploads/prepare")),
                          JsonText()
                              .add("purpose", "mobile_inbox_file")
                              .add("file_name", name)
                              .add("file_size", size)
                              .add("mime_type", mime)
                              .text(),
                          agentHeaders(true));
    }
    // Copies the headers that the ticket prescribes for the PUT. The store compares them with the
    // ticket and answers 403 when they differ, so they are passed on unchanged.
    static Headers ticketHeaders(const HttpResult& ticket) {
        Headers h;
        const QJsonObject headers = ticket.json["headers"].toObject();
        for (auto it = headers.begin(); it != headers.end(); ++it) {
            h.append({it.key().toUtf8(), it.value().toString().toUtf8()});
        }
        return h;
    }
    // Only the token from the ticket identifies the upload. The answer depends on the ticket's
    // state: 409 before the PUT, 201 once after it, then 409 again.
    HttpResult complete(const HttpResult& ticket) {
        return _http.send("POST", agentUrl(QStringLiteral("/api/agent/oss/uploads/complete")),
                          JsonText().add("upload_token", ticket.json["upload_token"].toString()).text(),
                          agentHeaders(true));
    }
};

TEST_F(UploadTest, LargeFileIsStreamedToTheStoreAndComesBack) {
    // The extra 123 bytes keep the size from being a multiple of the 1 MiB chunk, so the last
    // chunk is a partial one.
    constexpr qint64 size = 40LL * 1024 * 1024 + 123;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("大文件.bin"));
    QCryptographicHash sent(QCryptographicHash::Sha256);
    {
        // The inner scope closes the file, which flushes it, before the upload opens it for
        // reading.
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        QByteArray chunk(1024 * 1024, '\0');
        for (qint64 written = 0; written < size;) {
            for (qsizetype i = 0; i < chunk.size(); ++i) {
                // The pattern repeats every 251 bytes, which does not divide the chunk size, so
                // neighbouring chunks differ and a swapped or repeated chunk would change the
                // hash. Offset 1 gives 31 and offset 9 gives 279 % 251 = 28.
                chunk[i] = char((written + i) * 31 % 251);
            }
            // After 40 full chunks 123 bytes remain, so the last part is cut to 123. Hashing part
            // by part avoids holding the whole file, which would raise the peak before it is
            // measured.
            const QByteArray part = chunk.left(std::min<qint64>(chunk.size(), size - written));
            sent.addData(part);
            ASSERT_EQ(out.write(part), part.size());
            written += part.size();
        }
    }

    const HttpResult ticket =
        prepare(QStringLiteral("大文件.bin"), size, QStringLiteral("application/octet-stream"));
    ASSERT_EQ(ticket.status, 200) << ticket.body.toStdString();
    const QUrl uploadUrl(ticket.json["upload_url"].toString());
    // The ticket must lead back to this very service, since its memory is measured together with
    // the client's.
    EXPECT_EQ(uploadUrl.host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(uploadUrl.port(), _service.port());
    Headers headers = ticketHeaders(ticket);
    headers.append(qMakePair(QByteArray("Content-Length"), QByteArray(QByteArray::number(size))));
    // The early attempt must not use up the ticket either: the same token is completed with 201
    // further down.
    EXPECT_EQ(complete(ticket).status, 409); // nothing uploaded yet

    // Read just before the transfer, so that the peak reached while making the file and the ticket
    // is not counted as growth.
    const qint64 before = peakResidentKib();
    QFile body(path);
    ASSERT_TRUE(body.open(QIODevice::ReadOnly));
    const HttpResult put = _http.sendDevice("PUT", uploadUrl, &body, headers);
    ASSERT_EQ(put.status, 200) << put.body.toStdString();
    // Has to be read before the download below, which does hold the whole body in memory.
    const qint64 growthKib = peakResidentKib() - before;
    // Holding the body whole would add at least its 40 MiB.
    EXPECT_LT(growthKib, 24 * 1024) << "peak resident memory grew by " << growthKib << " KiB";

    // The same address takes no second upload.
    QBuffer again;
    // One byte also differs from the declared size, yet 409 and not 400 is expected: a used ticket
    // is refused as such, whatever the length.
    again.setData(QByteArray("x"));
    Headers oneByte = ticketHeaders(ticket);
    oneByte.append(qMakePair(QByteArray("Content-Length"), QByteArray("1")));
    EXPECT_EQ(_http.sendDevice("PUT", uploadUrl, &again, oneByte).status, 409);

    const HttpResult done = complete(ticket);
    ASSERT_EQ(done.status, 201);
    const QJsonObject item = done.json["item"].toObject();
    EXPECT_EQ(item["file_name"].toString(), QStringLiteral("大文件.bin"));
    EXPECT_EQ(item["file_size"].toInteger(), size);
    // The token is good for one completion, so the repeat must not add a second inbox item; the
    // size check below relies on that.
    EXPECT_EQ(complete(ticket).status, 409);
    const QJsonArray inbox =
        _http.send("GET", agentUrl(QStringLiteral("/api/agent/mobile-inbox")), {}, agentHeaders())
            .json["items"]
            .toArray();
    ASSERT_EQ(inbox.size(), 1);
    EXPECT_EQ(inbox.first()["download_url"].toString(), item["download_url"].toString());

    // No headers are sent, so the download address has to work without the terminal's secret.
    const HttpResult download = _http.send("GET", QUrl(item["download_url"].toString()), {}, {}, 60000);
    ASSERT_EQ(download.status, 200);
    EXPECT_EQ(download.body.size(), size);
    EXPECT_EQ(QCryptographicHash::hash(download.body, QCryptographicHash::Sha256), sent.result());

    const QJsonObject membership =
        _http.send("GET", agentUrl(QStringLiteral("/api/agent/membership")), {}, agentHeaders())
            .json["membership"]
            .toObject();
    // The month's downlink equals the size of the single download exactly, so the upload must not
    // be counted in it. The fixture's service is new for this test, so nothing earlier adds to it.
    EXPECT_EQ(membership["traffic_downlink_month"].toInteger(), size);
}

TEST_F(UploadTest, StoreRefusesPutsThatDoNotMatchTheTicket) {
    const QByteArray data("hello");
    const HttpResult ticket = prepare(QStringLiteral("a.txt"), data.size(), QStringLiteral("text/plain"));
    ASSERT_EQ(ticket.status, 200);
    const QUrl uploadUrl(ticket.json["upload_url"].toString());

    // Body and length are right in this request, so the 403 can only come from the headers.
    Headers wrongSignature{{"Content-Type", "text/plain"}, {"X-Upload-Signature", "forged"}};
    HttpResult r = _http.send("PUT", uploadUrl, data, wrongSignature);
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(r.errorText(), QStringLiteral("上传请求头与上传凭证不符"));

    // "hello!" has 6 bytes where the ticket declared 5, which are the two numbers in the expected
    // message.
    r = _http.send("PUT", uploadUrl, data + "!", ticketHeaders(ticket));
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.errorText(), QStringLiteral("Content-Length（6）与申报的文件大小（5）不一致"));

    // One more character makes the address unknown to the store, even though the headers are
    // valid.
    r = _http.send("PUT", QUrl(uploadUrl.toString() + QStringLiteral("x")), data, ticketHeaders(ticket));
    EXPECT_EQ(r.status, 404);

    // After the refusals the ticket still works.
    r = _http.send("PUT", uploadUrl, data, ticketHeaders(ticket));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(complete(ticket).status, 201);

    // Built by hand because prepare always sends the accepted purpose.
    const HttpResult badPurpose =
        _http.send("POST", agentUrl(QStringLiteral("/api/agent/oss/uploads/prepare")),
                   JsonText().add("purpose", "avatar").add("file_name", "a").add("file_size", 1).text(),
                   agentHeaders(true));
    EXPECT_EQ(badPurpose.status, 400);
}

} // namespace
} // namespace tidewick::devservice::test
