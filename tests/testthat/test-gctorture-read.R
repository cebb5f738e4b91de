# Key reading cases under gctorture(TRUE): every allocation collects, so an
# R object left unprotected across one is found. Slow; run by
# `make gctorture` only.

test_that("reading, validating and inspecting survive gctorture", {
  skip_if_not(identical(Sys.getenv("WRENFOLD_GCTORTURE"), "1"), "set WRENFOLD_GCTORTURE=1")
  path <- tempfile(fileext = ".toon")
  on.exit(unlink(path))
  writeLines(c("name: x", "id: 1", "users:", "  [2]{id,name}:", "    1,Ada", "    2,Bo"), path)
  text <- "a: 1\nb:\n  - x\n  - null\nc:\n  - true\n  - 2.5\nd:\n  k: \"\\u00e9\"\n"
  want_text <- list(a = 1L, b = c("x", NA), c = list(TRUE, 2.5), d = list(k = "\u00e9"))
  gctorture(TRUE)
  got_text <- from_toon(text)
  got_raw <- from_toon(charToRaw(text))
  got_file <- read_toon(path)
  got_format <- format_toon(text, sort_keys = TRUE)
  got_invalid <- validate_toon("a: 1\na: 2\n", allow_duplicate_keys = FALSE)
  got_info <- toon_info(path)
  got_peek <- toon_peek(path)
  got_warning <- tryCatch(from_toon("a: 1\na: 2\n"), warning = conditionMessage)
  gctorture(FALSE)
  expect_identical(got_text, want_text)
  expect_identical(got_raw, want_text)
  expect_identical(got_file$users[[2L]], list(id = 2L, name = "Bo"))
  expect_s3_class(got_format, "toon")
  expect_identical(attr(got_invalid, "error")$line, 2L)
  expect_identical(got_info$declared_rows, 2L)
  expect_identical(got_peek$first_keys, c("name", "id", "users"))
  expect_identical(got_warning, "Duplicate keys found: a (2 times)")
})
