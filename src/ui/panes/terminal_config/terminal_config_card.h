#pragma once

// The receiver configuration card of the home pane: the terminal's effective configuration as the
// service keeps it (edited in the phone app; shown here read-only), with a refresh button, or an
// 18-px busy ring while it loads.

#include "core/service_models.h"

#include <QList>
#include <QWidget>

#include <optional>
#include <utility>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace tidewick::ui {
class BusyRing;
}

namespace tidewick::panes {

class TerminalConfigCard final : public QWidget {
    Q_OBJECT
public:
    explicit TerminalConfigCard(QWidget* parent = nullptr);

    // Cheap when nothing changed: the rows are rebuilt only for a different configuration.
    void setState(const std::optional<TwTerminalConfig>& config, bool loading);

    bool loading() const { return _loading; }
    // The rows shown now, label and value, in order (the AI rows after the divider included).
    QList<std::pair<QString, QString>> rows() const { return _rowTexts; }
    bool showsDivider() const;
    bool showsNotLoaded() const;
    QToolButton* refreshButton() const { return _refresh; }

    // "未命名接收端" when the display name is blank.
    static QString displayName(const TwTerminalConfig& config);

signals:
    void reloadRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void _rebuildRows();
    void _refreshIcon();

    std::optional<TwTerminalConfig> _config;
    bool _loading = false;
    bool _built = false;
    QToolButton* _refresh = nullptr;
    ui::BusyRing* _busy = nullptr;
    QLabel* _notLoaded = nullptr;
    QWidget* _rows = nullptr;
    QVBoxLayout* _rowsLayout = nullptr;
    QWidget* _divider = nullptr;
    QList<std::pair<QString, QString>> _rowTexts;
};

} // namespace tidewick::panes
