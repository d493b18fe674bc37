// The deepest element nesting of a parsed TinyXML tree, walked without recursion: the oracle that the
// depth scan must never fall below.
#pragma once

#include <tinyxml.h>

#include <string>
#include <utility>
#include <vector>

namespace infoxml_test {

inline int TreeDepth(const TiXmlNode& top) {
    int deepest = 0;
    std::vector<std::pair<const TiXmlNode*, int>> pending{{&top, 0}};
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        if (depth > deepest) deepest = depth;
        for (const TiXmlNode* child = node->FirstChild(); child != nullptr; child = child->NextSibling()) {
            if (child->ToElement() != nullptr) pending.emplace_back(child, depth + 1);
        }
    }
    return deepest;
}

// Parses like the library does (default encoding, text padded with terminators) and measures the tree.
inline int ParsedDepth(const std::string& text) {
    std::string padded = text;
    padded.append(4, '\0');
    TiXmlDocument document;
    document.Parse(padded.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    return TreeDepth(document);
}

}  // namespace infoxml_test
