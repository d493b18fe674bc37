/*
 * Turns the settings text into a Settings value and picks where it comes from. CurrentSettings
 * prefers the override, which g_overrideMutex guards, and otherwise reads the file anew on each
 * call, so an edit reaches the next caller without a restart.
 */
#include "platform/winhttp/settings.h"

#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/win32/root.h"

namespace standin::winhttp {
namespace {

std::mutex g_overrideMutex;
std::optional<Settings> g_override;

std::string Trim(const std::string& text) {
    // The carriage return is in the set so that a file with CRLF line ends parses the same.
    size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return {};
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

}  // namespace

Settings ParseSettings(const std::string& text, std::vector<std::string>* unknown) {
    Settings settings;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == '#') continue;
        size_t eq = line.find('=');
        // With no '=' the whole line is the name and the value is empty. Only the first '='
        // splits: "proxy = a=b" gives "proxy" and "a=b".
        std::string name = Trim(line.substr(0, eq));
        std::string value = eq == std::string::npos ? std::string() : Trim(line.substr(eq + 1));
        if (name == "proxy") {
            settings.proxy = value;
        } else if (name == "trust_anchors") {
            settings.trustAnchors = value;
        } else if (name == "crl") {
            if (!value.empty()) settings.crlFiles.push_back(value);
        } else if (unknown != nullptr) {
            unknown->push_back(name);
        }
    }
    return settings;
}

std::string SettingsFilePath() { return RootPath("winhttp/settings.conf"); }

Settings CurrentSettings() {
    {
        std::lock_guard<std::mutex> lock(g_overrideMutex);
        if (g_override) return *g_override;
    }
    std::ifstream file(SettingsFilePath());
    // A file that cannot be opened gives the defaults: no proxy, no named anchors, no CRLs.
    if (!file) return {};
    std::stringstream text;
    text << file.rdbuf();
    return ParseSettings(text.str());
}

void SetSettingsForTesting(std::optional<Settings> settings) {
    std::lock_guard<std::mutex> lock(g_overrideMutex);
    g_override = std::move(settings);
}

}  // namespace standin::winhttp
