#include "common/tessolink/session/token_reply.h"

namespace tessolink::session {

namespace {

// The value after the first `name` up to the next ','; false when the name is absent.
bool FieldValue(std::string_view text, std::string_view name, std::string& out) {
    const size_t at = text.find(name);
    if (at == std::string_view::npos) return false;
    const size_t first = at + name.size();
    const size_t end = text.find(',', first);
    out.assign(text.substr(first, end - first));
    return true;
}

}  // namespace

bool ParseTokenReply(std::string_view reply, TokenReplyFields& out) {
    out = TokenReplyFields{};
    // The last field ends at a ',' like the others.
    std::string text(reply);
    text.push_back(',');
    if (!FieldValue(text, "ret=", out.ret) || !FieldValue(text, ",reqid=", out.reqid) ||
        !FieldValue(text, ",polid=", out.polid) || !FieldValue(text, ",grp=", out.grp))
        return false;
    FieldValue(text, ",tokeninfo=", out.tokeninfo);
    FieldValue(text, ",peer=", out.peer);
    if (out.ret.empty()) out.ret = "0";
    if (out.ret == "2") FieldValue(text, ",chal_msg=", out.chalMsg);
    return true;
}

}  // namespace tessolink::session
