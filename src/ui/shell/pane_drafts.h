#pragma once

// What the user typed into the panes and has not sent or saved yet. The home shell rebuilds a pane
// at every pane change; the typed text lives here instead, for as long as the program runs, and is
// cleared only once it was sent or saved.
//
//   auto drafts = std::make_shared<PaneDrafts>();
//   new panes::DownlinkPane(controller, seams, drafts);   // fills its fields from the drafts

#include <QString>

#include <memory>

namespace tidewick {

struct PaneDrafts {
    QString downlinkText;    // the downlink pane's text to send
    QString aiApiKey;        // the downlink pane's AI provider key
    QString feedbackContact; // the feedback form's contact
    QString feedbackContent; // the feedback form's content
    QString downlinkFolder;  // the folder of the last file picked for the downlink (for this run)
};

// Clears a draft that still holds what was sent (a pane rebuilt meanwhile may hold newer text).
inline void clearSentDraft(QString& draft, const QString& sent) {
    if (draft.trimmed() == sent.trimmed()) {
        draft.clear();
    }
}

} // namespace tidewick
