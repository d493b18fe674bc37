/*
 * Checks the pieces of a trace line without opening a log: the prefix with its time, id and field
 * blocks, the rows of a hex dump, and the header written at rotation. The composers for prefix,
 * time and dump fill a caller's buffer and return a length, from which the tests build strings.
 * Fixed times and ids make the results comparable character by character.
 */
#include "common/tessolink/runtime/trace_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/tessolink/runtime/trace_log.h"
#include "common/tessolink/runtime/trace_rotation_header.h"

namespace {

using namespace tessolink::trace;

// Composes one prefix with a fixed time, process and thread, so that a case differs just in its
// flags and texts.
std::string Prefix(uint64_t flags, const char* ident, const char* name, int line, const char* level) {
    static const TraceTime time{2024, 1, 2, 3, 4, 5, 6, 3600};
    LinePrefix prefix;
    prefix.flags = flags;
    prefix.time = &time;
    prefix.processId = 4321;
    prefix.threadId = 87;
    prefix.ident = ident;
    // A null ident goes with length 0; strlen must not be given a null pointer.
    prefix.identLength = ident != nullptr ? std::strlen(ident) : 0;
    prefix.name = name;
    prefix.line = line;
    prefix.levelText = level;
    char out[kPrefixCapacity];
    // The composer has filled the buffer by the time the string is constructed, since arguments
    // are evaluated before the call. The length decides where the text ends, not a terminator.
    return std::string(out, ComposeLinePrefix(prefix, out));
}

TEST(TraceLine, PrefixLayoutTable) {
    const std::string time = "[2024-01-02 03:04:05.0000006 UTC+01:00] ";
    // Bits 16 to 21 drop, in order, the time, process id, thread id, ident, name with line, and
    // level. A missing name still leaves its blank, hence two blanks in "tessolink  504". When
    // ident, name and level are all absent the second bracket vanishes, and the line number with
    // it. A name may have 64 characters: one of 65 becomes 61 and three dots. A level is cut at 16
    // without a mark.
    const struct {
        const char* name;
        std::string got;
        std::string want;
    } cases[] = {
        {"library flags", Prefix(0x1FF, "tessolink", nullptr, 504, "   info"),
         time + "[4321:87] [tessolink  504    info] "},
        {"with a name", Prefix(0x1FF, "tessolink", "Connect", 7, "  debug"),
         time + "[4321:87] [tessolink Connect 7   debug] "},
        {"bit 20", Prefix(0x1FF | 0x100000, "tessolink", "Connect", 7, "   info"),
         time + "[4321:87] [tessolink    info] "},
        {"bit 21", Prefix(0x1FF | 0x200000, "tessolink", nullptr, 8, "   info"),
         time + "[4321:87] [tessolink  8] "},
        {"bit 19", Prefix(0x1FF | 0x80000, "tessolink", nullptr, 8, "   info"),
         time + "[4321:87] [ 8    info] "},
        {"bits 19 20 21", Prefix(0x1FF | 0x380000, "tessolink", "n", 8, "   info"), time + "[4321:87] "},
        {"no ident no name no level", Prefix(0x1FF, nullptr, nullptr, 8, nullptr), time + "[4321:87] "},
        {"only a name", Prefix(0x1FF, nullptr, "fn", 8, ""), time + "[4321:87] [fn 8] "},
        {"bit 16", Prefix(0x1FF | 0x10000, "tessolink", nullptr, 1, "  error"),
         "[4321:87] [tessolink  1   error] "},
        {"bit 17", Prefix(0x1FF | 0x30000, "tessolink", nullptr, 1, "  error"),
         "[:87] [tessolink  1   error] "},
        {"bit 18", Prefix(0x1FF | 0x50000, "tessolink", nullptr, 1, "  error"),
         "[4321:] [tessolink  1   error] "},
        {"bits 16 to 23", Prefix(0x1FF | 0xFF0000, "tessolink", "n", 1, "  error"), ""},
        {"bits 16 17 18 only", Prefix(0x1FF | 0x70000, "tessolink", nullptr, 1, "  error"),
         "[tessolink  1   error] "},
        {"name of 64", Prefix(0x10000 | 0x60000, "t", std::string(64, 'n').c_str(), 1, nullptr),
         "[t " + std::string(64, 'n') + " 1] "},
        {"name of 65", Prefix(0x10000 | 0x60000, "t", std::string(65, 'n').c_str(), 1, nullptr),
         "[t " + std::string(61, 'n') + "... 1] "},
        {"level of 17", Prefix(0x10000 | 0x60000, "t", nullptr, 1, "0123456789abcdefg"),
         "[t  1 0123456789abcdef] "},
        {"negative line", Prefix(0x10000 | 0x60000, "t", nullptr, -3, "x"), "[t  -3 x] "},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(TraceLine, TimeFieldSignsAndFraction) {
    // The fraction has seven digits, so 6 prints as .0000006. The zone offset is in seconds, and
    // its sign is split off before hours and minutes are taken: -34200 gives -09:30.
    const struct {
        TraceTime time;
        std::string want;
    } cases[] = {
        {{2024, 1, 2, 3, 4, 5, 6, 3600}, "[2024-01-02 03:04:05.0000006 UTC+01:00] "},
        {{1999, 12, 31, 23, 59, 59, 9999999, 0}, "[1999-12-31 23:59:59.9999999 UTC+00:00] "},
        {{2024, 7, 1, 0, 0, 0, 0, -5 * 3600}, "[2024-07-01 00:00:00.0000000 UTC-05:00] "},
        {{2024, 7, 1, 0, 0, 0, 1234567, 5 * 3600 + 45 * 60}, "[2024-07-01 00:00:00.1234567 UTC+05:45] "},
        {{2024, 7, 1, 0, 0, 0, 0, -(9 * 3600 + 30 * 60)}, "[2024-07-01 00:00:00.0000000 UTC-09:30] "},
    };
    for (const auto& c : cases) {
        char out[64];
        EXPECT_EQ(std::string(out, ComposeTimeField(c.time, out)), c.want);
    }
}

TEST(TraceLine, DumpRowsPadPastTheEnd) {
    unsigned char data[33];
    for (int i = 0; i < 33; ++i) data[i] = static_cast<unsigned char>(0x41 + i);
    // These four sit on both sides of the printable range: 1F and 7F show as dots, 20 and 7E as
    // themselves.
    data[1] = 0x1F;
    data[2] = 0x7F;
    data[3] = 0x20;
    data[4] = 0x7E;
    char out[kDumpRowSize];
    EXPECT_EQ(std::string(out, ComposeDumpRow(data, 33, 0, out)),
              "00000000  41 1F 7F 20 7E 46 47 48 49 4A 4B 4C 4D 4E 4F 50   A.. ~FGHIJKLMNOP\r\n");
    // Byte 32 is 0x41 + 32 = 0x61, the letter a, alone in its row. The 15 absent bytes take three
    // blanks each and two more separate the columns, so the text column stays aligned.
    EXPECT_EQ(std::string(out, ComposeDumpRow(data, 33, 32, out)),
              "00000020  61 " + std::string(15 * 3 + 2, ' ') + "a\r\n");
    EXPECT_EQ(std::string(out, ComposeDumpHeader(33, out)), " length=33\r\n");
    const std::string full(out, ComposeDumpRow(data, 33, 16, out));
    // A full row fills the buffer exactly: 8 digits, 2 blanks, 48 for the bytes, 2 blanks, 16
    // characters, CR LF, 78 in all. No terminator would fit.
    EXPECT_EQ(full.size(), kDumpRowSize);
}

TEST(TraceLine, RotationHeaderIsTheRunTimeLibrarysPrintf) {
    // The values differ from field to field, so two swapped arguments would show, and the small
    // ones prove the zero padding: month 3 prints as 03, millisecond 89 as 089.
    RotationHeader header;
    header.zoneName = "CET";
    header.buildStamp = "Jan  2 2024 10:11:12";
    header.secondsSinceStart = 4567;
    header.year = 2024;
    header.month = 3;
    header.day = 4;
    header.hour = 5;
    header.minute = 6;
    header.second = 7;
    header.millisecond = 89;
    header.flags = 0x1FF;
    header.sizeMB = 512;
    header.memory = reinterpret_cast<const void*>(uintptr_t{0xAB12});
    EXPECT_EQ(
        FormatRotationHeader(header),
        "(Time Zone: CET) (Jan  2 2024 10:11:12, 4567s) log rotated at 2024-03-04 05:06:07.089 type: 0x1ff "
        "size: 512 memory: 0x000000000000AB12\r\n");
    // A null pointer must give sixteen zeros too, where glibc's own "%p" would print (nil).
    header.memory = nullptr;
    EXPECT_NE(FormatRotationHeader(header).find("memory: 0x0000000000000000\r\n"), std::string::npos);
}

}  // namespace
