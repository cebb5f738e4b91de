# Small cases of every routine under gctorture(TRUE): an R object left
# unprotected across an allocation is collected at once and the case crashes
# or goes wrong. Slow, so it runs only when WRENFOLD_GCTORTURE is set
# (make gctorture, and CI).

skip_if(Sys.getenv("WRENFOLD_GCTORTURE") == "", "set WRENFOLD_GCTORTURE=1 to run")

torture <- function(expr) {
  gctorture(TRUE)
  on.exit(gctorture(FALSE))
  force(expr)
}

test_that("encoding survives gctorture", {
  withr::local_options(wrenfold.format = "native")
  x <- list(a = 1:3, b = c("x", NA), d = as.Date("2024-01-02"), f = factor(c("p", "q")),
            df = data.frame(i = 1:2, s = c("u", "v"), n = c(1.5, NA)), l = list(TRUE, NULL),
            lev = structure(1:2, levels = c(1.5, 2.5), class = "factor"))
  want <- text_of(to_toon(x, strict = FALSE))
  got <- torture(text_of(to_toon(x, strict = FALSE)))
  expect_identical(got, want)
  err <- torture(tryCatch(to_toon(NaN), error = conditionMessage))
  expect_identical(err, "NaN values not allowed in strict mode")
})

test_that("writing a data frame survives gctorture", {
  withr::local_options(wrenfold.format = "native")
  f <- withr_tempfile()
  torture(write_toon_df(data.frame(i = 1:3, s = c("a", "b", "c")), f))
  expect_identical(readLines(f), c("[3]{i,s}:", "  1, \"a\"", "  2, \"b\"", "  3, \"c\""))
})

test_that("progress calls, repair warnings and the line limit survive gctorture", {
  f <- withr_tempfile()
  write_toon_df(data.frame(i = 1:3, s = c("a", "b", "c")), f, format = "native", progress = FALSE)
  local_progress_started_before(5)
  drawn <- torture(capture.output(got <- read_toon_df(f, format = "native", progress = TRUE), type = "message"))
  expect_identical(got, data.frame(i = 1:3, s = c("a", "b", "c")))
  expect_match(paste(drawn, collapse = ""), "Reading: ")
  out <- withr_tempfile()
  torture(capture.output(write_toon_df(got, out, format = "standard", progress = TRUE), type = "message"))
  expect_identical(readLines(out, warn = FALSE), c("[3]{i,s}:", "  1,a", "  2,b", "  3,c"))
  bad <- c(charToRaw("[2]{a}:\n  x\n  caf"), as.raw(0xE9), as.raw(0), charToRaw("\n"))
  w <- NULL
  got <- torture(withCallingHandlers(from_toon_df(bad, format = "native", strict = FALSE),
                                     warning = function(c) {
                                       w <<- c(w, conditionMessage(c))
                                       invokeRestart("muffleWarning")
                                     }))
  expect_identical(got, data.frame(a = c("x", "caf\ufffd")))
  expect_length(w, 2L)
  old <- options(wrenfold.max_line_bytes = 4)
  on.exit(options(old), add = TRUE)
  err <- torture(tryCatch(read_toon(f, format = "native"), error = conditionMessage))
  expect_match(err, "Line 1 is longer than 4 bytes")
})
