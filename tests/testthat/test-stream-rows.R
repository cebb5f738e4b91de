# Streaming the rows of a file to a callback in batches.

# The native layout's rules: pinned, whatever "auto" would make of the text.
from_toon_df <- native_reader(wrenfold::from_toon_df)
read_toon_df <- native_reader(wrenfold::read_toon_df)
toon_stream_rows <- native_reader(wrenfold::toon_stream_rows)

rows_file <- function(n, header = sprintf("[%d]{a,b}:", n), env = parent.frame()) {
  toon_file(header, if (n > 0) sprintf("  %d, \"r%d\"", seq_len(n), seq_len(n)), env = env)
}

# Every batch the stream delivers, in order.
collect <- function(file, ...) {
  batches <- list()
  toon_stream_rows(file, function(df) batches[[length(batches) + 1L]] <<- df, ...)
  batches
}

test_that("rows arrive in batches of batch_size, the last one shorter", {
  path <- rows_file(5)
  batches <- collect(path, batch_size = 2L)
  expect_identical(vapply(batches, nrow, 1L), c(2L, 2L, 1L))
  expect_identical(do.call(rbind, batches), read_toon_df(path))
  # Each batch has its own compact row names.
  expect_identical(.row_names_info(batches[[2]], type = 0L), c(NA_integer_, -2L))
  expect_identical(vapply(collect(rows_file(25000)), nrow, 1L), c(10000L, 10000L, 5000L))
  expect_identical(vapply(collect(path, batch_size = 0L), nrow, 1L), rep(1L, 5))
  expect_identical(vapply(collect(path, batch_size = 10L), nrow, 1L), 5L)
  expect_null(toon_stream_rows(path, function(df) NULL))
})

test_that("a header without rows calls nothing; a declared count warns once", {
  expect_length(collect(rows_file(0, "[]{a,b}:")), 0L)
  expect_identical(warning_texts(n <- length(collect(rows_file(0, "[3]{a,b}:")))),
                   "Declared [3] but observed 0 rows; using observed.")
  expect_identical(n, 0L)
})

test_that("col_types shape the first batch only", {
  path <- rows_file(4)
  batches <- collect(path, batch_size = 2L, col_types = c(a = "double"))
  expect_identical(lapply(batches, function(df) typeof(df$a)), list("double", "integer"))
})

test_that("a column added by a long row appears from its batch on", {
  path <- toon_file("[4]{a,b}:", "  1, 2", "  3, 4", "  5, 6", "  7, 8, 9")
  w <- warning_texts(batches <- collect(path, batch_size = 2L))
  expect_identical(lapply(batches, names), list(c("a", "b"), c("a", "b", "V3")))
  expect_identical(batches[[2]]$V3, c(NA, 9L))
  expect_identical(w, paste("Tabular rows had inconsistent field counts (min=2, max=3).",
                            "Schema expanded to 3 columns; missing values filled with NA."))
})

test_that("warnings come only after the last callback", {
  path <- toon_file("[9]{a,b}:", "  1", "  2, 3", "  4, 5")
  events <- character()
  withCallingHandlers(
    toon_stream_rows(path, function(df) events <<- c(events, "batch"), batch_size = 1L),
    warning = function(w) {
      events <<- c(events, conditionMessage(w))
      invokeRestart("muffleWarning")
    })
  expect_identical(events, c("batch", "batch", "batch",
                             "Declared [9] but observed 3 rows; using observed.",
                             paste("Tabular rows had inconsistent field counts (min=1, max=2).",
                                   "missing values filled with NA.")))
  expect_identical(warning_texts(toon_stream_rows(path, function(df) NULL, warn = FALSE)), character())
})

