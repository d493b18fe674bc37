// The builders wrapped for callers that want the string as a text of their own.
#include <cstring>

#include "common/tessolink/hostcheck/host_check_run.h"
#include "common/tessolink/hostcheck/host_check_xml.h"
#include "common/tessolink/hostcheck/host_status.h"
#include "common/tessolink/hostcheck/security_center_cache.h"
#include "platform/crt/string_functions.h"

using tessolink::hostcheck::kHostStatusBufferBytes;

// Each call runs a builder into a zero-filled stack buffer and hands back a malloc'ed copy, so the
// caller owns the text and must free it.
char* GetHostStatus() {
    // Declared first and so destroyed last: the build and both cache releases happen while this
    // run is still in force.
    const tessolink::hostcheck::HostCheckRun run;
    char status[kHostStatusBufferBytes] = {};
    tessolink::hostcheck::ReleaseSecurityCenterCache();
    BuildHostStatus(status);
    tessolink::hostcheck::ReleaseSecurityCenterCache();
    return status[0] != '\0' ? _strdup(status) : nullptr;
}

char* CheckHostXmlString(const char* text) {
    if (text == nullptr || *text == '\0') return nullptr;
    CHostCheckXml document;
    document.Parse(text);
    CHostCheckResult result;
    char status[kHostStatusBufferBytes] = {};
    RunHostCheckPolicies(&document, &result, status);
    return _strdup(status);
}
