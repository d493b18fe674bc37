#include "common/tessolink/session/info_xml_guard.h"

#include <algorithm>
#include <cstring>

namespace tessolink::session {
namespace {

// How many bytes TinyXML takes as one character in UTF-8 mode, by lead byte.
int Utf8CharLength(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 1;
}

bool IsSpace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
bool IsAsciiAlpha(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// TinyXML takes every byte from 127 up as a letter.
bool IsNameStart(unsigned char c) {
    return IsAsciiAlpha(c) || c >= 127 || c == '_';
}
bool IsNameChar(unsigned char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
}

// One walk of the text in one encoding mode. Every member returns false where TinyXML stops parsing.
class NestingScan {
public:
    NestingScan(const char* text, size_t size, bool utf8FromDeclaration)
        : p_(reinterpret_cast<const unsigned char*>(text)),
          end_(p_ + size),
          utf8FromDeclaration_(utf8FromDeclaration) {}

    int Run() {
        static const unsigned char kBom[] = {0xEF, 0xBB, 0xBF};
        if (Starts(kBom, 3)) utf8_ = true;
        SkipSpace();
        // Document level: one node after another while each begins with '<'.
        while (p_ < end_ && depth_ == 0) {
            if (*p_ != '<') return deepest_;
            bool declaration = StartsNoCase("<?xml");
            if (!Node()) return deepest_;
            if (declaration && utf8FromDeclaration_) utf8_ = true;
            // Inside an element: its content, until the nesting returns to the document level.
            while (depth_ > 0) {
                if (!Content()) return deepest_;
            }
            SkipSpace();
        }
        return deepest_;
    }

private:
    bool Starts(const unsigned char* text, size_t n) const {
        return static_cast<size_t>(end_ - p_) >= n && std::memcmp(p_, text, n) == 0;
    }
    bool Starts(const char* text) const {
        return Starts(reinterpret_cast<const unsigned char*>(text), std::strlen(text));
    }
    bool StartsNoCase(const char* text) const {
        size_t n = std::strlen(text);
        if (static_cast<size_t>(end_ - p_) < n) return false;
        for (size_t i = 0; i < n; ++i) {
            unsigned char c = p_[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
            if (c != static_cast<unsigned char>(text[i])) return false;
        }
        return true;
    }

    void SkipSpace() {
        static const unsigned char kMarks[3][3] = {
            {0xEF, 0xBB, 0xBF}, {0xEF, 0xBF, 0xBE}, {0xEF, 0xBF, 0xBF}};
        while (p_ < end_) {
            if (utf8_ && (Starts(kMarks[0], 3) || Starts(kMarks[1], 3) || Starts(kMarks[2], 3))) {
                p_ += 3;
            } else if (IsSpace(*p_)) {
                ++p_;
            } else {
                break;
            }
        }
    }

    // One character of text as TinyXML steps over it.
    void StepChar() {
        size_t step = utf8_ ? static_cast<size_t>(Utf8CharLength(*p_)) : 1;
        p_ = static_cast<size_t>(end_ - p_) > step ? p_ + step : end_;
    }

    // Text up to `stop`, stepping by characters; false when the text ends first.
    bool TextUntil(unsigned char stop) {
        while (p_ < end_ && *p_ != stop) StepChar();
        return p_ < end_;
    }

    bool SkipPast(const char* marker) {
        const unsigned char* found = std::search(p_, end_, marker, marker + std::strlen(marker));
        if (found == end_) return false;
        p_ = found + std::strlen(marker);
        return true;
    }

    bool Name() {
        if (p_ >= end_ || !IsNameStart(*p_)) return false;
        while (p_ < end_ && IsNameChar(*p_)) ++p_;
        return true;
    }

    // name = value, the value quoted or bare.
    bool Attribute() {
        SkipSpace();
        if (!Name()) return false;
        SkipSpace();
        if (p_ >= end_ || *p_ != '=') return false;
        ++p_;
        SkipSpace();
        if (p_ >= end_) return false;
        if (*p_ == '"' || *p_ == '\'') {
            unsigned char quote = *p_++;
            if (!TextUntil(quote)) return false;
            ++p_;
            return p_ < end_;
        }
        while (p_ < end_ && !IsSpace(*p_) && *p_ != '/' && *p_ != '>') {
            if (*p_ == '"' || *p_ == '\'') return false;
            ++p_;
        }
        return p_ < end_;
    }

    bool Declaration() {
        p_ += 5;
        while (p_ < end_) {
            if (*p_ == '>') {
                ++p_;
                return true;
            }
            SkipSpace();
            if (StartsNoCase("version") || StartsNoCase("encoding") || StartsNoCase("standalone")) {
                if (!Attribute()) return false;
            } else {
                while (p_ < end_ && *p_ != '>' && !IsSpace(*p_)) ++p_;
            }
        }
        return false;
    }

    // A start tag. The element counts from here: TinyXML is one call deeper while it reads the tag, and
    // stays so for the element's content.
    bool Element() {
        deepest_ = std::max(deepest_, depth_ + 1);
        ++p_;
        SkipSpace();
        if (!Name()) return false;
        while (p_ < end_) {
            SkipSpace();
            if (p_ >= end_) return false;
            if (*p_ == '/') {
                if (p_ + 1 >= end_ || p_[1] != '>') return false;
                p_ += 2;
                return true;
            }
            if (*p_ == '>') {
                ++p_;
                ++depth_;
                return true;
            }
            if (!Attribute()) return false;
        }
        return false;
    }

    // The node that begins with the '<' at the current position.
    bool Node() {
        if (StartsNoCase("<?xml")) return Declaration();
        if (Starts("<!--")) {
            p_ += 4;
            return SkipPast("-->");
        }
        if (Starts("<![CDATA[")) {
            p_ += 9;
            return SkipPast("]]>");
        }
        if (p_ + 1 < end_ && IsNameStart(p_[1])) return Element();
        return SkipPast(">");
    }

    // One step of an element's content: text, an end tag or a child node.
    bool Content() {
        SkipSpace();
        if (p_ >= end_) return false;
        if (*p_ != '<') return TextUntil('<');
        if (Starts("</")) {
            --depth_;
            return SkipPast(">");
        }
        return Node();
    }

    const unsigned char* p_;
    const unsigned char* end_;
    bool utf8FromDeclaration_;
    bool utf8_ = false;
    int depth_ = 0;
    int deepest_ = 0;
};

}  // namespace

int InfoXmlNestingBound(const char* text, size_t size) {
    if (text == nullptr) return 0;
    return std::max(NestingScan(text, size, false).Run(), NestingScan(text, size, true).Run());
}

bool InfoXmlWithinLimits(const char* text, size_t size) {
    return size <= kInfoXmlMaxSize && InfoXmlNestingBound(text, size) <= kInfoXmlMaxDepth;
}

}  // namespace tessolink::session
