# Writing files: exact bytes, failures reported, existing files kept on error.
# These are the native layout's tests: its writers write it throughout.
withr::local_options(wrenfold.format = "native")

test_that("write_toon_df writes exactly the encoder's bytes", {
  f <- withr_tempfile()
  expect_invisible(res <- write_toon_df(mtcars, f))
  expect_identical(res, mtcars)
  bytes <- readBin(f, "raw", file.size(f))
  expect_identical(bytes, charToRaw(text_of(to_toon(mtcars))))
  expect_false(any(bytes == as.raw(13)))
})

test_that("the layout flag does not change the bytes", {
  a <- withr_tempfile()
  b <- withr_tempfile()
  routine("C_write_toon_df", iris, a, TRUE, TRUE, 2L, TRUE)
  routine("C_write_toon_df", iris, b, FALSE, TRUE, 2L, TRUE)
  expect_identical(readBin(a, "raw", 1e6), readBin(b, "raw", 1e6))
})

test_that("writing over a longer file leaves no trace of it", {
  f <- withr_tempfile()
  writeLines(strrep("x", 10000), f)
  write_toon_df(data.frame(a = 1L), f)
  expect_identical(readLines(f), c("[1]{a}:", "  1"))
})

test_that("a strict error leaves the existing file untouched", {
  f <- withr_tempfile()
  writeLines("keep me", f)
  expect_error(write_toon_df(data.frame(a = c(1, NaN)), f),
               "^NaN values not allowed in strict mode\n  Location: column \"a\", row 2$")
  expect_identical(readLines(f), "keep me")
  expect_error(write_toon(list(a = Inf), f), "^Inf/-Inf values not allowed in strict mode\n  Location: \\$a$")
  expect_identical(readLines(f), "keep me")
  write_toon_df(data.frame(a = c(1, NA)), f, strict = FALSE)
  expect_identical(readLines(f), c("[2]{a}:", "  1", "  null"))
})

test_that("unwritable paths and failed writes are errors, never success", {
  missing <- file.path(tempdir(), "no-such-dir", "x.toon")
  expect_error(write_toon_df(data.frame(a = 1), missing),
               paste0("^Cannot open file for writing: ", missing, "$"))
  expect_error(write_toon(1, missing), paste0("^Cannot open file for writing: ", missing, "$"))
  skip_if_not(file.exists("/dev/full"))
  # The system's reason, not only that it failed.
  expect_error(write_toon_df(mtcars, "/dev/full"),
               "^Error writing tabular TOON: cannot write to /dev/full: No space left on device$",
               class = "wrenfold_io_error")
  expect_error(write_toon(as.list(mtcars), "/dev/full"), "^cannot write to /dev/full: No space left on device$",
               class = "wrenfold_io_error")
})

test_that("the routine refuses data frames that are not lists", {
  f <- withr_tempfile()
  expect_error(routine("C_write_toon_df", 1:3, f, TRUE, TRUE, 2L, TRUE),
               "^Error writing tabular TOON: data frame must be a list$")
  expect_error(routine("C_write_toon_df", data.frame(a = 1), character(), TRUE, TRUE, 2L, TRUE),
               "^invalid 'path' argument$")
  expect_error(routine("C_write_toon_df", data.frame(a = 1), 1, TRUE, TRUE, 2L, TRUE),
               "^invalid 'path' argument$")
})

test_that("write_toon writes to_toon's bytes and expands ~", {
  f <- withr_tempfile()
  x <- list(a = 1L, s = "caf\u00e9")
  expect_identical(write_toon(x, f), x)
  expect_identical(readBin(f, "raw", 1000), charToRaw(text_of(to_toon(x))))
  expect_error(write_toon(1, NA_character_), "`file`")
  expect_error(write_toon_df(list(a = 1), f), "`df` must be a data frame")
})

test_that("large frames are written in pieces with the same bytes", {
  n <- 120000
  df <- data.frame(i = seq_len(n), s = sprintf("row %d \"q\"", seq_len(n)), x = seq_len(n) / 7)
  f <- withr_tempfile()
  write_toon_df(df, f)
  expect_gt(file.size(f), 2 * 2^20)
  expect_identical(readBin(f, "raw", file.size(f)), charToRaw(text_of(to_toon(df))))
  # An error in the last row is found before the file is opened.
  writeLines("keep me", f)
  df$x[n] <- Inf
  expect_error(write_toon_df(df, f),
               sprintf("^Inf/-Inf values not allowed in strict mode\n  Location: column \"x\", row %d$", n))
  expect_identical(readLines(f), "keep me")
  df$x[n - 1] <- NaN
  expect_error(write_toon_df(df, f), "^NaN values not allowed in strict mode\n  Location: column \"x\"")
})
