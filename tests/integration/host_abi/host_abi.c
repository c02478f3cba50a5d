/* A host program in C: binds the framework's exports by name from the library file and uses them
 * the way a host does. Exits 0 when every answer is as expected. */
#define _XOPEN_SOURCE 700
#include <dlfcn.h>
#include <ftw.h>
#include <libgen.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* These function types must agree with the library's exports in argument order and width. dlsym
   hands back a bare address, so neither compiler nor linker can notice a mismatch. The flags are
   one byte wide, and the checks below compare them with exactly 1 or 0. */
typedef uint8_t TBool;
typedef TBool (*RegContextFn)(const char*, void*);
typedef TBool (*UnRegContextFn)(const char*, void*);
typedef void* (*GetContextFn)(const char*);
typedef TBool (*SetControlParamsFn)(const char*, const char*, const char*, const char*);
typedef TBool (*GetControlParamsFn)(const char*, const char*, const char*, const char*, char*);
typedef void (*WriteLogFn)(const char*);
typedef TBool (*InitWebCoreFn)(uintptr_t, TBool, uintptr_t, const char*);

/* 5 MiB. GetControlParams is given no buffer size, so the caller has to bring a buffer large
   enough for whatever value comes back. */
#define VALUE_BUFFER 0x500000

static int failures = 0;

/* A failed check is counted and the run goes on, so one run reports every wrong answer. The count
   decides the exit code at the end of run. */
static void check(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

/* A missing export ends the process at once with exit code 1, so callers can use the result
   without testing it. */
static void* bind(void* lib, const char* name) {
    void* p = dlsym(lib, name);
    if (!p) {
        fprintf(stderr, "export %s missing\n", name);
        exit(1);
    }
    return p;
}

/* Whether the framework's log of today (beside the library, in "Temp") holds the line. */
static int log_contains(const char* libPath, const char* line) {
    /* dirname may write into its argument and return a pointer into it, hence the private copy,
       which has to live as long as dir is used. */
    char folder[4096 + 32];
    snprintf(folder, sizeof folder, "%s", libPath);
    char* dir = dirname(folder);
    time_t now = time(NULL);
    struct tm tm;
    localtime_r(&now, &tm);
    char path[4096 + 64];
    /* tm_year counts from 1900 and tm_mon from 0, so month 0 is printed as 01. The name uses local
       time. */
    snprintf(path, sizeof path, "%s/Temp/Portico[%04d-%02d-%02d].log", dir, tm.tm_year + 1900, tm.tm_mon + 1,
             tm.tm_mday);
    FILE* f = fopen(path, "rb");
    /* A log that does not exist counts as a line not found. */
    if (!f) return 0;
    /* Static because a megabyte is too much to put on the stack. fgets fills it one line at a
       time, and the search stops at the first hit. */
    static char text[1 << 20];
    int found = 0;
    while (!found && fgets(text, sizeof text, f)) found = strstr(text, line) != NULL;
    fclose(f);
    return found;
}

static int run(const char* libPath);

/* The library is loaded from a copy in a fresh folder: its log goes beside it, not into the build. */
static int copy_file(const char* from, const char* to) {
    FILE* in = fopen(from, "rb");
    FILE* out = in ? fopen(to, "wb") : NULL;
    /* If the source cannot be opened, the target is not created either, and both the loop and the
       error test are skipped. */
    int ok = in && out;
    char buf[1 << 16];
    for (size_t n; ok && (n = fread(buf, 1, sizeof buf, in)) > 0;) ok = fwrite(buf, 1, n, out) == n;
    /* fread returns 0 both at the end of the file and on a read error. Only ferror tells them
       apart. */
    ok = ok && !ferror(in);
    if (in) fclose(in);
    /* Buffered bytes may reach the disk only at fclose, so a full disk can show up here after
       every fwrite succeeded. */
    if (out && fclose(out) != 0) ok = 0;
    return ok;
}

static int remove_entry(const char* path, const struct stat* st, int type, struct FTW* ftw) {
    (void)st, (void)type, (void)ftw;
    return remove(path);
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: host_abi <path of libHostcore.so>\n");
        return 2;
    }
    const char* tmp = getenv("TMPDIR");
    char folder[4096];
    /* An unset or an empty TMPDIR both fall back to /tmp. */
    snprintf(folder, sizeof folder, "%s/host_abi-XXXXXX", tmp && *tmp ? tmp : "/tmp");
    char libPath[4096 + 32];
    /* mkdtemp replaces the X's in folder itself, so libPath can only be built after this call. */
    if (!mkdtemp(folder)) {
        perror("mkdtemp");
        return 1;
    }
    snprintf(libPath, sizeof libPath, "%s/libHostcore.so", folder);
    if (!copy_file(argv[1], libPath)) {
        fprintf(stderr, "cannot copy %s to %s\n", argv[1], libPath);
        nftw(folder, remove_entry, 8, FTW_DEPTH | FTW_PHYS);
        return 1;
    }
    int status = run(libPath);
    /* FTW_DEPTH visits a folder's contents before the folder, which remove needs because it
       deletes only empty folders. FTW_PHYS keeps the walk from following symbolic links out of the
       tree. The log that run has just read goes too. */
    nftw(folder, remove_entry, 8, FTW_DEPTH | FTW_PHYS);
    return status;
}

