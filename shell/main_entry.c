/* The library's only exported symbol. C++ cannot give a function named main C
 * linkage, so this C file, built freestanding (where main is an ordinary
 * name), defines it and forwards to the shell. */
#if defined(_WIN32) && !defined(_WIN64)
#define PLUG_C_CDECL __cdecl
#else
#define PLUG_C_CDECL
#endif

#if defined(_WIN32)
#define PLUG_EXPORT __declspec(dllexport)
#else
#define PLUG_EXPORT __attribute__((visibility("default")))
#endif

extern void* plugShellMain(void* callback);

PLUG_EXPORT void* PLUG_C_CDECL main(void* callback) { return plugShellMain(callback); }
