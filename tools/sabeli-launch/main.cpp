// sabeli-launch: the handler a browser runs for a "sabeli:" link. It loads
// the launcher library from its own folder, as any host would, and asks it
// to start the robot with the link's text; `--register` and `--unregister`
// install and remove the handler for the user.
#include "LaunchUrl.h"

#include "launcher/Launcher.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <climits>
#include <dlfcn.h>
#include <unistd.h>

namespace {

const char kUsage[] = "usage: sabeli-launch URL | --register | --unregister\n"
                      "  URL: sabeli:TEXT, TEXT percent-encoded (sabeli:tbid=SHOP starts the robot for SHOP)\n";

// Returns the running program's folder with its trailing "/", or "./" if /proc/self/exe can't be
// read. readlink writes no NUL, so the string is built from n.
std::string ownFolder() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "./";
    const std::string self(path, size_t(n));
    // With no "/" in the path, npos + 1 wraps to 0 and the result is empty.
    return self.substr(0, self.rfind('/') + 1);
}

// Owns a dlopen handle and closes it on destruction. RTLD_NOW resolves every symbol at load, so a
// missing dependency fails here; on failure the handle is null and each entry() quietly returns
// null.
class Library {
public:
    explicit Library(const std::string &path) : m_handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (!m_handle)
            std::fprintf(stderr, "sabeli-launch: %s\n", dlerror());
    }
    ~Library() {
        if (m_handle)
            dlclose(m_handle);
    }
    template <typename F> F *entry(const char *name) const {
        F *f = m_handle ? reinterpret_cast<F *>(dlsym(m_handle, name)) : nullptr;
        // A missing symbol is reported only when the library did load, since a failed load was
        // already printed.
        if (m_handle && !f)
            std::fprintf(stderr, "sabeli-launch: the library has no %s\n", name);
        return f;
    }

private:
    void *m_handle;
};

// Runs a no-argument export and returns exit code 1 if it is missing or returns anything other
// than SABELI_S_OK.
int registration(const Library &library, const char *name) {
    auto *run = library.entry<SabeliResult()>(name);
    if (!run)
        return 1;
    const SabeliResult r = run();
    if (r != SABELI_S_OK) {
        std::fprintf(stderr, "sabeli-launch: %s failed: 0x%08X\n", name, unsigned(r));
        return 1;
    }
    return 0;
}

int start(const Library &library, const std::string &text) {
    auto *getObject = library.entry<SabeliResult(const char *, SabeliBoot **)>("DllGetClassObject");
    if (!getObject)
        return 1;
    SabeliBoot *boot = nullptr;
    const SabeliResult r = getObject(SABELI_BOOT_PROGID, &boot);
    if (r != SABELI_S_OK || !boot) {
        std::fprintf(stderr, "sabeli-launch: no object: 0x%08X\n", unsigned(r));
        return 1;
    }
    // The result of Startup isn't looked at; the exit code is 0 once the object was obtained.
    boot->lpVtbl->Startup(boot, text.c_str());
    boot->lpVtbl->Release(boot);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string arg = argv[1];
    if (arg == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    std::string text;
    // Registration arguments skip the link parsing, so text stays empty for them.
    const bool isRegistration = arg == "--register" || arg == "--unregister";
    if (!isRegistration) {
        switch (launch::textOfUrl(arg, text)) {
        case launch::UrlProblem::None: break;
        case launch::UrlProblem::NotOurScheme:
            std::fprintf(stderr, "sabeli-launch: not a " SABELI_URL_SCHEME ": link\n%s", kUsage);
            return 2;
        case launch::UrlProblem::TooLong:
            std::fprintf(stderr, "sabeli-launch: the link is longer than %d bytes\n", SABELI_MAX_PARAMS);
            return 2;
        case launch::UrlProblem::HoldsNul:
            std::fputs("sabeli-launch: the link's text holds a NUL byte\n", stderr);
            return 2;
        }
    }
    // The library is loaded from the program's own folder, and only after the arguments are
    // checked, so a bad link exits 2 without loading it.
    const Library library(ownFolder() + "libsabeli-launcher.so");
    if (arg == "--register")
        return registration(library, "DllRegisterServer");
    if (arg == "--unregister")
        return registration(library, "DllUnregisterServer");
    return start(library, text);
}
