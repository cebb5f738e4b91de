# Error paths leak nothing: 200 failures of each kind leave the open file
# descriptors as they were and the process no larger. A leaked 4 MiB read
# buffer or column set per failure would show as hundreds of megabytes.

rss_mb <- function() {
  line <- grep("^VmRSS", readLines("/proc/self/status"), value = TRUE)
  as.numeric(sub("[^0-9]*([0-9]+).*", "\\1", line)) / 1024
}

# AddressSanitizer holds freed memory back for a while, so RSS says nothing
# under it; open files still do.
under_asan <- function() grepl("asan", Sys.getenv("LD_PRELOAD"), fixed = TRUE)

# Runs `fail` 20 times to settle, then 200 times, and compares.
expect_no_growth <- function(fail, label) {
  for (i in 1:20) fail()
  invisible(gc())
  fds <- open_fds()
  rss <- rss_mb()
  for (i in 1:200) fail()
  invisible(gc())
  expect_identical(open_fds(), fds, label = paste(label, "open files"))
  if (!under_asan()) expect_lt(rss_mb() - rss, 40, label = paste(label, "RSS growth in MB"))
}

test_that("parse errors, callback errors and warnings as errors leak nothing", {
  skip_on_cran()
  skip_if_not(file.exists("/proc/self/status"))
  dir <- tempfile("leaks")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE), add = TRUE)
  rows <- file.path(dir, "rows.toon")
  write_toon_df(data.frame(i = 1:20000, s = sprintf("s%05d", 1:20000)), rows)
  invalid <- file.path(dir, "invalid.toon")
  writeLines(c("a: 1", "b:", "  hello world"), invalid)
  dup <- file.path(dir, "dup.toon")
  writeLines(c("a: 1", "a: 2"), dup)
  short <- file.path(dir, "short.toon")
  writeLines(c("[5]{a}:", "  1", "  2"), short)

  quietly <- function(expr) try(suppressWarnings(expr), silent = TRUE)
  expect_no_growth(function() quietly(read_toon(invalid)), "parse error")
  expect_no_growth(function() quietly(read_toon(dup, allow_duplicate_keys = FALSE)), "duplicate key error")
  expect_no_growth(function() quietly(read_toon_df(invalid)), "no tabular array")
  expect_no_growth(function() quietly(read_toon_df(short, n_mismatch = "error")), "count error")
  # The callback's own error is printed by R as it happens; only the
  # stream's error matters here.
  sink_to <- file(tempfile(), open = "w")
  sink(sink_to, type = "message")
  expect_no_growth(function() {
    quietly(toon_stream_rows(rows, function(df) stop("no"), batch_size = 5000L))
  }, "callback error")
  sink(type = "message")
  close(sink_to)
  old <- options(warn = 2)
  on.exit(options(old), add = TRUE)
  quietly <- function(expr) try(expr, silent = TRUE)
  expect_no_growth(function() quietly(read_toon(dup)), "duplicate-key warning as error")
  expect_no_growth(function() quietly(read_toon_df(short)), "count warning as error")
  expect_no_growth(function() quietly(toon_stream_rows(short, function(df) NULL)), "stream warning as error")
})

test_that("interrupts sent to a streaming R process leak nothing", {
  skip_on_cran()
  skip_on_os("windows")
  skip_if_not(file.exists("/proc/self/status"))
  dir <- tempfile("interrupts")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE), add = TRUE)
  rows <- file.path(dir, "rows.toon")
  write_toon_df(data.frame(i = 1:200000, x = seq(0, 1, length.out = 200000)), rows)
  ready <- file.path(dir, "ready")
  result <- file.path(dir, "result")
  script <- file.path(dir, "child.R")
  writeLines(c(
    "suppressPackageStartupMessages(library(wrenfold))",
    "fds <- function() length(list.files('/proc/self/fd'))",
    "rss <- function() as.numeric(sub('[^0-9]*([0-9]+).*', '\\\\1', grep('^VmRSS', readLines('/proc/self/status'), value = TRUE))) / 1024",
    sprintf("rows <- %s", deparse(rows)),
    "caught <- 0L",
    # An interrupt that lands in the callback fails the stream with an error.
    # The handlers are in place before interrupts are let in, so that none
    # can land between the two and end the script before it reports.
    "stream <- function() tryCatch(allowInterrupts({",
    "  toon_stream_rows(rows, function(df) NULL, batch_size = 20000L); 0L",
    "}), interrupt = function(e) 1L, error = function(e) 1L)",
    "suspendInterrupts({",
    "  for (i in 1:5) caught <- caught + stream()",
    "  invisible(gc()); f0 <- fds(); r0 <- rss()",
    sprintf("  writeLines(as.character(Sys.getpid()), %s)", deparse(ready)),
    "  deadline <- Sys.time() + 120",
    "  while (caught < 205L && Sys.time() < deadline) caught <- caught + stream()",
    "  invisible(gc())",
    sprintf("  writeLines(as.character(c(caught, fds() - f0, rss() - r0)), %s)", deparse(result)),
    "})"), script)
  system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", script), wait = FALSE,
          stdout = FALSE, stderr = FALSE)
  # The child names itself once it is ready; interrupt it until it reports.
  # The parent waits far longer than the child's own deadline (120 s after
  # it is ready, plus its start-up, which a sanitized build on a loaded
  # machine can stretch to minutes), so that only a child that never
  # reports fails the test.
  pid <- NA_integer_
  deadline <- Sys.time() + 900
  while (!file.exists(result) && Sys.time() < deadline) {
    if (is.na(pid) && file.exists(ready)) pid <- as.integer(readLines(ready))
    if (!is.na(pid)) tools::pskill(pid, tools::SIGINT)
    Sys.sleep(0.03)
  }
  expect_true(file.exists(result), label = "the child's report")
  if (!file.exists(result)) return()
  got <- as.numeric(readLines(result))
  expect_gte(got[1], 200)
  expect_identical(got[2], 0)
  if (!under_asan()) expect_lt(got[3], 40)
})
