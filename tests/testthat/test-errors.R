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

test_that("a callback's error shows its own message under the stream's", {
  f <- withr_tempfile()
  writeLines(c("[2]{a}:", "  1", "  2"), f)
  e <- tryCatch(toon_stream_rows(f, function(df) stop("boom"), format = "native"), error = identity)
  expect_identical(conditionMessage(e), paste0("Callback error during streaming\n  File: ", f, "\nCaused by error: boom"))
  expect_identical(e$message, paste0("Callback error during streaming\n  File: ", f))
  expect_identical(conditionMessage(e$parent), "boom")
  # As R prints it when nobody catches it.
  printed <- tryCatch(stop(e), error = function(x) paste("Error:", conditionMessage(x)))
  expect_match(printed, "Callback error during streaming.*\nCaused by error: boom$")
  skip_on_cran()
  script <- withr_tempfile(".R")
  writeLines(c(sprintf(".libPaths(%s)", paste(deparse(.libPaths()), collapse = "")),
               sprintf("wrenfold::toon_stream_rows(%s, function(df) stop('boom'), format = 'native')", deparse(f))),
             script)
  out <- suppressWarnings(system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", script),
                                  stdout = TRUE, stderr = TRUE))
  expect_true(any(out == "Caused by error: boom"), label = paste(out, collapse = "\n"))
})

test_that("warnings name the user's call, not an internal one", {
  doc <- c("[3]{a}:", "  1", "  2")
  f <- toon_file(doc)
  cases <- list(
    list(fun = "from_toon_df", expr = quote(from_toon_df(doc, format = "native"))),
    list(fun = "read_toon_df", expr = quote(read_toon_df(f, format = "native"))),
    list(fun = "toon_stream_rows", expr = quote(toon_stream_rows(f, function(df) NULL, format = "native"))),
    list(fun = "from_toon", expr = quote(from_toon("a: 1\na: 2\n", format = "native"))),
    list(fun = "read_toon", expr = quote(read_toon(toon_file("a: 1", "a: 2"), format = "native")))
  )
  for (case in cases) {
    calls <- list()
    withCallingHandlers(eval(case$expr), warning = function(w) {
      calls[[length(calls) + 1L]] <<- conditionCall(w)
      invokeRestart("muffleWarning")
    })
    expect_true(length(calls) > 0L, label = case$fun)
    for (call in calls) {
      expect_true(is.null(call) || identical(call[[1L]], as.name(case$fun)),
                  label = paste(case$fun, "warned in", paste(deparse(call), collapse = " ")))
    }
  }
})

test_that("an argument of the wrong kind is described by its class", {
  f <- withr_tempfile()
  cases <- list(
    list(x = matrix(1:4, 2), text = "a matrix"),
    list(x = array(1:8, c(2, 2, 2)), text = "an array"),
    list(x = factor("a"), text = "a factor"),
    list(x = list(1, 2), text = "a list of length 2"),
    list(x = 1:3, text = "an integer vector of length 3"),
    list(x = c(1.5, 2), text = "a numeric vector of length 2"),
    list(x = character(), text = "an empty character vector"),
    list(x = c(TRUE, FALSE), text = "a logical vector of length 2"),
    list(x = mean, text = "a function"),
    list(x = globalenv(), text = "an environment"),
    list(x = structure(list(), class = "lm"), text = "an object of class \"lm\""),
    list(x = quote(a + b), text = "a call"),
    list(x = as.name("a"), text = "a symbol"),
    list(x = NULL, text = "NULL"),
    list(x = 7L, text = "7")
  )
  for (case in cases) {
    expect_error(write_toon_df(case$x, f, format = "standard"), paste0("`df` must be a data frame, not ", case$text),
                 fixed = TRUE, class = "wrenfold_argument_error", label = case$text)
  }
})

test_that("a value nested too deeply is an encoding error, in both layouts", {
  deep <- list()
  for (i in 1:1100) deep <- list(deep)
  for (format in c("native", "standard")) {
    e <- tryCatch(to_toon(deep, format = format), error = identity)
    expect_s3_class(e, "wrenfold_encode_error")
    expect_false(inherits(e, "wrenfold_parse_error"), label = format)
    expect_identical(conditionMessage(e), "Maximum nesting depth exceeded")
    expect_error(write_toon(deep, withr_tempfile(), format = format), class = "wrenfold_encode_error")
  }
})

test_that("a file name given as TOON text is pointed to the file readers", {
  dir <- tempfile()
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE), add = TRUE)
  path <- file.path(dir, "x.toon")
  writeLines("a: 1", path)
  old <- setwd(dir)
  on.exit(setwd(old), add = TRUE)
  cases <- list(
    list(name = "from_toon, relative", expr = quote(from_toon("x.toon", format = "native")), reader = "read_toon"),
    list(name = "from_toon, absolute", expr = quote(from_toon(path, format = "native")), reader = "read_toon"),
    list(name = "from_toon_df", expr = quote(from_toon_df("x.toon", format = "native")), reader = "read_toon_df")
  )
  for (case in cases) {
    w <- tryCatch(eval(case$expr), warning = identity)
    expect_s3_class(w, "warning")
    expect_match(conditionMessage(w), paste0("names an existing file: did you mean ", case$reader, "\\("),
                 label = case$name)
  }
  # Text that names no file, several lines, or a directory: no warning.
  for (text in list("missing.toon", "x.toon\nb: 2", ".", c("x.toon", "b: 2"))) {
    expect_identical(warning_texts(tryCatch(from_toon(text, format = "native"), error = function(e) NULL)),
                     character(), label = paste(text, collapse = "|"))
  }
})
