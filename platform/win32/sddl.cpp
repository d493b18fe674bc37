/*
 * Turns SDDL text into a Descriptor and converts SIDs between text, memory and binary form.
 * ParseSddl cuts the text at its section tags and hands owner and group to the SID parser and each
 * ACL to ParseAcl, which passes its entries one by one to ParseAce. The small parsers below that
 * match whole fields against fixed tables, case-sensitively, and write their output only on
 * success. The first error ends the parse, and the descriptor may then be partly filled, so
 * callers must go by the returned code.
 */
#include "platform/win32/sddl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win32/errors.h"

namespace standin::security {
namespace {

// Both Parse and FromBytes enforce this limit, so a SID they return takes at most 8 + 4 * 15 = 68
// bytes.
constexpr size_t kMaxSubAuthorities = 15;

struct AliasEntry {
    const char* alias;
    const char* sid;
};

// The aliases that name a fixed SID on every machine.
constexpr AliasEntry kAliases[] = {
    {"AN", "S-1-5-7"},      {"AU", "S-1-5-11"},     {"BA", "S-1-5-32-544"}, {"BG", "S-1-5-32-546"},
    {"BU", "S-1-5-32-545"}, {"CO", "S-1-3-0"},      {"CG", "S-1-3-1"},      {"IU", "S-1-5-4"},
    {"LS", "S-1-5-19"},     {"NS", "S-1-5-20"},     {"NU", "S-1-5-2"},      {"OW", "S-1-3-4"},
    {"PU", "S-1-5-32-547"}, {"RC", "S-1-5-12"},     {"SU", "S-1-5-6"},      {"SY", "S-1-5-18"},
    {"WD", "S-1-1-0"},
};

struct RightEntry {
    const char* letters;
    ACCESS_MASK mask;
};

// Kept apart from the SID aliases and ACE flags because the same letters recur with other
// meanings: "WD" is WRITE_DAC here but S-1-1-0 as a SID, and "FA" is also an audit flag. The field
// a pair stands in decides which table is searched.
constexpr RightEntry kRights[] = {
    {"GA", GENERIC_ALL},  {"GR", GENERIC_READ}, {"GW", GENERIC_WRITE}, {"GX", GENERIC_EXECUTE},
    {"RC", READ_CONTROL}, {"SD", DELETE},       {"WD", WRITE_DAC},     {"WO", WRITE_OWNER},
    {"KA", 0xF003Fu},     {"KR", 0x20019u},     {"KW", 0x20006u},      {"KX", 0x20019u},
    {"FA", 0x1F01FFu},    {"FR", 0x120089u},    {"FW", 0x120116u},     {"FX", 0x1200A0u},
};

struct FlagEntry {
    const char* letters;
    uint8_t flag;
};

constexpr FlagEntry kAceFlags[] = {
    {"OI", OBJECT_INHERIT_ACE}, {"CI", CONTAINER_INHERIT_ACE},      {"NP", NO_PROPAGATE_INHERIT_ACE},
    {"IO", INHERIT_ONLY_ACE},   {"ID", INHERITED_ACE},              {"SA", SUCCESSFUL_ACCESS_ACE_FLAG},
    {"FA", FAILED_ACCESS_ACE_FLAG},
};

// Reads decimal, or hexadecimal after "0x", and refuses signs, blanks and values above the limit.
// The limit must be at least 15, or subtracting a digit from it below would wrap.
bool ParseUnsigned(std::string_view text, uint64_t limit, uint64_t& out) {
    if (text.empty() || text.size() > 20) return false;
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    uint64_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return false;
        // Tests before multiplying, so the value cannot overflow. With limit 4294967295 and value
        // 429496729, a next digit 5 passes because 4294967290 / 10 is 429496729, but 6 gives
        // 429496728 and is refused.
        if (value > (limit - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base)) return false;
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    }
    out = value;
    return true;
}

// Keeps empty parts, so n separators give n + 1 parts: "A;;GA;;;WD" yields six fields, three of
// them empty. The parts are views into the caller's text and must not outlive it.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

std::optional<Sid> ParseSidOrAlias(std::string_view text) {
    // Length alone can tell the two apart, as Sid::Parse needs at least four characters.
    if (text.size() == 2) return AliasSid(text);
    return Sid::Parse(text);
}

bool ParseRights(std::string_view text, ACCESS_MASK& out) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        uint64_t value = 0;
        if (!ParseUnsigned(text, 0xFFFFFFFFu, value)) return false;
        out = static_cast<ACCESS_MASK>(value);
        return true;
    }
    // An ACE must name some right, so empty text fails here, whereas ParseAceFlags accepts it as
    // no flags. Letter pairs are combined: "GRGW" gives 0x80000000 | 0x40000000 = 0xC0000000.
    if (text.empty() || text.size() % 2 != 0) return false;
    ACCESS_MASK mask = 0;
    for (size_t i = 0; i < text.size(); i += 2) {
        std::string_view letters = text.substr(i, 2);
        bool known = false;
        for (const RightEntry& entry : kRights) {
            if (letters == entry.letters) {
                mask |= entry.mask;
                known = true;
                break;
            }
        }
        if (!known) return false;
    }
    out = mask;
    return true;
}

