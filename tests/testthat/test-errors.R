# Errors as R conditions: where they point (line, column, caret), how they
# are classed, and that any prefix of a valid document gives a value or a
# classed error, never a crash.

test_that("errors point at the offending byte", {
  # `at` is the 1-based column of the byte the comment marks.
  cases <- list(
    list(name = "tab in indentation", text = "a: 1\n\tb: 2\n", line = 2, at = 1),
    #                                          ^
    list(name = "invalid value", text = "a:\n  b: x\n  c:\n    two words\n", line = 4, at = 5),
    #                                                             ^
    list(name = "repeated key", text = "a: 1\nb:\n  k: 1\n  k: 2\n", dups = FALSE, line = 4, at = 3),
    #                                                       ^
    list(name = "line that fits nowhere", text = "a: 1\nb: 2\n  c: 3\nd: 4\n", line = 3, at = 3),
    #                                                     ^
    list(name = "non-ASCII before the column counts once", text = "\u00e9t\u00e9:\n  deux mots\n",
         line = 2, at = 3),
    #        ^
    list(name = "table: row too long", df = TRUE, text = "[1]{a}:\n  1\n  2,3\n", ragged = "error",
         line = 3, at = 3),
    #                                                   ^
    list(name = "table: count", df = TRUE, text = "[3]{a}:\n  1\n", n_mismatch = "error", line = 1, at = 2),
    #                                              ^
    list(name = "table: tab in a row", df = TRUE, text = "[1]{a}:\n \t1\n", line = 2, at = 2)
    #                                                                ^
  )
  for (case in cases) {
    e <- tryCatch(
      if (isTRUE(case$df)) {
        from_toon_df(case$text, ragged_rows = case$ragged %||% "expand_warn",
                     n_mismatch = case$n_mismatch %||% "warn")
      } else {
        from_toon(case$text, allow_duplicate_keys = !isFALSE(case$dups))
      },
      wrenfold_parse_error = function(e) e)
    expect_s3_class(e, "wrenfold_parse_error")
    expect_identical(c(e$line, e$column), as.integer(c(case$line, case$at)), label = case$name)
    # The caret stands under the column, past "  Snippet: ".
    lines <- strsplit(conditionMessage(e), "\n", fixed = TRUE)[[1]]
    snippet <- sub("^  Snippet: ", "", lines[startsWith(lines, "  Snippet: ")])
    caret <- lines[length(lines)]
    expect_identical(nchar(caret) - 11L, as.integer(nchar(substr(snippet, 1, case$at))),
                     label = case$name)
    expect_true(endsWith(caret, "^"), label = case$name)
  }
  expect_identical(tryCatch(from_toon("a: 1\n\tb: 2\n"), wrenfold_parse_error = function(e) c(e$line, e$column)),
                   c(2L, 1L))
})

test_that("errors are classed by what went wrong", {
  f <- withr_tempfile()
  writeLines(c("[2]{a}:", "  1", "  2"), f)
  cases <- list(
    list(name = "parse", expr = quote(from_toon("a:\n  two words\n")), class = "wrenfold_parse_error"),
    list(name = "file parse", expr = quote(read_toon_df(f, n_mismatch = "error", key = "zz")),
         class = "wrenfold_parse_error"),
    list(name = "encode", expr = quote(to_toon(NaN, format = "native")), class = "wrenfold_encode_error"),
    list(name = "R argument", expr = quote(from_toon(1)), class = "wrenfold_argument_error"),
    list(name = "routine argument", expr = quote(toon_stream_write(structure(new.env(), class = "toon_stream_writer"), list())),
         class = "wrenfold_error"),
    list(name = "callback", expr = quote(toon_stream_rows(f, function(df) stop("no"))),
         class = "wrenfold_callback_error")
  )
  for (case in cases) {
    e <- tryCatch(eval(case$expr), error = function(e) e)
    expect_s3_class(e, case$class)
    expect_s3_class(e, "wrenfold_error")
  }
  expect_identical(read_toon(f, format = "native"), list(list(a = 1L), list(a = 2L)))
  e <- tryCatch(read_toon_df(f, key = "zz"), wrenfold_parse_error = function(e) e)
  expect_identical(e$file, f)
  expect_identical(e$line, NA_integer_)
  e <- tryCatch(to_toon(list(a = list(b = c(1, NaN))), format = "native"), wrenfold_encode_error = function(e) e$where)
  expect_identical(e, "$a$b[2]")
})

test_that("a callback's error is the parent of the stream's, and is not printed", {
  f <- withr_tempfile()
  writeLines(c("[2]{a}:", "  1", "  2"), f)
  out <- capture.output(type = "message", {
    e <- tryCatch(toon_stream_rows(f, function(df) stop("inner trouble"), batch_size = 1L),
                  error = function(e) e)
  })
  expect_identical(out, character())
  expect_match(conditionMessage(e), "^Callback error during streaming")
  expect_s3_class(e$parent, "simpleError")
  expect_identical(conditionMessage(e$parent), "inner trouble")
  # warn = 2 turns a callback's warning into its error.
  old <- options(warn = 2)
  on.exit(options(old), add = TRUE)
  e <- tryCatch(toon_stream_rows(f, function(df) warning("careful")), error = function(e) e)
  expect_s3_class(e, "wrenfold_callback_error")
  expect_match(conditionMessage(e$parent), "careful")
})

test_that("every prefix of a valid document gives a value or a classed error", {
  docs <- list(
    to_toon(list(id = 7L, name = "Ada \u00e9", tags = c("a", "b"), m = list(x = 1.5, y = NULL),
                 df = data.frame(a = 1:2, b = c("x", "y")))),
    to_toon(list(list(k = 1L), "x", c(TRUE, NA))),
    "[3]{id,name}:\n  1, \"a, b\"\n  2, \"c\\\"d\"\n  3, null\n"
  )
  for (doc in docs) {
    bytes <- charToRaw(as.character(doc))
    for (n in seq_along(bytes)) {
      part <- bytes[seq_len(n)]
      for (read in list(function(x) suppressWarnings(from_toon(x)),
                        function(x) suppressWarnings(from_toon_df(x)))) {
        got <- tryCatch({
          read(part)
          "value"
        }, wrenfold_error = function(e) "classed error")
        expect_true(got %in% c("value", "classed error"))
      }
    }
  }
})
