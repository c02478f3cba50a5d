/* A host program in C, as a host uses the framework: loads libHostcore.so by name from its own
 * folder, starts it on the manifest of its folder, opens the first window and runs the
 * loop. The test that starts it ends it. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

typedef uint8_t TBool;
typedef struct {
    void* code;
    void* data;
} TEvent;
typedef TBool (*InitWebCoreFn)(uintptr_t, TBool, uintptr_t, const char*);
typedef uintptr_t (*InitMainFormFn)(TBool, void*, TEvent, const char*);
typedef void (*AppRunFn)(void);
typedef uintptr_t (*GetMainHandleFn)(void);

int main(void) {
    /* The path is spelled out: a sanitizer's dlopen would search its own run path, not ours. */
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 32);
    if (n <= 0) return 1;
    path[n] = 0;
    char* slash = strrchr(path, '/');
    strcpy(slash + 1, "libHostcore.so");
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    InitWebCoreFn InitWebCore = (InitWebCoreFn)dlsym(lib, "InitWebCore");
    InitMainFormFn InitMainForm = (InitMainFormFn)dlsym(lib, "InitMainForm");
    AppRunFn AppRun = (AppRunFn)dlsym(lib, "AppRun");
    GetMainHandleFn GetMainHandle = (GetMainHandleFn)dlsym(lib, "GetMainHandle");
    if (!InitWebCore || !InitMainForm || !AppRun || !GetMainHandle) return 2;
    TEvent none = {0, 0};
    if (InitMainForm(1, 0, none, 0) != 0) return 3; /* not started yet */
    if (!InitWebCore(0, 0, 0, 0)) return 4;
    uintptr_t window = InitMainForm(1, 0, none, 0);
    printf("window=%lu hub=%lu\n", (unsigned long)window, (unsigned long)GetMainHandle());
    fflush(stdout);
    if (window == 0) return 5;
    AppRun();
    return 0;
}
