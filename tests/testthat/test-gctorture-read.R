# Key reading cases under gctorture(TRUE): every allocation collects, so an
# R object left unprotected across one is found. Slow; run by
# `make gctorture` only.

test_that("reading, validating and inspecting survive gctorture", {
  skip_if_not(identical(Sys.getenv("WRENFOLD_GCTORTURE"), "1"), "set WRENFOLD_GCTORTURE=1")
  # Native documents (list items under a bare key), read as such.
  from_toon <- native_reader(wrenfold::from_toon)
  read_toon <- native_reader(wrenfold::read_toon)
  format_toon <- native_reader(wrenfold::format_toon)
  validate_toon <- native_reader(wrenfold::validate_toon)
  toon_info <- native_reader(wrenfold::toon_info)
  toon_peek <- native_reader(wrenfold::toon_peek)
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

test_that("a native table of more than one batch of rows survives gctorture", {
  skip_if_not(identical(Sys.getenv("WRENFOLD_GCTORTURE"), "1"), "set WRENFOLD_GCTORTURE=1")
  from_toon <- native_reader(wrenfold::from_toon)
  # Rows go to R 512 at a time into a list grown as they come: past one
  # batch, with cells of every kind (a row short of its fields among them).
  n <- 520
  rows <- sprintf("  %d, \"s\\t%d\", %s", seq_len(n) %% 5, seq_len(n) %% 3,
                  c("null", "true", "2.5", "word", "")[seq_len(n) %% 5 + 1])
  rows[n] <- "  7"
  text <- paste0("t:\n  [", n, "]{a,b,c}:\n", paste0("  ", rows, collapse = "\n"), "\n")
  want <- from_toon(text, strict = FALSE)
  gctorture(TRUE)
  got <- from_toon(text, strict = FALSE)
  gctorture(FALSE)
  expect_identical(got, want)
  expect_identical(got$t[[n]], list(a = 7L))
  expect_identical(got$t[[3]], list(a = 3L, b = "s\t0", c = "word"))
  expect_identical(got$t[[4]], list(a = 4L, b = "s\t1", c = ""))
})
