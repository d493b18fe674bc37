// The WinHTTP stand-in's own settings: what Windows would take from the machine's proxy configuration
// and certificate stores.
//
// They are read from "<root>/winhttp/settings.conf" when a session is opened, one "name=value" a line
// ('#' starts a comment):
//   proxy=http://host:port   the proxy for access types 0 and 4 (none when absent or empty)
//   trust_anchors=PATH       a PEM bundle file or a folder of PEM files (default: the system bundle)
//   crl=PATH                 a PEM CRL file; may be repeated (default: none, no revocation source);
//                            one that cannot be read fails closed (cert_trust_store.h)
// A test may instead install settings in-process with SetSettingsForTesting.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace standin::winhttp {

struct Settings {
    std::string proxy;
    std::string trustAnchors;
    std::vector<std::string> crlFiles;
};

// The settings a new session takes: the in-process override when one is installed, else the file.
Settings CurrentSettings();

// Parses the settings text; unknown names are ignored (and reported in `unknown`).
Settings ParseSettings(const std::string& text, std::vector<std::string>* unknown = nullptr);

// The settings file's Linux path under the root.
std::string SettingsFilePath();

// Installs (or, with nullopt, removes) the in-process override.
void SetSettingsForTesting(std::optional<Settings> settings);

}  // namespace standin::winhttp
