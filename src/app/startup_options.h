#pragma once

// The receiver's own command-line options (everything else is left to the toolkit).
//
//   --pair-server <address>   service address for --pair-code-file (default: the configured one)
//   --pair-code-file <file>   pair without the pairing page, reading the pairing code from the
//                             file ("-" reads standard input). For administrators who deploy the
//                             receiver and for scripted runs; the code is never written to any
//                             log or output. Ignored when the receiver is already paired.
//   --background              starts in the tray without showing the window (start at login
//                             passes it); where there is no tray the window starts minimised
//   --help, -h, /?            prints this summary (in Chinese, then English) and exits
//
// The toolkit's own options (-platform, -style, …) are left to it; any other option or argument is
// an error (the program then prints the error and the summary and ends with exit code 2).

#include <QString>
#include <QStringList>

#include <optional>

namespace tidewick {

struct StartupOptions {
    QString pairServer;
    QString pairCodeFile;
    bool help = false;
    bool background = false;
    QString error; // not empty when the command line could not be understood

    static StartupOptions parse(const QStringList& args);
    static QString usage();
};

// Reads the pairing code: the first line of the file (or of standard input for "-"), trimmed.
// Nothing when the file cannot be read.
std::optional<QString> readPairingCode(const QString& file);

} // namespace tidewick
