#pragma once

// The download pane (tab 6, "下载"): this receiver's version with the update check and the download
// of a newer build, and the service's web pages for the other clients with buttons to open or copy
// each address. The version card is read from the update check feature whenever it changes, the pages
// from the controller at each redraw.

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace tidewick {
class ReceiverController;
class UiSeams;
namespace ui {
class ButtonBusy;
}
} // namespace tidewick

namespace tidewick::panes {

// One web page of the service: label and address.
struct DownloadLink {
    QString label;
    QString address;
    bool operator==(const DownloadLink&) const = default;
};

// The four pages under the site base address (the configured service address, trimmed, without a
// trailing "/").
QList<DownloadLink> downloadLinks(const QString& serverUrl);

class DownloadPane final : public QWidget {
    Q_OBJECT
public:
    DownloadPane(ReceiverController& controller, UiSeams& seams, QWidget* parent = nullptr);
    ~DownloadPane() override;

    QString versionText() const;
    // The latest-release line, "" when none is shown.
    QString latestText() const;
    QString notesText() const;
    QList<DownloadLink> links() const { return _linksShown; }

    // A link row's actions: open the address in the browser, or copy it; a failure or the copy is
    // told in a snack-bar message.
    QCoro::Task<void> openAddress(QString address);
    QCoro::Task<void> copyAddress(QString address);

protected:
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> _checkUpdate();
    QCoro::Task<void> _openLatestDownload();
    // The service's pages (they follow the configured service address).
    void _render();
    // This receiver's version, the latest release and the update check's button.
    void _showRelease();
    void _rebuildLinks(const QList<DownloadLink>& links);
    void _restyle();

    ReceiverController& _controller;
    UiSeams& _seams;
    QLabel* _version = nullptr;
    QLabel* _latest = nullptr;
    QLabel* _notes = nullptr;
    QPushButton* _check = nullptr;
    ui::ButtonBusy* _checkBusy = nullptr;
    QPushButton* _download = nullptr;
    QWidget* _linkRows = nullptr;
    QList<DownloadLink> _linksShown;
    bool _linksBuilt = false;
};

} // namespace tidewick::panes
