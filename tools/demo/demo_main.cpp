// The demo host: loads the library as the tray does and unloads it again.
#include <dlfcn.h>

#include <cstdio>
#include <string>

int main() {
    std::string self(4096, '\0');
    // The library sits beside the demo program.
    void* library = dlopen("libtessolink.so", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::printf("cannot load the library: %s\n", dlerror());
        return 1;
    }
    std::printf("library loaded\n");
    dlclose(library);
    std::printf("library unloaded\n");
    return 0;
}
