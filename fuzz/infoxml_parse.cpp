// ParseXml and ParseXmlEx on any bytes; and the depth scan checked against the tree TinyXML builds, so a
// split the scan gets wrong shows up here before a deep reply can overflow the stack.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/tessolink/session/info_xml_guard.h"
#include "common/tessolink/session/sslvpn_info_xml.h"
#include "tests/infoxml/tinyxml_depth.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    CSslvpnInfoXml info;
    info.ParseXml(text.c_str());
    info.ParseXmlEx(text.c_str());

    // The oracle parses without the guard, so it only sees texts too small to recurse far.
    if (size <= 64 * 1024) {
        int bound = tessolink::session::InfoXmlNestingBound(text.c_str(), text.size());
        int depth = infoxml_test::ParsedDepth(text);
        if (bound < depth) {
            std::fprintf(stderr, "depth scan %d below the parsed depth %d\n", bound, depth);
            std::abort();
        }
    }
    return 0;
}
