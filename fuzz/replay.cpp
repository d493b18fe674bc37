// Replays a libFuzzer corpus without libFuzzer: every file named on the command line, or every file in a
// folder named there, goes once through the harness.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Feeds file contents to the one harness linked in, which must define this entry point; a check
// that aborts there ends the whole run at that input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

int RunFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return 1;
}

// Gives the number of inputs run, added up over subfolders, or -1 as soon as a path cannot be
// examined.
int RunPath(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        std::fprintf(stderr, "replay: %s not found\n", path.c_str());
        return -1;
    }
    if (!S_ISDIR(info.st_mode)) return RunFile(path);
    int count = 0;
    DIR* dir = opendir(path.c_str());
    while (dirent* entry = dir != nullptr ? readdir(dir) : nullptr) {
        // Skipping names with a leading dot leaves out hidden files and also "." and "..", which
        // would make the recursion endless.
        if (entry->d_name[0] == '.') continue;
        int n = RunPath(path + "/" + entry->d_name);
        if (n < 0) return n;
        count += n;
    }
    if (dir != nullptr) closedir(dir);
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    int total = 0;
    for (int i = 1; i < argc; ++i) {
        int n = RunPath(argv[i]);
        if (n < 0) return 1;
        total += n;
    }
    std::printf("replayed %d inputs\n", total);
    // A run that found no input counts as failed, so an empty folder gives exit code 1.
    return total > 0 ? 0 : 1;
}
