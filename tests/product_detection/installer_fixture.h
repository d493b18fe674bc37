// Installed-product fixtures: the installer stand-in's data file built from a few product lines.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/msi_control.h"
#include "platform/win32/paths.h"
#include "platform/win32/root.h"

namespace installer_fixture {

// One product of the data file; empty texts are left out.
struct Product {
    std::string code{};
    // 5 is INSTALLSTATE_DEFAULT, the state of a normally installed product.
    int state = 5;
    std::string upgradeCode{};
    std::string version{};          // "VersionString"
    std::string installLocation{};  // "InstallLocation"; "-" leaves the property out
    // Feature name and its install state; 3 is local.
    std::vector<std::pair<std::string, int>> features{};
    std::string componentId{};  // with componentPath and componentState
    std::string componentPath{};
    // 3 is INSTALLSTATE_LOCAL.
    int componentState = 3;
};

// Puts a backslash before each backslash and quote, so C:\a becomes C:\\a in the JSON text.
// Control characters pass through unchanged and would make the JSON invalid.
inline std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '"') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// Codes, feature names and component ids are inserted without escaping, so they must not contain
// quotes or backslashes.
inline std::string Json(const std::vector<Product>& products) {
    std::string json = "{\"products\": [";
    for (size_t i = 0; i < products.size(); ++i) {
        const Product& p = products[i];
        json += i ? ", {" : "{";
        json += "\"code\": \"" + p.code + "\", \"state\": " + std::to_string(p.state);
        if (!p.upgradeCode.empty()) json += ", \"upgrade_code\": \"" + p.upgradeCode + "\"";
        // The properties and features objects are written even when empty; components appears only
        // when there is a component id.
        json += ", \"properties\": {";
        std::string props;
        if (!p.version.empty()) props += "\"VersionString\": \"" + Escaped(p.version) + "\"";
        // An empty location is still written, as an empty property, so tests can tell it from a
        // missing one.
        if (p.installLocation != "-")
            props += (props.empty() ? "" : ", ") + std::string("\"InstallLocation\": \"") + Escaped(p.installLocation) + "\"";
        json += props + "}, \"features\": {";
        for (size_t f = 0; f < p.features.size(); ++f)
            json += (f ? ", \"" : "\"") + p.features[f].first + "\": " + std::to_string(p.features[f].second);
        json += "}";
        if (!p.componentId.empty())
            json += ", \"components\": {\"" + p.componentId + "\": {\"state\": " + std::to_string(p.componentState) +
                    ", \"path\": \"" + Escaped(p.componentPath) + "\"}}";
        json += "}";
    }
    return json + "]}";
}

// Writes a complete document each time, so products from an earlier call are gone; an empty list
// means nothing is installed.
inline bool Install(const std::vector<Product>& products) { return standin::msi::control::WriteData(Json(products)); }

// Makes the file at a Windows-form path (below the root).
inline void MakeFile(const std::string& windowsPath) {
    const std::string path = standin::HostPath(windowsPath);
    // The parent folders come first because ofstream creates the file but no directories.
    standin::MakeDirectories(path.substr(0, path.rfind('/')));
    // The temporary stream closes at the end of the statement, so the file is complete when the
    // function returns.
    std::ofstream(path) << "x";
}

}  // namespace installer_fixture
