# Helpers of the tabular and streaming tests.

# Writes the strings, joined by line feeds, to a temporary file byte for byte
# and removes it when the calling test ends.
toon_file <- function(..., env = parent.frame()) {
  path <- tempfile(fileext = ".toon")
  writeBin(charToRaw(paste(c(...), collapse = "\n")), path)
  do.call(on.exit, list(call("unlink", path), add = TRUE), envir = env)
  path
}

fixture <- function(name) testthat::test_path("fixtures", name)

# The message of the error `expr` raises, or NA when it raises none.
error_text <- function(expr) {
  tryCatch({
    force(expr)
    NA_character_
  }, error = function(e) conditionMessage(e))
}

# The messages of every warning `expr` raises, in order; its value is dropped.
warning_texts <- function(expr) {
  out <- character()
  withCallingHandlers(force(expr), warning = function(w) {
    out <<- c(out, conditionMessage(w))
    invokeRestart("muffleWarning")
  })
  out
}

# Open file descriptors of this process (Linux), to show that nothing leaks.
open_fds <- function() {
  if (!dir.exists("/proc/self/fd")) testthat::skip("no /proc/self/fd")
  length(list.files("/proc/self/fd"))
}

# C_from_toon_df with its defaults, any of them overridden by name.
df_routine <- function(text, key = NULL, strict = TRUE, allow_comments = TRUE,
                       allow_duplicate_keys = TRUE, collect_warnings = TRUE, col_types = NULL,
                       ragged_rows = "expand_warn", n_mismatch = "warn", max_extra_cols = Inf) {
  routine("C_from_toon_df", text, key, strict, allow_comments, allow_duplicate_keys,
          collect_warnings, col_types, ragged_rows, n_mismatch, max_extra_cols)
}