test_that("errors carry the path; batches before them were delivered", {
  path <- toon_file("[5]{a,b}:", "  1, 2", "  3", "  5, 6")
  got <- 0L
  expect_identical(
    error_text(toon_stream_rows(path, function(df) got <<- got + nrow(df), batch_size = 1L,
                                ragged_rows = "error")),
    at_place("Row has 1 fields but expected 2", 3, 3, "  3", file = path))
  expect_identical(got, 1L)
  got <- 0L
  expect_identical(
    error_text(toon_stream_rows(path, function(df) got <<- got + nrow(df), n_mismatch = "error",
                                warn = FALSE)),
    at_place("Declared [5] but observed 3 rows", 1, 2, "[5]{a,b}:", file = path))
  expect_identical(got, 3L)

  nothing <- toon_file("a: 1", "[x]{b}:", "[2]{ }:")
  cases <- list(
    list(file = nothing, args = list(), error = "No tabular array found"),
    list(file = nothing, args = list(key = "users"), error = "Key not found: users"),
    list(file = toon_file("[]{a}:", " 1,2"), args = list(max_extra_cols = 0),
         error = "max_extra_cols exceeded")
  )
  for (case in cases) {
    got <- error_text(do.call(toon_stream_rows, c(list(case$file, identity), case$args)))
    expect_identical(sub("\n.*", "", got), case$error)
    expect_match(got, paste0("File: ", case$file), fixed = TRUE)
  }
  missing <- file.path(tempdir(), "no-such-stream.toon")
  expect_identical(
    error_text(routine("C_stream_rows", missing, NULL, identity, 10L, TRUE, TRUE, TRUE, TRUE, NULL,
                       "expand_warn", "warn", Inf)),
    paste0("Cannot open file: ", missing, "\n  File: ", missing))
})

test_that("the streamer skips invalid header candidates and accepts tabs", {
  path <- toon_file("[x]{a}:", "[2]{a,b}:", "\t1, x # note", "\t2, \"5\\\" #2\"")
  batches <- collect(path)
  expect_identical(batches[[1]], data.frame(a = 1:2, b = c("x", "5\" #2")))
  expect_identical(collect(toon_file("users: [3]: 1,2,3", "[1]{z}:", " 7"), key = "users")[[1]],
                   data.frame(z = 7L))
})

test_that("a callback that fails ends the stream and leaves no file open", {
  path <- rows_file(10)
  before <- open_fds()
  for (i in 1:10) {
    calls <- 0L
    capture.output(type = "message",
      got <- error_text(toon_stream_rows(path, function(df) {
        calls <<- calls + 1L
        if (calls == 3L) stop("boom")
      }, batch_size = 2L)))
    expect_identical(got, paste0("Callback error during streaming\n  File: ", path, "\nCaused by error: boom"))
    expect_identical(calls, 3L)
  }
  # A warning of the callback under warn = 2 is an error of the callback.
  old <- options(warn = 2)
  capture.output(type = "message",
    got <- error_text(toon_stream_rows(path, function(df) warning("careful"), batch_size = 5L)))
  options(old)
  expect_identical(got, paste0("Callback error during streaming\n  File: ", path,
                               "\nCaused by error: (converted from warning) careful"))
  # And a warning of the stream itself under warn = 2 fails after the batches.
  old <- options(warn = 2)
  got <- error_text(toon_stream_rows(rows_file(2, "[9]{a,b}:"), function(df) NULL))
  options(old)
  expect_match(got, "Declared [9] but observed 2 rows; using observed.", fixed = TRUE)
  expect_identical(open_fds(), before)
})

test_that("an interrupt mid-stream unwinds and leaves no file open", {
  skip_on_os("windows")
  path <- rows_file(30000)
  before <- open_fds()
  for (i in 1:3) {
    calls <- 0L
    # The interrupt is raised in the first callback and taken by the
    # streamer's own check right after it.
    got <- tryCatch(
      toon_stream_rows(path, function(df) suspendInterrupts({
        calls <<- calls + 1L
        if (calls == 1L) tools::pskill(Sys.getpid(), tools::SIGINT)
      })),
      interrupt = function(e) "interrupted")
    expect_identical(got, "interrupted")
    expect_identical(calls, 1L)
  }
  expect_identical(open_fds(), before)
})

test_that("batch_size must be a non-negative whole number", {
  path <- rows_file(3)
  for (bad in list(-1L, NA_integer_)) {
    expect_identical(
      error_text(routine("C_stream_rows", path, NULL, identity, bad, TRUE, TRUE, TRUE, TRUE, NULL,
                         "expand_warn", "warn", Inf)),
      paste0("Error streaming TOON: 'batch_size' must be a non-negative whole number, not ",
             if (is.na(bad)) "NA" else "-1"))
  }
  expect_error(toon_stream_rows(path, identity, batch_size = -1L), "`batch_size` must be a single non-negative whole number")
  expect_error(toon_stream_rows(path, identity, batch_size = "a"),
               "`batch_size` must be a single non-negative whole number, not \"a\"")
  expect_error(toon_stream_rows(path, "identity"), "`callback` must be a function")
  expect_error(toon_stream_rows(path, identity, ragged_rows = "x"), "`ragged_rows` must be one of")
  expect_error(toon_stream_rows(path, identity, col_types = c(a = "numeric")), "unknown type")
})
