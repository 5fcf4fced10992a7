#include "launcher/Launcher.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

#define SABELI_EXPORT __attribute__((visibility("default")))

namespace {

const char kProgram[] = "sabeli";
const char kLaunchProgram[] = "sabeli-launch";

// Live objects: each holds the library loaded.
std::atomic<int> g_objects{0};

struct Boot {
    SabeliBoot base;
    std::atomic<uint32_t> references{1};
};

// A function no other library can stand in for: an exported name may be
// bound to another copy of this library loaded earlier.
void anchor() {}

// The folder of this library file, up to and including its last "/" (empty
// when the path has none): the host's own folder never matters.
std::string libraryFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&anchor), &info) == 0 || info.dli_fname == nullptr)
        return {};
    char resolved[PATH_MAX];
    std::string path = realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Starts `argv` detached from the caller: in a session of its own (closing
// the browser or its terminal leaves the robot running), with no blocked
// signals and default signal actions, whatever the host had set.
pid_t spawn(const std::vector<std::string> &args, bool searchPath, bool detach) {
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (detach)
        flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attr, flags);
    pid_t pid = -1;
    const int rc = searchPath ? posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environ)
                              : posix_spawn(&pid, argv[0], nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    return rc == 0 ? pid : -1;
}

// Runs a helper program found on the PATH and waits for it; true when it
// ended with exit code 0.
bool runAndWait(const std::vector<std::string> &args) {
    const pid_t pid = spawn(args, true, false);
    if (pid < 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The text that reaches the program for the page's `params`, or false when
// nothing is to be started. A text beginning with "-" would be read as one
// of the program's options (another home folder, a file to write), never as
// an account: the program gets the empty text instead and keeps its stored
// account, which is what it does with such an argument anyway.
bool argumentFor(const char *params, std::string &argument) {
    argument = params ? params : "";
    if (argument.size() > SABELI_MAX_PARAMS)
        return false;
    if (!argument.empty() && argument[0] == '-')
        argument.clear();
    return true;
}

uint32_t addRef(SabeliBoot *self) {
    return ++reinterpret_cast<Boot *>(self)->references;
}

uint32_t release(SabeliBoot *self) {
    Boot *boot = reinterpret_cast<Boot *>(self);
    const uint32_t left = --boot->references;
    if (left == 0) {
        delete boot;
        --g_objects;
    }
    return left;
}

void startup(SabeliBoot *, const char *params) {
    std::string argument;
    if (!argumentFor(params, argument))
        return;
    // One argument, passed as it is: no shell ever reads it. A missing
    // program or a refused start is not reported, as the page is never told.
    spawn({libraryFolder() + kProgram, argument}, false, true);
}

const SabeliBootVtbl kBootMethods = {addRef, release, startup};

// An XDG base folder: the variable when it holds an absolute path, else the
// fallback under the user's home folder.
std::string xdgFolder(const char *variable, const char *fallback) {
    const char *value = std::getenv(variable);
    if (value && value[0] == '/')
        return value;
    const char *home = std::getenv("HOME");
    return std::string(home ? home : "") + "/" + fallback;
}

std::string applicationsFolder() {
    return xdgFolder("XDG_DATA_HOME", ".local/share") + "/applications";
}

bool makeFolders(const std::string &path) {
    for (std::string::size_type at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/')
            continue;
        const std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// Writes a file under a temporary name, then renames it into place.
bool writeWhole(const std::string &path, const std::string &text) {
    const std::string temp = path + ".part-" + std::to_string(getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) {
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

// The program path as an argument of the Exec key: as it is when it holds
// only plain characters (some openers, xdg-open's own among them, split the
// key at blanks and do not read quotes); otherwise in double quotes with
// '"', '`', '$' and '\' escaped and '%' doubled, then the key file's own
// escapes.
std::string execArgument(const std::string &path) {
    if (path.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._+-")
        == std::string::npos)
        return path;
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    std::string escaped;
    for (char c : quoted) {
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '\n': escaped += "\\n"; break;
        case '\r': escaped += "\\r"; break;
        case '\t': escaped += "\\t"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

std::string handlerEntry(const std::string &launchProgram) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Sabeli link handler\n"
           "Name[zh_CN]=霁朗智能客服机器人网页启动\n"
           "Comment=Starts Sabeli from sabeli: links of web pages\n"
           "Exec=" + execArgument(launchProgram) + " %u\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "MimeType=x-scheme-handler/" SABELI_URL_SCHEME ";\n";
}

std::string trimmed(const std::string &s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Takes the handler out of the scheme's lists of a mimeapps.list file; a key
// left without handlers goes. Other keys, sections and handlers stay as they
// are. True when the file is missing or was cleaned.
bool removeBinding(const std::string &path) {
    if (access(path.c_str(), F_OK) != 0)
        return errno == ENOENT;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    const std::string key = "x-scheme-handler/" SABELI_URL_SCHEME;
    std::ostringstream result;
    std::string line, section;
    bool changed = false;
    while (std::getline(in, line)) {
        const std::string t = trimmed(line);
        if (!t.empty() && t[0] == '[') {
            section = t;
        } else if ((section == "[Default Applications]" || section == "[Added Associations]")
                   && t.find('=') != std::string::npos && trimmed(t.substr(0, t.find('='))) == key) {
            std::stringstream handlers(t.substr(t.find('=') + 1));
            std::string handler, kept;
            while (std::getline(handlers, handler, ';')) {
                handler = trimmed(handler);
                if (handler.empty() || handler == SABELI_HANDLER_ENTRY)
                    continue;
                kept += handler + ";";
            }
            changed = true;
            if (kept.empty())
                continue;
            line = key + "=" + kept;
        }
        result << line << '\n';
    }
    in.close();
    return !changed || writeWhole(path, result.str());
}

// Lets desktops that read the folder's cache see the change; absent tools
// do not matter.
void refreshDesktopDatabase(const std::string &folder) {
    runAndWait({"update-desktop-database", "-q", folder});
}

} // namespace

extern "C" {

SABELI_EXPORT SabeliResult DllCanUnloadNow(void) {
    return g_objects.load() == 0 ? SABELI_S_OK : SABELI_S_FALSE;
}

SABELI_EXPORT SabeliResult DllGetClassObject(const char *classId, SabeliBoot **object) {
    if (object == nullptr)
        return SABELI_E_POINTER;
    *object = nullptr;
    if (classId == nullptr
        || (std::strcmp(classId, SABELI_BOOT_PROGID) != 0 && strcasecmp(classId, SABELI_BOOT_CLSID) != 0))
        return SABELI_CLASS_E_CLASSNOTAVAILABLE;
    Boot *boot = new Boot;
    boot->base.lpVtbl = &kBootMethods;
    ++g_objects;
    *object = &boot->base;
    return SABELI_S_OK;
}

SABELI_EXPORT SabeliResult DllRegisterServer(void) {
    const std::string launchProgram = libraryFolder() + kLaunchProgram;
    const std::string folder = applicationsFolder();
    if (access(launchProgram.c_str(), X_OK) != 0 || !makeFolders(folder)
        || !writeWhole(folder + "/" SABELI_HANDLER_ENTRY, handlerEntry(launchProgram)))
        return SABELI_SELFREG_E_TYPELIB;
    refreshDesktopDatabase(folder);
    if (!runAndWait({"xdg-mime", "default", SABELI_HANDLER_ENTRY, "x-scheme-handler/" SABELI_URL_SCHEME}))
        return SABELI_SELFREG_E_CLASS;
    return SABELI_S_OK;
}

SABELI_EXPORT SabeliResult DllUnregisterServer(void) {
    const std::string folder = applicationsFolder();
    const std::string entry = folder + "/" SABELI_HANDLER_ENTRY;
    if (std::remove(entry.c_str()) != 0 && errno != ENOENT)
        return SABELI_SELFREG_E_TYPELIB;
    refreshDesktopDatabase(folder);
    // The user's associations, and the older place some desktops still read.
    const bool freed = removeBinding(xdgFolder("XDG_CONFIG_HOME", ".config") + "/mimeapps.list")
                       && removeBinding(folder + "/mimeapps.list");
    return freed ? SABELI_S_OK : SABELI_SELFREG_E_CLASS;
}

} // extern "C"
