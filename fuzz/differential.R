# The differential harness of the two layouts: for random R values written
# by the native writers, every reader must read the text with
# format = "auto" exactly as with format = "native". The native writer lives
# on the R side, so this harness drives the installed package from R rather
# than through libFuzzer. Runs for the seconds given (default 30); on a
# difference it keeps the text under fuzz/findings/ and fails.
#
#   Rscript fuzz/differential.R [seconds]

suppressPackageStartupMessages(library(wrenfold))
args <- commandArgs(trailingOnly = TRUE)
seconds <- if (length(args)) as.numeric(args[[1L]]) else 30
root <- normalizePath(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))), ".."))
source(file.path(root, "tests", "testthat", "helper-generate.R"))
`%||%` <- function(x, y) if (is.null(x)) y else x

findings <- file.path(root, "fuzz", "findings")

# What the generator of the tests does not make: the classes the native
# writer spells as text, missing and non-finite doubles, deeper lists.
gen_extra <- function() {
  n <- sample(1:4, 1)
  switch(sample(6, 1),
    factor(sample(c(hostile_strings, NA), n, replace = TRUE)),
    as.Date("2024-01-31") + sample(c(-1e5, 0, 31, NA), n, replace = TRUE),
    as.POSIXct(sample(c(0, 1.5, 1e9, NA), n, replace = TRUE), origin = "1970-01-01", tz = "UTC"),
    sample(c(Inf, -Inf, NaN, NA, 0.5, 1e-320), n, replace = TRUE),
    list(a = list(b = list(c = gen_value(2L)))),
    I(gen_atomic(1L)))
}

gen_any <- function() if (runif(1) < 0.25) gen_extra() else gen_value()

fail <- function(what, text) {
  dir.create(findings, showWarnings = FALSE, recursive = TRUE)
  path <- tempfile(paste0("differential-", what, "-"), tmpdir = findings, fileext = ".toon")
  writeBin(charToRaw(text), path)
  cat("auto and native disagree on", what, "; the text is in", path, "\n")
  quit(status = 1)
}

# Whether `x` holds an unnamed list (written as list items) of integers and
# doubles together, each a plain number, NA or NULL.
mixed_numbers <- function(x) {
  if (!is.list(x) || is.data.frame(x)) return(FALSE)
  plain <- vapply(x, function(e) is.null(e) || (is.numeric(e) && length(e) == 1L && is.null(attributes(e))), logical(1))
  if (is.null(names(x)) && length(x) > 1L && all(plain) &&
      any(vapply(x, is.integer, logical(1))) && any(vapply(x, is.double, logical(1)))) {
    return(TRUE)
  }
  any(vapply(x, mixed_numbers, logical(1)))
}

same <- function(f) {
  a <- tryCatch(f("auto"), error = function(e) conditionMessage(e))
  n <- tryCatch(f("native"), error = function(e) conditionMessage(e))
  # Signed zeros and NaN payloads count: identical() alone equates them.
  identical(a, n, num.eq = FALSE)
}

set.seed(as.integer(Sys.time()))
deadline <- Sys.time() + seconds
runs <- 0L
while (Sys.time() < deadline) {
  x <- gen_any()
  # Native text written with an odd indentation and showing no other native
  # form is outside the promise (see ?"toon-formats").
  indent <- sample(c(2L, 4L, 6L), 1)
  text <- as.character(to_toon(x, strict = FALSE, indent = indent, format = "native"))
  # A table of one column is the same text in both layouts; "auto" reads it
  # as TOON 4.0, a data frame, where the native rules give a list of
  # records (a documented exception; its values are the same).
  # Likewise an array of nulls alone: TOON 4.0 maps it to a logical vector of
  # NA, the native rules to a list of NULL.
  # And a list of integers and doubles together: TOON 4.0 reads its items
  # as numbers of one kind, a double vector.
  maps_apart <- (is.data.frame(x) && ncol(x) == 1L) || grepl("^\\[[0-9]+\\]:\n(  - null\n)*$", text) ||
    mixed_numbers(x)
  if (!maps_apart && !same(function(fmt) from_toon(text, format = fmt))) fail("from_toon", text)
  if (!same(function(fmt) validate_toon(text, format = fmt))) fail("validate_toon", text)
  if (!maps_apart && !same(function(fmt) format_toon(text, format = fmt))) fail("format_toon", text)
  df <- gen_frame(sample(0:6, 1))
  table <- tempfile(fileext = ".toon")
  write_toon_df(df, table, strict = FALSE, indent = indent, format = "native")
  table_text <- rawToChar(readBin(table, "raw", file.size(table)))
  if (!same(function(fmt) suppressWarnings(read_toon_df(table, format = fmt)))) fail("read_toon_df", table_text)
  if (!same(function(fmt) {
    got <- list()
    toon_stream_rows(table, function(b) got[[length(got) + 1L]] <<- b, batch_size = 2L, warn = FALSE, format = fmt)
    got
  })) fail("toon_stream_rows", table_text)
  unlink(table)
  runs <- runs + 1L
}
cat("differential:", runs, "values written natively read alike by auto and native\n")
