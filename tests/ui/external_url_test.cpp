#include "test_support.h"
#include "ui/kit/external_url.h"

#include <QClipboard>
#include <QCoro/QCoroTask>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>
#include <gtest/gtest.h>

using namespace tidewick;

namespace {

// Stands in for the desktop's URL handlers and records what reached them.
class RecordingOpener final : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Found by its name through the meta-object, so the "open" strings passed to setUrlHandler()
    // have to match it.
    void open(const QUrl& url) { opened << url; }
};

// The refused schemes are here too: if one of them were let through, it would land in the recorder
// and not in a real program.
const char* const kSchemes[] = {"http", "https",      "file",        "mailto",
                                "ftp",  "javascript", "ms-settings", "data"};

} // namespace

TEST(ExternalUrl, OpensOnlyWebAddresses) {
    RecordingOpener opener;
    for (const char* scheme : kSchemes) {
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &opener, "open");
    }
    struct Case {
        const char* address;
        bool opened;
        const char* expected;
    };
    // The second address loses its blanks and newline, and the third has its scheme and host
    // lower-cased by QUrl. A missing scheme, a missing host or a blank inside the host is enough
    // for refusal.
    const Case cases[] = {
        {"https://example.com/download/tidewick.zip", true, "https://example.com/download/tidewick.zip"},
        {"  http://127.0.0.1:8080/files/a?b=1 \n", true, "http://127.0.0.1:8080/files/a?b=1"},
        {"HTTPS://Example.com/x", true, "https://example.com/x"},
        {"", false, nullptr},
        {"   ", false, nullptr},
        {"example.com/download", false, nullptr},
        {"not an address at all", false, nullptr},
        {"http://", false, nullptr},
        {"https://exa mple.com", false, nullptr},
        {"file:///etc/passwd", false, nullptr},
        {"mailto:someone@example.com", false, nullptr},
        {"ftp://example.com/a", false, nullptr},
        {"javascript:alert(1)", false, nullptr},
        {"ms-settings:privacy", false, nullptr},
        {"data:text/html,<b>x</b>", false, nullptr},
    };
    for (const auto& c : cases) {
        opener.opened.clear();
        EXPECT_EQ(openExternalUrl(QString::fromUtf8(c.address)), c.opened) << c.address;
        if (c.opened) {
            ASSERT_EQ(opener.opened.size(), 1) << c.address;
            EXPECT_EQ(opener.opened.first().toString(), QString::fromUtf8(c.expected));
        } else {
            EXPECT_TRUE(opener.opened.isEmpty()) << c.address;
        }
    }
    for (const char* scheme : kSchemes) {
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
}

TEST(ExternalUrl, FixedPagesGoToTheOpener) {
    RecordingOpener opener;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &opener, "open");
    openInBrowser(QStringLiteral("https://example.com/ime"));
    openInBrowser(QString()); // ignored without a word
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened.first(), QUrl(QStringLiteral("https://example.com/ime")));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

TEST(ExternalUrl, ClipboardHoldsTheTextWhenTheCopyCompletes) {
    const QString text = QStringLiteral("第一行\n第二行 🌊 tab\there");
    QCoro::waitFor(copyToClipboard(text));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
    // An empty text replaces what the clipboard held instead of being passed over.
    QCoro::waitFor(copyToClipboard(QString()));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
}

TEST(ExternalUrl, AttachmentLinkPrefersTheDownloadAddress) {
    // The first argument is used when the second is empty; otherwise the second wins. Either comes
    // back without its outer blanks.
    EXPECT_EQ(attachmentLink(QStringLiteral("  https://a.example/x  "), QString()),
              QStringLiteral("https://a.example/x"));
    EXPECT_EQ(attachmentLink(QStringLiteral("body"), QStringLiteral(" https://b.example/y ")),
              QStringLiteral("https://b.example/y"));
}

#include "external_url_test.moc"
