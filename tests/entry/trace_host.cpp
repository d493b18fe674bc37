// Loads the library from beside this program and unloads it again: its load hook opens the trace and
// writes the load lines, its unload hook closes the trace.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 2;
    std::string path(self, static_cast<size_t>(n));
    path = path.substr(0, path.find_last_of('/') + 1) + "libtessolink.so";
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), dlerror());
        return 1;
    }
    dlclose(library);
    return 0;
}
