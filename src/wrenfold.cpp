// The module's entry point, called by R once when it loads the library. It
// only hands over to the boundary, the one place that speaks R's interface,
// so this file needs none of R's headers: R calls the function by its name
// with C linkage, whatever the type it passes is called here.

extern "C" void wrenfold_register(void* dll);

extern "C" void R_init_wrenfold(void* dll) { wrenfold_register(dll); }
