// Lookups of string resources while another thread registers and takes away a module's table: every
// lookup sees the table whole or not at all.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/mfc/string_resources.h"

namespace {

// The three texts differ, so a lookup that returned another row's text would be counted as wrong.
const standin::StringResource kTable[] = {{100, u"first"}, {200, u"second"}, {300, u"third"}};

TEST(StringResourcesRace, LookupsDuringRegistration) {
    static int module;
    std::atomic<bool> stop{false};
    // The changer registers the table once more after its 2000 rounds and then sets stop, so the
    // table is in place for the last lookup, which expects 5, the length of "first".
    std::thread changer([&] {
        for (int i = 0; i < 2000; ++i) {
            standin::RegisterStringTable(&module, kTable, 3);
            standin::UnregisterStringTable(&module);
        }
        standin::RegisterStringTable(&module, kTable, 3);
        stop = true;
    });
    std::vector<std::thread> readers;
    std::atomic<int> wrong{0};
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            while (!stop) {
                char16_t buffer[16];
                // Length 0 is accepted, because the lookup may fall between removal and the next
                // registration. A text counts as wrong when it was found but is not "second".
                int length = LoadStringW(&module, 200, buffer, 16);
                if (length != 0 && std::u16string(buffer) != u"second") ++wrong;
                CString text;
                if (text.LoadString(300) && text != u"third") ++wrong;
            }
        });
    }
    // The changer must end first, since the readers loop until it sets stop.
    changer.join();
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(wrong.load(), 0);
    char16_t buffer[16];
    EXPECT_EQ(LoadStringW(&module, 100, buffer, 16), 5);
    standin::UnregisterStringTable(&module);
}

}  // namespace
