// The routine table: registered when R loads the library, with lookup of
// anything else forbidden, so that R code must call the routines through
// their registered symbols.

#include "boundary/r.h"
#include "boundary/routines.h"
#include "boundary/unwind.h"

namespace {

// Through void (*)(void), the one function type every pointer may pass.
template <typename F>
DL_FUNC routine(F* fn) {
  return reinterpret_cast<DL_FUNC>(reinterpret_cast<void (*)(void)>(fn));
}

const R_CallMethodDef kRoutines[] = {
    {"C_from_toon", routine(&C_from_toon), 5},
    {"C_read_toon", routine(&C_read_toon), 5},
    {"C_to_toon", routine(&C_to_toon), 4},
    {"C_to_toon_standard", routine(&C_to_toon_standard), 3},
    {"C_write_toon", routine(&C_write_toon), 3},
    {"C_validate_toon", routine(&C_validate_toon), 5},
    {"C_read_toon_df", routine(&C_read_toon_df), 10},
    {"C_write_toon_df", routine(&C_write_toon_df), 6},
    {"C_stream_rows", routine(&C_stream_rows), 12},
    {"C_format_toon", routine(&C_format_toon), 5},
    {"C_toon_peek", routine(&C_toon_peek), 3},
    {"C_toon_info", routine(&C_toon_info), 2},
    {"C_from_toon_df", routine(&C_from_toon_df), 10},
    {"C_stream_write_init", routine(&C_stream_write_init), 3},
    {"C_stream_write_batch", routine(&C_stream_write_batch), 2},
    {"C_stream_write_close", routine(&C_stream_write_close), 1},
    {"C_read_value", routine(&C_read_value), 3},
    {"C_validate_value", routine(&C_validate_value), 3},
    {"C_format_value", routine(&C_format_value), 3},
    {"C_info_value", routine(&C_info_value), 2},
    {"C_peek_value", routine(&C_peek_value), 2},
    {"C_write_table", routine(&C_write_table), 3},
    {"C_stream_writer_open", routine(&C_stream_writer_open), 3},
    {"C_read_table", routine(&C_read_table), 3},
    {"C_stream_table", routine(&C_stream_table), 3},
    {nullptr, nullptr, 0},
};

}  // namespace

namespace wrenfold {

void register_routines(DllInfo* dll) {
  R_registerRoutines(dll, nullptr, kRoutines, nullptr, nullptr);
  R_useDynamicSymbols(dll, FALSE);
  R_forceSymbols(dll, TRUE);
  init_unwind_token();
  init_stream_writer_tag();
}

}  // namespace wrenfold

// Called by R_init_wrenfold (src/wrenfold.cpp) with R's DllInfo.
extern "C" void wrenfold_register(void* dll) { wrenfold::register_routines(static_cast<DllInfo*>(dll)); }