bool ParseAceFlags(std::string_view text, uint8_t& out) {
    if (text.size() % 2 != 0) return false;
    uint8_t flags = 0;
    for (size_t i = 0; i < text.size(); i += 2) {
        std::string_view letters = text.substr(i, 2);
        bool known = false;
        for (const FlagEntry& entry : kAceFlags) {
            if (letters == entry.letters) {
                flags |= entry.flag;
                known = true;
                break;
            }
        }
        if (!known) return false;
    }
    out = flags;
    return true;
}

// The section limits the type: allow and deny entries belong to a DACL, audit entries to a SACL. A
// bad SID has its own error code, and every other defect gives ERROR_INVALID_PARAMETER.
DWORD ParseAce(std::string_view text, bool inSacl, Ace& out) {
    std::vector<std::string_view> fields = Split(text, ';');
    if (fields.size() != 6) return ERROR_INVALID_PARAMETER;
    if (fields[0] == "A" && !inSacl) out.type = ACCESS_ALLOWED_ACE_TYPE;
    else if (fields[0] == "D" && !inSacl) out.type = ACCESS_DENIED_ACE_TYPE;
    else if (fields[0] == "AU" && inSacl) out.type = SYSTEM_AUDIT_ACE_TYPE;
    else return ERROR_INVALID_PARAMETER;
    if (!ParseAceFlags(fields[1], out.flags)) return ERROR_INVALID_PARAMETER;
    if (!ParseRights(fields[2], out.mask)) return ERROR_INVALID_PARAMETER;
    if (!fields[3].empty() || !fields[4].empty()) return ERROR_INVALID_PARAMETER;  // object ACEs
    std::optional<Sid> sid = ParseSidOrAlias(fields[5]);
    if (!sid) return ERROR_INVALID_SID;
    out.sid = std::move(*sid);
    return ERROR_SUCCESS;
}

