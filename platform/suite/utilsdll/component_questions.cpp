/*
 * Keeps the asked questions in one process-wide window behind a mutex: recording adds to it, and
 * the reading side takes a snapshot or empties it. Each access holds the lock throughout, so
 * threads cannot interleave within one.
 */
#include "platform/suite/utilsdll/component_questions.h"

#include <mutex>
#include <vector>

#include "platform/suite/utilsdll/test_control.h"
#include "platform/win32/recent_records.h"

namespace standin::utilsdll {
namespace {

size_t QuestionBytes(const std::string& question) {
    return TextBytes(question);
}

struct Questions {
    std::mutex mutex;
    RecentRecords<std::string> asked{QuestionBytes};  // guarded by mutex
};

// Built on first use, which the language makes thread-safe, so it is ready even for a call during
// static initialisation.
Questions& TheQuestions() {
    static Questions questions;
    return questions;
}

}  // namespace

void RecordComponentQuestion(std::string question) {
    std::lock_guard<std::mutex> lock(TheQuestions().mutex);
    TheQuestions().asked.Add(std::move(question));
}

std::vector<std::string> ComponentQuestions() {
    std::lock_guard<std::mutex> lock(TheQuestions().mutex);
    return TheQuestions().asked.Snapshot();
}

void ClearComponentQuestions() {
    std::lock_guard<std::mutex> lock(TheQuestions().mutex);
    TheQuestions().asked.Clear();
}

}  // namespace standin::utilsdll
