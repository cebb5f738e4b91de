# Every exported function checks its arguments in R and names the one that is
# wrong: wrong types, lengths, NA, NULL, a missing file, a directory.

test_that("bad arguments give errors that name them", {
  dir <- tempfile("wrappers")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE), add = TRUE)
  good <- file.path(dir, "good.toon")
  writeLines(c("[2]{a,b}:", "  1, \"x\"", "  2, \"y\""), good)
  missing <- file.path(dir, "missing.toon")
  out <- file.path(dir, "out.toon")
  w <- toon_stream_writer(file.path(dir, "w.toon"), "a")
  # Closed before its directory goes: the file is put in place at close.
  on.exit(close(w), add = TRUE, after = FALSE)
  cb <- function(df) NULL

  cases <- list(
    list(f = from_toon, args = list(x = 1), arg = "x"),
    list(f = from_toon, args = list(x = NA_character_), arg = "x"),
    list(f = from_toon, args = list(x = NULL), arg = "x"),
    list(f = from_toon, args = list(x = "a: 1", strict = NA), arg = "strict"),
    list(f = from_toon, args = list(x = "a: 1", simplify = "yes"), arg = "simplify"),
    list(f = read_toon, args = list(file = missing), arg = "file"),
    list(f = read_toon, args = list(file = dir), arg = "file"),
    list(f = read_toon, args = list(file = c(good, good)), arg = "file"),
    list(f = read_toon, args = list(file = NA_character_), arg = "file"),
    list(f = to_toon, args = list(x = 1, indent = NA), arg = "indent"),
    list(f = to_toon, args = list(x = 1, pretty = NULL), arg = "pretty"),
    list(f = write_toon, args = list(x = 1, file = NULL), arg = "file"),
    list(f = write_toon, args = list(x = 1, file = ""), arg = "file"),
    list(f = write_toon, args = list(x = 1, file = out, strict = 1:2), arg = "strict"),
    list(f = write_toon_df, args = list(df = 1:3, file = out), arg = "df"),
    list(f = write_toon_df, args = list(df = mtcars, file = c(out, out)), arg = "file"),
    list(f = write_toon_df, args = list(df = mtcars, file = out, indent = -1), arg = "indent"),
    list(f = format_toon, args = list(x = 1), arg = "x"),
    list(f = format_toon, args = list(x = missing, is_file = TRUE), arg = "x"),
    list(f = format_toon, args = list(x = "a: 1", sort_keys = NA), arg = "sort_keys"),
    list(f = format_toon, args = list(x = "a: 1", is_file = "no"), arg = "is_file"),
    list(f = validate_toon, args = list(x = NULL), arg = "x"),
    list(f = validate_toon, args = list(x = 1, is_file = TRUE), arg = "x"),
    list(f = validate_toon, args = list(x = "a: 1", allow_comments = c(TRUE, TRUE)), arg = "allow_comments"),
    list(f = read_toon_df, args = list(file = missing), arg = "file"),
    list(f = read_toon_df, args = list(file = dir), arg = "file"),
    list(f = read_toon_df, args = list(file = good, key = NA_character_), arg = "key"),
    list(f = read_toon_df, args = list(file = good, col_types = c("integer")), arg = "col_types"),
    list(f = read_toon_df, args = list(file = good, col_types = list(a = "integer")), arg = "col_types"),
    list(f = read_toon_df, args = list(file = good, max_extra_cols = NA), arg = "max_extra_cols"),
    list(f = read_toon_df, args = list(file = good, max_extra_cols = -1), arg = "max_extra_cols"),
    list(f = read_toon_df, args = list(file = good, warn = NULL), arg = "warn"),
    list(f = from_toon_df, args = list(x = list("a")), arg = "x"),
    list(f = from_toon_df, args = list(x = "[1]{a}:\n 1", n_mismatch = NA), arg = "n_mismatch"),
    list(f = toon_info, args = list(file = missing), arg = "file"),
    list(f = toon_info, args = list(file = good, allow_comments = NULL), arg = "allow_comments"),
    list(f = toon_peek, args = list(file = dir), arg = "file"),
    list(f = toon_peek, args = list(file = good, n = -1), arg = "n"),
    list(f = toon_peek, args = list(file = good, n = "3"), arg = "n"),
    list(f = toon_stream_rows, args = list(file = missing, callback = cb), arg = "file"),
    list(f = toon_stream_rows, args = list(file = good, callback = NULL), arg = "callback"),
    list(f = toon_stream_rows, args = list(file = good, callback = cb, batch_size = 1.5), arg = "batch_size"),
    list(f = toon_stream_rows, args = list(file = good, callback = cb, batch_size = NA), arg = "batch_size"),
    list(f = toon_stream_writer, args = list(file = NULL, fields = "a"), arg = "file"),
    list(f = toon_stream_writer, args = list(file = out, fields = c("a", NA)), arg = "fields"),
    list(f = toon_stream_writer, args = list(file = out, fields = 1), arg = "fields"),
    list(f = toon_stream_writer, args = list(file = out, fields = "a", indent = "2"), arg = "indent"),
    list(f = toon_stream_write, args = list(w = "not a writer", df = mtcars), arg = "w"),
    list(f = toon_stream_write, args = list(w = w, df = 1:3), arg = "df")
  )
  for (case in cases) {
    label <- paste(deparse(case$args, width.cutoff = 500L), collapse = "")
    err <- tryCatch({
      do.call(case$f, case$args)
      NULL
    }, error = conditionMessage)
    expect(!is.null(err), sprintf("no error for %s", label))
    expect_match(err, paste0("`", case$arg, "`"), fixed = TRUE, label = label)
  }
  expect_false(file.exists(out))
})

test_that("writers return their input invisibly", {
  f <- withr_tempfile()
  expect_invisible(write_toon(list(a = 1L), f))
  expect_invisible(write_toon_df(mtcars, f))
  w <- toon_stream_writer(f, names(mtcars))
  expect_invisible(res <- toon_stream_write(w, mtcars))
  expect_identical(res, w)
  expect_output(print(w), "\\[open\\]")
  close(w)
  close(w)
  expect_output(print(w), "\\[closed\\]")
  expect_invisible(toon_stream_rows(f, function(df) NULL))
})

test_that("paths starting with ~ are expanded", {
  skip_if(Sys.getenv("HOME") == "" || !dir.exists(path.expand("~")))
  name <- basename(tempfile("wrenfold-home-", fileext = ".toon"))
  tilde <- file.path("~", name)
  full <- path.expand(tilde)
  skip_if_not(file.access(dirname(full), 2) == 0, "home is not writable")
  on.exit(unlink(full), add = TRUE)
  write_toon_df(data.frame(a = 1:2), tilde)
  expect_true(file.exists(full))
  expect_identical(read_toon_df(tilde)$a, 1:2)
  expect_identical(read_toon(tilde), data.frame(a = 1:2))
  expect_identical(toon_info(tilde)$declared_rows, 2L)
  expect_true(validate_toon(tilde, is_file = TRUE))
})
