#pragma once

// The state folder holds every received text, the run log and the terminal's pairing: on Linux it is
// readable by its owner alone (the folder 0700, every file in it 0600). On Windows the folder lies in
// the user's own profile, whose access list already keeps other users out; nothing is changed there.

#include <QString>
#include <QStringList>

namespace tidewick {

// Creates the folder with its missing parents; the folder itself is created owner-only (the parents
// as the umask says). An existing folder is left as it is. False when it cannot be made.
bool makeOwnerOnlyFolder(const QString& folder);

// Makes an existing folder owner-only, with every file directly in it (symbolic links are not
// followed). Nothing when the folder does not exist. The names of what could not be changed, with
// the reason, one entry each; empty when all is owner-only now.
QStringList restrictFolderToOwner(const QString& folder);

// Makes one existing file owner-only (readable and writable by its owner, nothing for others).
// "" on success, else the reason.
QString restrictFileToOwner(const QString& path);

} // namespace tidewick
