# The progress line of the streaming reader and writer: its text, when it is
# drawn, and that it is never drawn unless asked.

test_that("the progress text gives rows, bytes, the time taken and an estimate", {
  text <- wrenfold:::progress_text
  cases <- list(
    list(args = list("Reading", 1234567, 70.9e6, 28.8e6, 2.4),
         want = "Reading: 1,234,567 rows, 42.1 MB of 70.9 MB (59%), 2s elapsed, about 2s left"),
    list(args = list("Reading", 10, 500, 0, 75),
         want = "Reading: 10 rows, 500 B of 500 B (100%), 1m 15s elapsed"),
    list(args = list("Reading", 0, 2e9, 2e9, 3),
         want = "Reading: 0 rows, 0 B of 2.0 GB (0%), 3s elapsed"),
    list(args = list("Reading", 5, NA, NA, 4000), want = "Reading: 5 rows, 1h 06m elapsed"),
    list(args = list("Writing", 3e6, NA, NA, 2), want = "Writing: 3,000,000 rows, 2s elapsed")
  )
  for (case in cases) expect_identical(do.call(text, case$args), case$want, label = case$want)
})

test_that("the line is drawn only after the delay, redrawn in place and cleared", {
  p <- wrenfold:::progress_start(TRUE, "Reading", 1000)
  drawn <- capture.output(wrenfold:::progress_step(p, 10, 900), type = "message")
  expect_identical(drawn, character())
  p$start <- p$start - 5
  drawn <- paste(capture.output({
    wrenfold:::progress_step(p, 10, 500)
    wrenfold:::progress_done(p)
  }, type = "message"), collapse = "\n")
  expect_match(drawn, "^\rReading: 20 rows, 500 B of 1.0 kB \\(50%\\), 5s elapsed, about 5s left\r +\r$")
  off <- wrenfold:::progress_start(FALSE, "Reading", 1000)
  off$start <- off$start - 5
  expect_identical(capture.output(wrenfold:::progress_step(off, 10, 0), type = "message"), character())
  expect_identical(off$rows, 10)
})

test_that("streams show nothing unless asked, and check the argument", {
  f <- withr_tempfile()
  write_toon_df(data.frame(id = 1:50), f)
  expect_silent(toon_stream_rows(f, function(df) NULL, batch_size = 10L))
  expect_silent(toon_stream_rows(f, function(df) NULL, batch_size = 10L, progress = TRUE))
  seen <- 0L
  toon_stream_rows(f, function(df) seen <<- seen + nrow(df), batch_size = 7L, progress = TRUE)
  expect_identical(seen, 50L)
  w <- toon_stream_writer(withr_tempfile(), "id", progress = TRUE)
  expect_silent(toon_stream_write(w, data.frame(id = 1:3)))
  expect_silent(close(w))
  expect_error(toon_stream_rows(f, identity, progress = NA), "`progress` must be TRUE or FALSE",
               class = "wrenfold_argument_error")
  expect_error(toon_stream_writer(withr_tempfile(), "id", progress = "yes"), "`progress` must be TRUE or FALSE")
})

test_that("one-call readers and writers draw the line after the delay, clear it, and are silent when off", {
  f <- withr_tempfile()
  write_toon_df(data.frame(id = 1:50), f, format = "native", progress = FALSE)
  out <- withr_tempfile()
  # The fake clock: every line starts five seconds in the past.
  local_progress_started_before(5)
  reading <- "^\rReading: 0 B of [0-9]+ B \\(0%\\), 5s elapsed\r +\r$"
  writing <- "^\rWriting: ([0-9.]+ [kM]?B written, )?5s elapsed\r +\r$"
  cases <- list(
    read_toon = list(run = function(p) read_toon(f, format = "native", progress = p), shown = reading),
    read_toon_df = list(run = function(p) read_toon_df(f, format = "native", progress = p), shown = reading),
    write_toon = list(run = function(p) write_toon(list(a = 1:10), out, format = "standard", progress = p),
                      shown = writing),
    write_toon_df = list(run = function(p) write_toon_df(data.frame(a = 1:10), out, format = "native", progress = p),
                         shown = writing),
    write_toon_df_standard = list(run = function(p) {
      write_toon_df(data.frame(a = 1:10), out, format = "standard", progress = p)
    }, shown = writing)
  )
  for (name in names(cases)) {
    drawn <- paste(capture.output(cases[[name]]$run(TRUE), type = "message"), collapse = "\n")
    expect_match(drawn, cases[[name]]$shown, label = name)
    expect_identical(capture.output(cases[[name]]$run(FALSE), type = "message"), character(), label = name)
    expect_error(cases[[name]]$run(NA), "`progress` must be TRUE or FALSE", class = "wrenfold_argument_error",
                 label = name)
  }
  expect_identical(read_toon_df(f, format = "native", progress = TRUE), data.frame(id = 1:50))
})

test_that("the text of byte-counting work leaves rows out", {
  text <- wrenfold:::progress_text
  expect_identical(text("Reading", NA, 2e6, 5e5, 3), "Reading: 1.5 MB of 2.0 MB (75%), 3s elapsed, about 1s left")
  expect_identical(text("Reading", NA, NA, NA, 3), "Reading: 3s elapsed")
})
