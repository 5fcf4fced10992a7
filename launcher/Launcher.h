/* The web launcher, libsabeli-launcher.so: the object through which a web
 * page starts the robot with the seller's account. A browser follows a
 * "sabeli:" link by running sabeli-launch, which loads this library from its
 * own folder and calls Startup; the library starts the program "sabeli" that
 * sits beside it, whoever the caller is and wherever it runs from.
 *
 * A plain C interface, so that any host can load it with dlopen and find the
 * four entry points by name. The result codes are those of the automation
 * servers this interface mirrors. */
#ifndef SABELI_LAUNCHER_H
#define SABELI_LAUNCHER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t SabeliResult;

#define SABELI_S_OK ((SabeliResult)0)
#define SABELI_S_FALSE ((SabeliResult)1)
#define SABELI_E_POINTER ((SabeliResult)0x80004003)
#define SABELI_CLASS_E_CLASSNOTAVAILABLE ((SabeliResult)0x80040111)
/* Registration: the handler's description could not be written or removed. */
#define SABELI_SELFREG_E_TYPELIB ((SabeliResult)0x80040200)
/* Registration: the link scheme could not be bound to the handler or freed. */
#define SABELI_SELFREG_E_CLASS ((SabeliResult)0x80040201)

/* The one class, by its name or by its identifier. */
#define SABELI_BOOT_PROGID "SabeliDLL.Boot"
#define SABELI_BOOT_CLSID "{86c29e4c-c878-4a82-911d-389b561a45fd}"

/* The link scheme and the handler entry that registration installs. */
#define SABELI_URL_SCHEME "sabeli"
#define SABELI_HANDLER_ENTRY "sabeli-launch.desktop"

/* The longest text a page may pass, in bytes; a longer one starts nothing. */
#define SABELI_MAX_PARAMS 4096

typedef struct SabeliBoot SabeliBoot;

typedef struct SabeliBootVtbl {
    uint32_t (*AddRef)(SabeliBoot *self);
    /* Frees the object with its last reference. */
    uint32_t (*Release)(SabeliBoot *self);
    /* Starts the program beside the library with `params` (UTF-8; NULL is
     * the empty text) as its one argument, without a shell and without
     * waiting for it. Reports nothing: a page is never told whether the
     * program started. */
    void (*Startup)(SabeliBoot *self, const char *params);
} SabeliBootVtbl;

struct SabeliBoot {
    const SabeliBootVtbl *lpVtbl;
};

/* SABELI_S_OK when no object remains, so the host may unload the library;
 * SABELI_S_FALSE otherwise. */
SabeliResult DllCanUnloadNow(void);

/* A new object of the class named by `classId` (its name or identifier),
 * holding one reference and a lock on the library. */
SabeliResult DllGetClassObject(const char *classId, SabeliBoot **object);

/* Installs the "sabeli:" link handler for the user: the handler entry
 * SABELI_HANDLER_ENTRY in $XDG_DATA_HOME/applications, naming sabeli-launch
 * beside the library, then `xdg-mime default` for x-scheme-handler/sabeli. */
SabeliResult DllRegisterServer(void);

/* Removes the handler entry and the user's binding of the scheme to it.
 * Everything else (the program, the user's files, other handlers) stays. */
SabeliResult DllUnregisterServer(void);

#ifdef __cplusplus
}
#endif

#endif
