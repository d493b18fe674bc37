// Every format handed to TraceWrite or TraceWriteNamed in the library uses only what the trace engine
// knows, so that no argument is skipped and the ones after it shifted.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/test_environment.h"

namespace {

// "" when the format is clean, else what is wrong with it.
std::string CheckTraceFormat(const std::string& format) {
    // Each conversion is read in a fixed order: one pad character, a minus, a width or a star, l
    // or ll, then the letter. For "%-5d" p steps over the minus and the 5 and stops at d. A flag
    // out of this order, such as the plus in "%+d", is taken for the letter and reported.
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        size_t p = i + 1;
        if (p < format.size() && (format[p] == '0' || format[p] == ' ')) ++p;
        if (p < format.size() && format[p] == '-') ++p;
        if (p < format.size() && format[p] == '*') {
            ++p;
        } else {
            while (p < format.size() && format[p] >= '0' && format[p] <= '9') ++p;
        }
        if (p + 1 < format.size() && format[p] == 'l' && format[p + 1] == 'l') {
            p += 2;
        } else if (p < format.size() && format[p] == 'l') {
            ++p;
        }
        if (p >= format.size()) return "format ends inside a conversion";
        const char c = format[p];
        // The w counts only together with an s, so "%wd" falls through to the list of letters,
        // which has no w.
        if (c == 'w' && p + 1 < format.size() && format[p + 1] == 's') {
            ++p;
        } else if (std::string("diuxXpcsS%").find(c) == std::string::npos) {
            return "unknown conversion \"" + format.substr(i, p - i + 1) + "\"";
        }
        // Resumes after the letter; otherwise the second sign of "%%" would be read as the start
        // of a new conversion.
        i = p;
    }
    return "";
}

// Tests the checker itself first, since the scan of the library below proves nothing if the
// checker accepts too much.
TEST(TraceFormatLint, CheckerKnowsTheDialect) {
    const struct {
        const char* format;
        bool clean;
    } cases[] = {
        {"plain", true},
        {"%d %i %u %x %X %p %c %s %S %ws %%", true},
        {"%08X %-5d %*d %lld %ld", true},
        {"% 4d %0-3u", true},
        {"%.2f", false},
        {"%f", false},
        {"%zu", false},
        {"%I64d", false},
        {"%+d", false},
        {"%n", false},
        {"%.*s", false},
        {"%lu%", false},
        {"%wd", false},
        {"%#x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(CheckTraceFormat(c.format).empty(), c.clean) << c.format;
}

std::vector<std::string> SourceFiles() {
    std::vector<std::string> files;
    for (const char* folder : {"/common", "/service"}) {
        for (const std::string& path : testenv::ListFiles(std::string(TESSOLINK_SOURCE_DIR) + folder)) {
            if (path.ends_with(".cpp") || path.ends_with(".h")) files.push_back(path);
        }
    }
    return files;
}

// The arguments of the call whose "(" is at `open`, split at the top-level commas.
std::vector<std::string> CallArguments(const std::string& text, size_t open) {
    // Starts with one empty piece, so an empty pair of parentheses gives one empty argument.
    std::vector<std::string> arguments(1);
    int depth = 0;
    for (size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        // A string or character literal is taken whole, quotes included, so that a comma or
        // parenthesis inside it neither splits nor ends the call. The character after a backslash
        // is stepped over, which keeps an escaped quote from closing the literal.
        if (c == '"' || c == '\'') {
            const size_t start = i;
            for (++i; i < text.size() && text[i] != c; ++i) {
                if (text[i] == '\\') ++i;
            }
            arguments.back() += text.substr(start, i - start + 1);
            continue;
        }
        // The outermost parenthesis is not part of an argument; inner ones are kept, and commas
        // between them do not split. "(a, f(b, c))" gives "a" and " f(b, c)".
        if (c == '(') {
            if (depth++ == 0) continue;
        } else if (c == ')') {
            if (--depth == 0) return arguments;
        } else if (c == ',' && depth == 1) {
            arguments.emplace_back();
            continue;
        }
        arguments.back() += c;
    }
    return arguments;
}

// The text of a sequence of string literals ("a" "b"); false when the argument is anything else.
bool LiteralText(const std::string& argument, std::string& text) {
    text.clear();
    size_t i = 0;
    bool any = false;
    while (i < argument.size()) {
        if (isspace(static_cast<unsigned char>(argument[i]))) {
            ++i;
            continue;
        }
        if (argument[i] != '"') return false;
        for (++i; i < argument.size() && argument[i] != '"'; ++i) {
            // Escapes are copied as written in the source, backslash first, so an escaped quote
            // does not end the literal.
            if (argument[i] == '\\' && i + 1 < argument.size()) text += argument[i++];
            text += argument[i];
        }
        ++i;
        any = true;
    }
    // An empty or blank argument has no literal in it and gives false.
    return any;
}

TEST(TraceFormatLint, EveryTraceWriteInTheLibraryUsesTheDialect) {
    size_t calls = 0;
    for (const std::string& path : SourceFiles()) {
        const std::string text = testenv::ReadFile(path);
        // The number is the position of the format among the arguments, counted from 0; the named
        // form has one argument more before it. The "(" in the search text keeps "TraceWrite("
        // from matching a TraceWriteNamed call.
        for (const auto& [name, formatIndex] : {std::pair<std::string, size_t>{"TraceWrite(", 4},
                                                std::pair<std::string, size_t>{"TraceWriteNamed(", 5}}) {
            for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
                // Skips a longer identifier that merely ends in the name.
                if (at > 0 && (isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_'))
                    continue;
                // On the first line of a file rfind gives npos, and adding 1 wraps it to 0, the
                // start of the text.
                const size_t lineStart = text.rfind('\n', at) + 1;
                const std::string before = text.substr(lineStart, at - lineStart);
                // Declarations, definitions and commented calls have parameters or prose where the
                // format would be.
                if (before.find("void ") != std::string::npos || before.find("//") != std::string::npos)
                    continue;
                const std::vector<std::string> arguments = CallArguments(text, at + name.size() - 1);
                ASSERT_GT(arguments.size(), formatIndex) << path << " at " << at;
                std::string format;
                ASSERT_TRUE(LiteralText(arguments[formatIndex], format))
                    << path << ": the format must be a literal, not " << arguments[formatIndex];
                EXPECT_EQ(CheckTraceFormat(format), "") << path << ": " << format;
                ++calls;
            }
        }
    }
    // Without this the test would pass when the folders were empty or the calls had been renamed.
    EXPECT_GT(calls, 0u) << "the library's own trace lines were not found";
}

}  // namespace
