// Which token prompt a push approval closes: the open one of its generation, one still to open, never a
// prompt of a generation that has already ended.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/tessolink/tray/token_prompt_cancel.h"

namespace {

using tessolink::tray::TokenPromptCancel;

TEST(TokenPromptCancel, ACancelClosesOnlyThePromptOfItsGeneration) {
    // Steps: "o<g>" a prompt of generation g opens (expect: closed at once?), "c<g>" a cancel tagged g
    // (expect: the open prompt closes now?), "e" the open prompt ends.
    struct Step {
        char what;
        DWORD generation;
        bool expected;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"while open", {{'o', 1, false}, {'c', 1, true}, {'e', 0, false}}},
        {"before it opens", {{'c', 1, false}, {'o', 1, true}, {'e', 0, false}}},
        {"kept for one prompt only", {{'c', 1, false}, {'o', 1, true}, {'e', 0, false}, {'o', 1, false}}},
        {"after its prompt ended", {{'o', 1, false}, {'e', 0, false}, {'c', 1, false}, {'o', 1, false}}},
        {"an older generation", {{'c', 1, false}, {'o', 2, false}, {'c', 1, false}, {'c', 2, true}}},
        {"the next push prompt", {{'o', 1, false}, {'e', 0, false}, {'c', 2, false}, {'o', 2, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TokenPromptCancel cancel;
        int index = 0;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(index++);
            if (step.what == 'o') {
                EXPECT_EQ(cancel.Open(step.generation), step.expected);
            } else if (step.what == 'c') {
                EXPECT_EQ(cancel.Cancel(step.generation), step.expected);
            } else {
                cancel.Close();
            }
        }
    }
}

}  // namespace
