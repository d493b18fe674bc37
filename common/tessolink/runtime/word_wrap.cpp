/*
 * Wraps text greedily: line breaks are first brought to one form, the text is split at spaces, and
 * words are added to the current line until the next one would pass the width. Finished lines
 * collect in a vector and are joined with CR LF at the end. The UTF-8 form converts, wraps and
 * converts back, so the width counts UTF-16 units in both.
 */
#include "common/tessolink/runtime/word_wrap.h"

#include <vector>

#include "common/tessolink/runtime/string_convert.h"
#include "common/tessolink/runtime/string_util.h"

namespace {

std::u16string NormaliseLineBreaks(const std::u16string& text, bool brToCrlf) {
    std::u16string normal;
    normal.reserve(text.size() + text.size() / 8);
    for (size_t i = 0; i < text.size(); ++i) {
        // Looks back in the source text, not in the output, so an existing CR LF is copied without
        // a second CR.
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) normal += u'\r';
        normal += text[i];
    }
    if (brToCrlf) ReplaceAllW(normal, u"<br>", u"\r\n", 1);
    return normal;
}

// Two spaces in a row give an empty word between them: "a  b" becomes "a", "" and "b".
std::vector<std::u16string> SplitOnSpaces(const std::u16string& text) {
    std::vector<std::u16string> words;
    size_t start = 0;
    for (size_t at = text.find(u' '); at != std::u16string::npos; at = text.find(u' ', start)) {
        words.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    words.push_back(text.substr(start));
    return words;
}

void EraseTrailing(std::u16string& line, const char16_t* chars) {
    size_t keep = line.find_last_not_of(chars);
    line.erase(keep == std::u16string::npos ? 0 : keep + 1);
}

}  // namespace

std::u16string WordWrapText(const std::u16string& text, uint32_t width, bool splitLongWords, bool brToCrlf) {
    if (text.empty() || width < 1) return text;
    std::vector<std::u16string> lines;
    std::u16string line;
    for (std::u16string word : SplitOnSpaces(NormaliseLineBreaks(text, brToCrlf))) {
        // The 1 stands for the joining space and is counted even on an empty line. With width 5,
        // line "ab" and word "cdefgh", the sum 9 is too long, so "ab cd" is stored and "efgh"
        // stays, whose sum of 5 ends the loop.
        while (splitLongWords && line.size() + 1 + word.size() > width) {
            if (line.empty()) {
                lines.push_back(word.substr(0, width));
                word.erase(0, width);
            } else {
                // A full line takes no slice, and no space either: the line must not outgrow the width.
                size_t take = line.size() + 1 < width ? width - (line.size() + 1) : 0;
                if (take > 0) {
                    line += u' ';
                    line.append(word, 0, take);
                }
                lines.push_back(line);
                line.clear();
                word.erase(0, take);
            }
        }
        // With splitLongWords this branch is not reached, because the loop above ends only once
        // the same sum fits.
        if (line.size() + word.size() + 1 > width) {
            lines.push_back(line);
            line = word;
        } else {
            if (!line.empty()) line += u' ';
            line += word;
        }
        bool crlf = word.find(u"\r\n") != std::u16string::npos;
        // A slice can end between CR and LF and leave a rest that starts with a bare LF, hence the
        // second test.
        if (crlf || word.find(u'\n') != std::u16string::npos) {
            // Breaks at the end are removed because the join puts its own CR LF there; a break in
            // the middle of the word stays in the line.
            EraseTrailing(line, crlf ? u"\r\n" : u"\n");
            lines.push_back(line);
            line.clear();
        }
    }
    if (!line.empty()) lines.push_back(line);
    return JoinW(lines, u"\r\n");
}

std::string WordWrapTextUtf8(const std::string& text, uint32_t width, bool splitLongWords, bool brToCrlf) {
    return WStringToUtf8String(WordWrapText(Utf8StringToWString(text), width, splitLongWords, brToCrlf));
}
