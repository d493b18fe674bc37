// CreateProcessW: a program placed at a Windows path below the root runs, with its arguments and working
// directory; a missing one fails as on Windows.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/win32/handles.h"
#include "platform/win32/paths.h"
#include "platform/win32/process_create.h"
#include "tests/support/test_environment.h"

namespace {

// A script that writes its working directory and arguments into "out.txt" of that directory.
void InstallScript(const std::u16string& windowsPath) {
    // HostPath turns the Windows path into the file's place on the Linux disk; an empty result
    // would make the commands below act on the wrong path, so the helper stops here.
    std::string linuxPath = standin::HostPath(windowsPath);
    ASSERT_FALSE(linuxPath.empty());
    // The path is cut at its last slash so that just the parent folders are made. The single
    // quotes keep a folder such as "Program Files" one shell word.
    ASSERT_EQ(system(("mkdir -p '" + linuxPath.substr(0, linuxPath.rfind('/')) + "'").c_str()), 0);
    // The stream is a temporary, so the script is flushed and closed before anything runs it. The
    // script writes out.tmp and renames it once complete, so a reader polling out.txt can't catch
    // half the text. The brackets make stray blanks or empty arguments visible.
    std::ofstream(linuxPath) << "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > out.tmp && mv out.tmp out.txt\n";
    ASSERT_EQ(chmod(linuxPath.c_str(), 0755), 0);
}

// CreateProcessW returns without waiting for the script, so the file is polled: 500 tries, 10 ms
// apart, about 5 s in all. An empty string means that no output came.
std::string AwaitOutput(const std::string& path) {
    for (int i = 0; i < 500; ++i) {
        std::string text = testenv::ReadFile(path);
        if (!text.empty()) return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

TEST(CreateProcess, StartsTheProgramAtItsMappedPathWithItsArguments) {
    const std::u16string folder = u"C:\\Program Files\\Talmora\\KesvaClient";
    InstallScript(folder + u"\\KesvaClient.exe");
    // The quotes hold the path together across its blank. The double blank between the arguments
    // and the one at the end must not turn into empty arguments.
    std::u16string commandLine = u"\"" + folder + u"\\KesvaClient.exe\" --auto_login  --vpn_type=4 ";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                               folder.c_str(), &startup, &info));
    EXPECT_NE(info.dwProcessId, 0u);
    EXPECT_TRUE(CloseHandle(info.hProcess));
    EXPECT_TRUE(CloseHandle(info.hThread));
    std::string directory = standin::HostPath(folder);
    EXPECT_EQ(AwaitOutput(directory + "/out.txt"), directory + "\n[--auto_login]\n[--vpn_type=4]\n");

    auto calls = standin::process_control::CreatedProcesses();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].commandLine, commandLine);
    EXPECT_EQ(calls[0].creationFlags, DETACHED_PROCESS);
    EXPECT_EQ(calls[0].error, 0u);
}

TEST(CreateProcess, MissingProgramOrFolderFailsWithTheWindowsErrors) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::u16string missing = u"\"C:\\Nowhere\\KesvaClient.exe\"";
    EXPECT_FALSE(CreateProcessW(nullptr, missing.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // The program exists this time, so the failure can come only from the working directory.
    InstallScript(u"C:\\Apps\\tool.exe");
    std::u16string present = u"C:\\Apps\\tool.exe";
    EXPECT_FALSE(CreateProcessW(nullptr, present.data(), nullptr, nullptr, FALSE, 0, nullptr, u"C:\\Gone", &startup,
                                &info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
    EXPECT_FALSE(CreateProcessW(nullptr, present.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // Failed calls are recorded too: one for each of the three attempts above.
    EXPECT_EQ(standin::process_control::CreatedProcesses().size(), 3u);
}

}  // namespace
