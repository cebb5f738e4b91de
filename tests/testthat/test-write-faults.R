# Writer faults that lost or mangled data: values the native layout cannot
# express, columns a table cannot hold, R's NA in doubles, text that is not
# UTF-8, output without a final line feed, an empty TOON 4.0 stream, and
# the classes of I/O errors.

test_that("a value the native layout cannot express is null on its own line, never eating the next key", {
  x <- list(a = 1, r = as.raw(1:3), b = "keep me", c = c(1i, 2i), e = new.env(), f = y ~ x, fn = sum,
            cl = quote(f(x)), x = expression(1 + 2), p = pairlist(a = 1))
  text <- to_toon(x, format = "native")
  expect_identical(text_of(text), written_text(fixture("unexpressable-values-as-null.toon")))
  back <- from_toon(text, format = "native")
  expect_identical(back$b, "keep me")
  expect_identical(names(back), names(x))
  # In every place a value can stand: a list item, a value after a key at
  # depth, the last entry.
  cases <- list(
    list(name = "issue example", x = list(a = 1, r = as.raw(1:3), b = "keep me"), key = "b", want = "keep me"),
    list(name = "nested", x = list(o = list(z = 1i, k = 2L), after = TRUE), key = "after", want = TRUE),
    list(name = "list item", x = list(items = list(1L, as.raw(1:2), "s"), after = "t"), key = "after", want = "t")
  )
  for (case in cases) {
    back <- from_toon(to_toon(case$x, format = "native"), format = "native")
    expect_identical(back[[case$key]], case$want, label = case$name)
  }
  expect_identical(from_toon(to_toon(list(items = list(1L, as.raw(1:2), "s")), format = "native"),
                             format = "native")$items, list(1L, NULL, "s"))
})

test_that("native writers refuse a column a table cannot hold, naming it; TOON 4.0 writes it", {
  base <- data.frame(id = 1:2)
  frames <- list(
    matrix = within(base, m <- matrix(1:4, 2)),
    list = within(base, m <- list(1:2, "a")),
    `data frame` = within(base, m <- data.frame(p = 1:2, q = c("u", "v"))),
    `raw vector` = within(base, m <- as.raw(1:2)),
    `complex vector` = within(base, m <- c(1i, 2i))
  )
  for (what in names(frames)) {
    df <- frames[[what]]
    want <- paste0("column \"m\" is a ", what)
    if (what == "data frame") want <- "column \"m\" is a data frame"
    f <- withr_tempfile()
    writeLines("old", f)
    for (call in list(function() write_toon_df(df, f, format = "native"),
                      function() to_toon(df, format = "native"),
                      function() write_toon(list(x = df), f, format = "native"))) {
      e <- tryCatch(call(), error = function(e) e)
      expect_s3_class(e, "wrenfold_encode_error")
      expect_match(conditionMessage(e), want, fixed = TRUE, label = what)
    }
    expect_identical(readLines(f), "old", label = what)
    for (format in c("native", "standard")) {
      w <- toon_stream_writer(f, names(df), format = format)
      e <- tryCatch(toon_stream_write(w, df), error = function(e) e)
      expect_s3_class(e, "wrenfold_encode_error")
      expect_match(conditionMessage(e), want, fixed = TRUE, label = paste(what, format))
      close(w)
    }
    # TOON 4.0 holds such frames (as list items or field groups): nothing
    # is dropped.
    if (what %in% c("matrix", "list", "data frame")) {
      write_toon_df(df, f, format = "standard")
      expect_identical(written_text(f), paste0(text_of(to_toon(df, format = "standard")), "\n"), label = what)
      expect_false(grepl("null", written_text(f)), label = what)
    }
  }
})