static int run(const char* libPath) {
    /* RTLD_NOW makes an unresolved symbol fail here rather than at a later call. RTLD_LOCAL keeps
       the library's names out of the global scope, so they are reached through dlsym on this
       handle. */
    void* lib = dlopen(libPath, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    static const char* const kExports[] = {
        "NativeResourceRequire", "NativeLoadResource", "CallRegisterFun", "UpdateApp", "GetUpdateRequestInfo",
        "WriteLog", "GetAppContext", "FormShowModal", "SetControlParams", "GetControlParams", "AppTerminate",
        "GetContext", "UnRegContext", "RegContext", "GetMainHandle", "GetWebCoreForm", "AppRun", "InitMainForm",
        "InitWebCore", "InitApplication"};
    /* Only presence is tested here, also for the exports that are not called below. */
    for (size_t i = 0; i < sizeof kExports / sizeof kExports[0]; ++i) bind(lib, kExports[i]);

    InitWebCoreFn InitWebCore = (InitWebCoreFn)bind(lib, "InitWebCore");
    RegContextFn RegContext = (RegContextFn)bind(lib, "RegContext");
    UnRegContextFn UnRegContext = (UnRegContextFn)bind(lib, "UnRegContext");
    GetContextFn GetContext = (GetContextFn)bind(lib, "GetContext");
    SetControlParamsFn SetControlParams = (SetControlParamsFn)bind(lib, "SetControlParams");
    GetControlParamsFn GetControlParams = (GetControlParamsFn)bind(lib, "GetControlParams");
    WriteLogFn WriteLog = (WriteLogFn)bind(lib, "WriteLog");

    /* The title set here is read back further down as Portico / System / Title. */
    check(InitWebCore(0, 0, 0, "{\"apptitle\":\"C host\",\"browser\":{\"enabledebuglog\":true}}") == 1,
          "InitWebCore");

    int context = 42, other = 7;
    check(RegContext("MivoContext", &context) == 1, "RegContext first");
    /* A taken name is refused, and the lookup on the next line shows that the first pointer stayed
       in place. */
    check(RegContext("MivoContext", &other) == 0, "RegContext taken name");
    check(GetContext("MivoContext") == &context, "GetContext");
    check(GetContext("Unknown") == NULL, "GetContext unknown");

    char* value = malloc(VALUE_BUFFER);
    /* The marker shows whether a call that answers 0 has written to the buffer. */
    memset(value, '#', 16);
    check(GetControlParams("HostCfg", "Sec", "Key", "d", value) == 0, "GetControlParams unknown configuration");
    check(value[0] == '#', "buffer untouched");
    /* Non-ASCII text, an equals sign and a semicolon must come back byte for byte. */
    check(SetControlParams("HostCfg", "Sec", "Key", "值=1;") == 1, "SetControlParams");
    check(GetControlParams("HostCfg", "Sec", "Key", "d", value) == 1 && strcmp(value, "值=1;") == 0,
          "GetControlParams value");
    /* Once the configuration exists, a missing key answers 1 and yields the default. An unknown
       configuration, as above, answers 0 and writes nothing. */
    check(GetControlParams("HostCfg", "Sec", "Other", "d", value) == 1 && strcmp(value, "d") == 0,
          "GetControlParams default");
    check(GetControlParams("Portico", "System", "Title", "", value) == 1 && strcmp(value, "C host") == 0,
          "published title");

    char line[128];
    /* The process id makes the line distinct from those of other runs. */
    snprintf(line, sizeof line, "host_abi line from pid %ld", (long)getpid());
    WriteLog(line);
    /* A null line must be tolerated: a crash here would end the program before the remaining
       checks. */
    WriteLog(NULL);
    check(log_contains(libPath, line), "WriteLog line in the daily log");

    /* The pointer passed is not the registered one, yet the name is removed: the entry is found by
       name alone. */
    check(UnRegContext("MivoContext", &other) == 1, "UnRegContext");
    check(GetContext("MivoContext") == NULL, "GetContext after UnRegContext");

    free(value);
    if (failures == 0) printf("host_abi: all exports answered as expected\n");
    return failures == 0 ? 0 : 1;
}