// "flags(ace)(ace)..." of a D: or S: section.
DWORD ParseAcl(std::string_view text, bool inSacl, Acl& acl, uint16_t& control) {
    size_t open = text.find('(');
    // Without a parenthesis, open is npos and the whole text is taken as flags.
    std::string_view flags = text.substr(0, open);
    acl.present = true;
    // Leaves present false to mark a null ACL. ParseSddl still sets the presence bit for the
    // section, which keeps this distinct from text that has no such section at all.
    if (flags == "NO_ACCESS_CONTROL") {
        if (open != std::string_view::npos) return ERROR_INVALID_PARAMETER;
        acl.present = false;
        return ERROR_SUCCESS;
    }
    while (!flags.empty()) {
        // The SACL bits are written as numbers because sddl.h names only the DACL ones. Flags may
        // come in any order: "PAI" in a DACL sets 0x1000 | 0x0400 = 0x1400.
        if (flags.substr(0, 2) == "AI") {
            control |= inSacl ? 0x0800 : SE_DACL_AUTO_INHERITED;
            flags.remove_prefix(2);
        } else if (flags.substr(0, 2) == "AR") {
            control |= inSacl ? 0x0200 : SE_DACL_AUTO_INHERIT_REQ;
            flags.remove_prefix(2);
        } else if (flags.front() == 'P') {
            control |= inSacl ? 0x2000 : SE_DACL_PROTECTED;
            flags.remove_prefix(1);
        } else {
            return ERROR_INVALID_PARAMETER;
        }
    }
    // "D:" or "D:P" ends here with present true and no ACEs. Such an empty DACL grants nothing,
    // the opposite of a null one.
    if (open == std::string_view::npos) return ERROR_SUCCESS;
    text.remove_prefix(open);
    while (!text.empty()) {
        // Entries must follow each other directly; a blank or other text between them is refused.
        if (text.front() != '(') return ERROR_INVALID_PARAMETER;
        size_t close = text.find(')');
        if (close == std::string_view::npos) return ERROR_INVALID_PARAMETER;
        Ace ace;
        DWORD error = ParseAce(text.substr(1, close - 1), inSacl, ace);
        if (error != ERROR_SUCCESS) return error;
        acl.aces.push_back(std::move(ace));
        text.remove_prefix(close + 1);
    }
    return ERROR_SUCCESS;
}

// Start of the next "X:" section tag outside an ACE, or npos.
size_t NextSection(std::string_view text, size_t from) {
    // A tag letter counts only with a colon right after it, so the S of "SY" or "S-1-5-18" is
    // passed over. In "O:SYG:SY", a search from index 2 finds the G at index 4.
    int depth = 0;
    for (size_t i = from; i + 1 < text.size(); ++i) {
        if (text[i] == '(') ++depth;
        else if (text[i] == ')') --depth;
        else if (depth == 0 && text[i + 1] == ':' && std::strchr("OGDS", text[i]) != nullptr) return i;
    }
    return std::string_view::npos;
}

}  // namespace

std::string Sid::ToString() const {
    uint64_t value = 0;
    for (uint8_t byte : authority) value = (value << 8) | byte;
    char buffer[32];
    // Parse accepts both notations, so the text written here can be read back to an equal SID.
    if (value <= 0xFFFFFFFFu) {
        std::snprintf(buffer, sizeof buffer, "S-1-%llu", static_cast<unsigned long long>(value));
    } else {
        std::snprintf(buffer, sizeof buffer, "S-1-0x%012llX", static_cast<unsigned long long>(value));
    }
    std::string text = buffer;
    for (uint32_t sub : subAuthorities) {
        text += '-';
        text += std::to_string(sub);
    }
    return text;
}

std::vector<uint8_t> Sid::ToBytes() const {
    std::vector<uint8_t> bytes;
    bytes.reserve(ByteSize());
    bytes.push_back(1);
    bytes.push_back(static_cast<uint8_t>(subAuthorities.size()));
    bytes.insert(bytes.end(), authority.begin(), authority.end());
    for (uint32_t sub : subAuthorities) {
        // Sub-authorities go out lowest byte first, unlike the authority. S-1-5-18 becomes 01 01,
        // 00 00 00 00 00 05, 12 00 00 00, which is 12 bytes.
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(sub >> shift));
    }
    return bytes;
}

