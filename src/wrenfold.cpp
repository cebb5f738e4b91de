// The module's entry point, called by R once when it loads the library. It
// only hands over to the boundary, the one place that speaks R's interface,
// so this file needs none of R's headers: R calls the function by its name
// with C linkage, whatever the type it passes is called here.

extern "C" void wrenfold_register(void* dll);

// The one symbol R looks up by name: visible while the rest are hidden.
#if defined(__GNUC__)
#define WRENFOLD_VISIBLE __attribute__((visibility("default")))
#else
#define WRENFOLD_VISIBLE
#endif

extern "C" WRENFOLD_VISIBLE void R_init_wrenfold(void* dll) { wrenfold_register(dll); }
