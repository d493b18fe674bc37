/*
 * Peels one token at a time off the front of a shrinking copy of the text, and the token's first
 * letter picks the list.
 */
#include "common/tessolink/hostcheck/product_requirements.h"
#include "common/tessolink/runtime/string_convert.h"

int ParseProductList(const char* text, std::vector<CStringW>& antivirus, std::vector<CStringW>& firewall,
                     std::vector<CStringW>& os) {
    antivirus.clear();
    firewall.clear();
    os.clear();
    CStringW rest(AnsiToWideString(text).c_str());
    rest.Trim(u' ');
    if (rest.IsEmpty()) {
        return kProductListInvalid;
    }
    while (!rest.IsEmpty()) {
        CStringW token;
        const int blank = rest.Find(u' ');
        if (blank >= 1) {
            token = rest.Left(blank);
            rest = rest.Mid(blank + 1);
            // Keeps a run of blanks from reaching the next token: "A1  F2" would otherwise leave "
            // F2", whose first character is a blank and fails the parse.
            rest.TrimLeft(u' ');
        } else {
            token = rest;
            rest.Empty();
        }
        const char16_t letter = token[0];
        if (letter == u'A' || letter == u'a') {
            // A bare "A" adds an empty item, so the list still counts as non-empty.
            antivirus.push_back(token.Mid(1));
        } else if (letter == u'F' || letter == u'f') {
            firewall.push_back(token.Mid(1));
        } else if (letter == u'O' || letter == u'o') {
            os.push_back(token.Mid(1));
        } else {
            return kProductListInvalid;
        }
    }
    return 0;
}