test_that("a ragged batch is refused, naming the short column", {
  f <- withr_tempfile()
  for (format in c("native", "standard")) {
    w <- toon_stream_writer(f, c("id", "s"), format = format)
    expect_error(toon_stream_write(w, list(id = 1:3, s = "a")),
                 "column \"s\" has 1 value where column \"id\" has 3", fixed = TRUE, class = "wrenfold_encode_error")
    expect_error(toon_stream_write(w, list(id = 1L, s = c("a", "b"))),
                 "column \"s\" has 2 values where column \"id\" has 1", fixed = TRUE)
    # Refused before a byte: the writer goes on.
    toon_stream_write(w, list(id = 1:2, s = c("a", "b")))
    close(w)
    expect_identical(read_toon_df(f, format = format), data.frame(id = 1:2, s = c("a", "b")), label = format)
  }
})

test_that("R's NA in a double, Date or POSIXct is null in the native layout; NaN and Inf are refused by name", {
  f <- withr_tempfile()
  df <- data.frame(temp = c(4.5, NA), d = as.Date(c("2024-01-01", NA)),
                   t = as.POSIXct(c(0, NA), origin = "1970-01-01", tz = "UTC"))
  expect_identical(text_of(to_toon(df, format = "native")), "[2]{temp,d,t}:\n  4.5, 19723, 0\n  null, null, null\n")
  write_toon_df(df, f, format = "native")
  expect_identical(written_text(f), "[2]{temp,d,t}:\n  4.5, 19723, 0\n  null, null, null\n")
  write_toon(list(x = c(1, NA), y = NA_real_), f, format = "native")
  expect_identical(from_toon(written_text(f), format = "native"), list(x = c(1, NA), y = NULL))
  w <- toon_stream_writer(f, "temp", format = "native")
  toon_stream_write(w, data.frame(temp = c(NA, 1)))
  close(w)
  expect_identical(written_text(f), "[000000000002]{temp}:\n  null\n  1\n")
  # The routines themselves, under the wrappers.
  expect_identical(text_of(routine("C_to_toon", c(NA, 2), TRUE, 2L, TRUE)), "[2]:\n  - null\n  - 2.0\n")
  # What strict mode still refuses, by its name.
  cases <- list(
    list(x = NaN, message = "^NaN values not allowed in strict mode"),
    list(x = Inf, message = "^Inf/-Inf values not allowed in strict mode"),
    list(x = -Inf, message = "^Inf/-Inf values not allowed in strict mode"),
    list(x = c(NA, NaN), message = "^NaN values not allowed in strict mode\n  Location: \\[2\\]"),
    list(x = c(NA, Inf), message = "^Inf/-Inf values not allowed in strict mode\n  Location: \\[2\\]")
  )
  for (case in cases) {
    label <- deparse(case$x)
    expect_error(to_toon(case$x, format = "native"), case$message, label = label)
    expect_error(write_toon_df(data.frame(v = case$x), f, format = "native"), sub("\n.*", "", case$message),
                 label = label)
  }
})

test_that("text that is not UTF-8 is an encoder error naming where it is, in every TOON 4.0 writer", {
  bad <- "caf\xe9"
  Encoding(bad) <- "UTF-8"
  f <- withr_tempfile()
  writeLines("old", f)
  cases <- list(
    list(name = "to_toon value", run = function() to_toon(list(a = list(b = c("ok", bad))), format = "standard"),
         where = "$a$b[2]"),
    list(name = "to_toon key", run = function() to_toon(setNames(list(1), bad), format = "standard"),
         where = "[[1]] (its name)"),
    list(name = "to_toon factor", run = function() to_toon(list(f = factor(c("a", bad))), format = "standard"),
         where = "$f level [2]"),
    list(name = "to_toon frame", run = function() to_toon(data.frame(n = c("ok", bad)), format = "standard"),
         where = "column \"n\", row 2"),
    list(name = "write_toon", run = function() write_toon(list(s = bad), f, format = "standard"), where = "$s[1]"),
    list(name = "write_toon_df", run = function() write_toon_df(data.frame(n = c("ok", bad)), f, format = "standard"),
         where = "column \"n\", row 2"),
    list(name = "stream writer", run = function() {
      w <- toon_stream_writer(f, "n", format = "standard")
      on.exit(try(close(w), silent = TRUE))
      toon_stream_write(w, data.frame(n = c("ok", bad)))
    }, where = "column \"n\", row 2")
  )
  for (case in cases) {
    e <- tryCatch(case$run(), error = function(e) e)
    expect_s3_class(e, "wrenfold_encode_error")
    expect_match(conditionMessage(e), "Invalid UTF-8", fixed = TRUE, label = case$name)
    expect_identical(e$where, case$where, label = case$name)
  }
  expect_identical(readLines(f), "old")
})

