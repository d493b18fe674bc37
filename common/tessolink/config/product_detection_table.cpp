// InstalledEditionTable: the product codes of each edition, searched in this order.
//
// Editions 1, 2 and 3 hold only the codes known here; their full lists (187, 150 and 99 codes) have to be
// supplied from the installer packages of those editions before this table is complete.
#include "common/tessolink/config/product_detection.h"

namespace tessolink::config::products {
namespace {

constexpr const char16_t* kClient = kClientComponent;

constexpr EditionEntry kEdition1[] = {
    {u"{3CC15109-9465-4AE5-8E33-06EEBA771252}", kClient},
    {u"{2DDAE6AE-2B97-490C-9551-D2A0507B4122}", kClient},
    {u"{7267071F-D578-4E11-AB6A-478C0C0B85EC}", kClient},
    {u"{C2FAE67B-9C91-4C88-91C6-37E4D5F50FE9}", u"{7547D35D-57C9-40FD-AA15-FB810B9C945C}"},
    {u"", u""},
};
constexpr EditionEntry kEdition2[] = {
    {u"", u""},
};
constexpr EditionEntry kEdition3[] = {
    {u"{C8FFAFA6-B907-4FDB-B373-1F39252E54DF}", kClient},
    {u"", u""},
};
constexpr EditionEntry kEdition6[] = {
    {u"{34CBFE93-A6CB-4063-A16C-B0F28CB3F934}", kClient},
    {u"{C93EEA4B-7FBB-4c81-B95E-01B83F34FFD8}", kClient},
    {u"", u""},
};
constexpr EditionEntry kEdition7[] = {{u"{B94FC42D-37A5-4a75-8B14-B18FF20C3492}", kClient}, {u"", u""}};
constexpr EditionEntry kEdition8[] = {{u"{5FED163B-78E6-4002-90DE-B4E080C1781C}", kClient}, {u"", u""}};
constexpr EditionEntry kEdition9[] = {{u"{70BF7717-7EE0-4B38-8AB9-60AE1192CB86}", kClient}, {u"", u""}};
constexpr EditionEntry kEdition10[] = {{u"{991B7FFE-509E-4D25-96D5-07255805E6B7}", kClient}, {u"", u""}};

}  // namespace

const EditionRow kInstalledEditionTable[] = {
    {1, kEdition1}, {2, kEdition2}, {3, kEdition3}, {6, kEdition6},
    {7, kEdition7}, {8, kEdition8}, {9, kEdition9}, {10, kEdition10},
};
const size_t kInstalledEditionRows = sizeof kInstalledEditionTable / sizeof kInstalledEditionTable[0];

}  // namespace tessolink::config::products
