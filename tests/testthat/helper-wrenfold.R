# Calls a native routine directly, bypassing the wrapper's own checks.
routine <- function(name, ...) {
  .Call(get(name, envir = asNamespace("wrenfold")), ...)
}

# The text of a "toon" result without its class.
text_of <- function(x) as.character(unclass(x))

# Runs `code` with LC_NUMERIC set to a comma-decimal locale, or skips.
with_comma_locale <- function(code) {
  old <- Sys.getlocale("LC_NUMERIC")
  for (loc in c("de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE")) {
    ok <- suppressWarnings(Sys.setlocale("LC_NUMERIC", loc))
    if (nzchar(ok)) break
  }
  if (!nzchar(ok)) testthat::skip("no comma-decimal locale on this machine")
  on.exit(suppressWarnings(Sys.setlocale("LC_NUMERIC", old)), add = TRUE)
  testthat::expect_equal(format(1.5, nsmall = 1), "1,5")
  force(code)
}

# A temporary file path removed when the calling test ends.
withr_tempfile <- function(fileext = ".toon", env = parent.frame()) {
  path <- tempfile(fileext = fileext)
  do.call(on.exit, list(substitute(unlink(path), list(path = path)), add = TRUE), envir = env)
  path
}

# The text of an error at a place in a line: the message, the file when
# there is one, the location, and the snippet with a caret under the column
# (`caret` differs from the column only when the snippet shows escapes).
at_place <- function(message, line, column, snippet, file = NULL, caret = column) {
  paste0(message,
         if (!is.null(file)) paste0("\n  File: ", file),
         "\n  Location: line ", line, ", column ", column,
         "\n  Snippet: ", snippet,
         "\n", strrep(" ", 10 + caret), "^")
}

`%||%` <- function(x, y) if (is.null(x)) y else x

# Until the calling test ends, every progress line the package starts
# believes it started `seconds` ago: the fake clock of the progress tests,
# for routines that start their line themselves.
local_progress_started_before <- function(seconds, env = parent.frame()) {
  start <- wrenfold:::progress_start
  utils::assignInNamespace("progress_start", function(...) {
    p <- start(...)
    p$start <- p$start - seconds
    p
  }, "wrenfold")
  do.call(on.exit, list(substitute(utils::assignInNamespace("progress_start", start, "wrenfold"),
                                   list(start = start)), add = TRUE), envir = env)
}

# A reader pinned to the native layout, for the files that test its rules:
# much hand-written text in them is valid TOON 4.0 too, which "auto" reads
# by TOON 4.0's rules. A test may still ask for another layout.
native_reader <- function(f) function(..., format = "native") f(..., format = format)