test_that("files and connections end with a line feed; to_toon()'s TOON 4.0 text does not", {
  df <- data.frame(id = 1:2, s = c("a", "b"))
  writers <- list(
    write_toon = function(target, format) write_toon(list(a = 1L, b = "x"), target, format = format),
    write_toon_df = function(target, format) write_toon_df(df, target, format = format),
    stream = function(target, format) {
      w <- toon_stream_writer(target, names(df), format = format)
      toon_stream_write(w, df)
      close(w)
    }
  )
  for (name in names(writers)) for (format in c("native", "standard")) {
    label <- paste(name, format)
    f <- withr_tempfile()
    writers[[name]](f, format)
    bytes <- readBin(f, "raw", 1e4)
    expect_identical(bytes[length(bytes)], as.raw(10L), label = label)
    expect_false(identical(bytes[length(bytes) - 1L], as.raw(10L)), label = label)
    expect_silent(readLines(f))
    g <- withr_tempfile()
    con <- file(g, "wb")
    writers[[name]](con, format)
    close(con)
    expect_identical(readBin(g, "raw", 1e4), bytes, label = label)
  }
  expect_false(endsWith(text_of(to_toon(df, format = "standard")), "\n"))
  # Output then R's own output: two lines, not one.
  skip_on_cran()
  out <- run_child(c("write_toon(list(a = 1L), stdout(), format = 'standard')", "print(1)"))
  expect_identical(as.character(out), c("a: 1", "[1] 1"))
})

test_that("a TOON 4.0 stream closed without a batch is write_toon_df's table of no rows", {
  for (ext in c(".toon", if (codec_built("gz")) ".toon.gz")) {
    got <- withr_tempfile(ext)
    want <- withr_tempfile(ext)
    w <- toon_stream_writer(got, c("id", "name"), format = "standard", delimiter = "|")
    close(w)
    write_toon_df(data.frame(id = integer(), name = character()), want, format = "standard", delimiter = "|")
    expect_identical(written_text(got), written_text(want), label = ext)
    expect_identical(written_text(got), "[0|]{id|name}:\n", label = ext)
  }
})

test_that("opening and writing failures are wrenfold_io_error, not parse errors", {
  missing <- file.path(tempfile("gone"), "x.toon")
  dir <- tempfile("isdir")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  for (target in c(missing, dir)) for (format in c("native", "standard")) {
    label <- paste(target, format)
    e <- tryCatch(toon_stream_writer(target, "a", format = format), error = function(e) e)
    expect_s3_class(e, "wrenfold_io_error")
    expect_false(inherits(e, "wrenfold_parse_error"), label = label)
    expect_match(conditionMessage(e), "Cannot open file for writing", fixed = TRUE, label = label)
    for (call in list(function() write_toon(1L, target, format = format),
                      function() write_toon_df(data.frame(a = 1), target, format = format))) {
      expect_s3_class(tryCatch(call(), error = function(e) e), "wrenfold_io_error")
    }
  }
  expect_identical(dir_names(dir), character())
})

test_that("a stream writer's latin1 field names are written and matched as UTF-8", {
  f <- withr_tempfile()
  latin <- iconv("caf\u00e9", "UTF-8", "latin1")
  for (format in c("native", "standard")) {
    w <- toon_stream_writer(f, c("id", latin), format = format)
    toon_stream_write(w, setNames(list(1L, "x"), c("id", "caf\u00e9")))
    toon_stream_write(w, setNames(list(2L, "y"), c("id", latin)))
    close(w)
    expect_identical(read_toon_df(f, format = format), data.frame(id = 1:2, "caf\u00e9" = c("x", "y"), check.names = FALSE),
                     label = format)
  }
})
