// The gateway's answer to a login that needs a token code: a line of comma-separated fields such as
// "ret=2,reqid=7,polid=3,grp=g1,chal_msg=Enter code". Read by plain search, as every gateway page is.
#pragma once

#include <string>
#include <string_view>

namespace tessolink::session {

struct TokenReplyFields {
    std::string ret;  // "0" when the gateway sent it empty
    std::string reqid;
    std::string polid;
    std::string tokeninfo;  // optional
    std::string grp;
    std::string peer;     // optional
    std::string chalMsg;  // read only when ret is "2"
};

// The token reply's fields; false when one of ret, reqid, polid or grp is missing, which means the
// reply is not a token page. Each value runs to the next ',' (the end of the reply counts as one).
bool ParseTokenReply(std::string_view reply, TokenReplyFields& out);

}  // namespace tessolink::session
