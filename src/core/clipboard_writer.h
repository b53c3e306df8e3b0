#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>

namespace tidewick {

// The one way the program writes the system clipboard: received texts before they are pasted, and
// every copy button of the screens. The platform's writer marks a text, when asked, so that clipboard
// history, cloud clipboards and clipboard managers leave it out, writes line breaks the way the
// platform expects, and waits a little for a clipboard that another program holds.
class ClipboardWriter {
public:
    virtual ~ClipboardWriter() = default;

    // Completes once the clipboard holds the text; throws DeliveryException with a Chinese reason
    // when it cannot be written or does not hold it afterwards.
    virtual QCoro::Task<void> writeClipboard(QString text, bool keepOutOfHistory) = 0;

    // Why the mark that keeps texts out of clipboard history cannot travel with the writes on this
    // desktop; "" when it does. Known once the delivery path was chosen (at start-up).
    virtual QString clipboardHistoryHintLimit() const { return {}; }
};

// A clipboard that another program holds is asked again every clipboardRetryInterval until
// clipboardRetryLimit has passed since the first try.
inline constexpr std::chrono::milliseconds clipboardRetryInterval{10};
inline constexpr std::chrono::milliseconds clipboardRetryLimit{250};

} // namespace tidewick