std::optional<Sid> Sid::Parse(std::string_view text) {
    if (text.size() < 4 || (text[0] != 'S' && text[0] != 's') || text[1] != '-') return std::nullopt;
    std::vector<std::string_view> parts = Split(text.substr(2), '-');
    // The size is checked before 2 is subtracted from it, which keeps the unsigned difference from
    // wrapping. "S-1-5", with no sub-authority, is accepted.
    if (parts.size() < 2 || parts[0] != "1" || parts.size() - 2 > kMaxSubAuthorities) return std::nullopt;
    Sid sid;
    uint64_t authority = 0;
    if (!ParseUnsigned(parts[1], 0xFFFFFFFFFFFFull, authority)) return std::nullopt;
    // Fills the array from its end, because the authority is stored with the highest byte first.
    for (int i = 5; i >= 0; --i) {
        sid.authority[static_cast<size_t>(i)] = static_cast<uint8_t>(authority & 0xFF);
        authority >>= 8;
    }
    for (size_t i = 2; i < parts.size(); ++i) {
        uint64_t sub = 0;
        if (!ParseUnsigned(parts[i], 0xFFFFFFFFu, sub)) return std::nullopt;
        sid.subAuthorities.push_back(static_cast<uint32_t>(sub));
    }
    return sid;
}

std::optional<Sid> Sid::FromBytes(const void* data, size_t available) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The eight fixed bytes must be there before the count in byte 1 can be used to work out the
    // full length. Bytes after the SID are ignored, so a caller may pass all that remains of a
    // larger buffer.
    if (bytes == nullptr || available < 8 || bytes[0] != 1 || bytes[1] > kMaxSubAuthorities) return std::nullopt;
    size_t count = bytes[1];
    if (available < 8 + 4 * count) return std::nullopt;
    Sid sid;
    std::memcpy(sid.authority.data(), bytes + 2, 6);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = bytes + 8 + 4 * i;
        // Assembled from single bytes, so the data needs no alignment and the host's byte order
        // does not matter.
        sid.subAuthorities.push_back(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                     (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
    }
    return sid;
}

std::optional<Sid> AliasSid(std::string_view alias) {
    for (const AliasEntry& entry : kAliases) {
        if (alias == entry.alias) return Sid::Parse(entry.sid);
    }
    return std::nullopt;
}

Sid WellKnown(std::string_view alias) {
    std::optional<Sid> sid = AliasSid(alias);
    if (!sid) {
        std::fprintf(stderr, "tessolink stand-in: unknown SID alias %.*s\n", static_cast<int>(alias.size()), alias.data());
        std::abort();
    }
    return *sid;
}

DWORD ParseSddl(std::string_view text, Descriptor& out) {
    out = Descriptor{};
    bool seen[4] = {false, false, false, false};
    size_t position = NextSection(text, 0);
    // Empty text is a valid descriptor with nothing in it. This must come before the position
    // test, because NextSection returns npos for it.
    if (text.empty()) return ERROR_SUCCESS;
    // Text ahead of the first tag, or no tag at all, is refused.
    if (position != 0) return ERROR_INVALID_PARAMETER;
    while (position != std::string_view::npos) {
        char tag = text[position];
        size_t next = NextSection(text, position + 2);
        std::string_view body = text.substr(position + 2, next == std::string_view::npos ? std::string_view::npos
                                                                                         : next - position - 2);
        int slot = tag == 'O' ? 0 : tag == 'G' ? 1 : tag == 'D' ? 2 : 3;
        // Sections may come in any order, but each at most once.
        if (seen[slot]) return ERROR_INVALID_PARAMETER;
        seen[slot] = true;
        DWORD error = ERROR_SUCCESS;
        if (tag == 'O' || tag == 'G') {
            std::optional<Sid> sid = ParseSidOrAlias(body);
            if (!sid) return ERROR_INVALID_SID;
            (tag == 'O' ? out.owner : out.group) = std::move(*sid);
        } else {
            error = ParseAcl(body, tag == 'S', tag == 'D' ? out.dacl : out.sacl, out.control);
        }
        if (error != ERROR_SUCCESS) return error;
        position = next;
    }
    // Set from the section having been seen, not from Acl::present, so that NO_ACCESS_CONTROL is
    // recorded as an explicit null DACL.
    if (seen[2]) out.control |= SE_DACL_PRESENT;
    if (seen[3]) out.control |= SE_SACL_PRESENT;
    return ERROR_SUCCESS;
}

}  // namespace standin::security
