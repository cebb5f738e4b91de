# What the package writes, it reads back: generated values through every
# writer and reader, equal to the original up to the drifts documented in
# the README.

test_that("the worked examples and a typical API response read back", {
  cases <- list(
    list(id = 1L, n = 1:3, b = "x"),
    list(id = 7L, scores = c(1.5, 2), flags = list(TRUE, NA), meta = list(ok = TRUE, n = NULL)),
    list(a = list(b = c("x", "y"))),
    list(list(k = 1L, j = "z"), 5L),
    list("#k" = 1, z = 2, "[x]" = 3, "- y" = 4, "a:b" = 5, " pad" = 6),
    list(df = data.frame(x = 1:2, y = c("a", "b")))
  )
  for (x in cases) {
    text <- to_toon(x, format = "native")
    expect_identical(from_toon(text), native_expected(x), label = deparse(x))
    expect_identical(from_toon(format_toon(text, to = "native")), native_expected(x), label = deparse(x))
    expect_identical(from_toon(to_toon(x), format = "standard"), standard_expected(x), label = deparse(x))
  }
  api <- list(
    status = "ok", page = 1L, total = 2L,
    data = list(
      list(id = 101L, name = "Ada", tags = c("admin", "ops"), address = list(city = "Oslo", zip = "0150"),
           scores = c(9.5, 7.25), active = TRUE, manager = NULL),
      list(id = 102L, name = "Grace \"G\"", tags = character(), address = list(city = "Lima", zip = NA),
           scores = c(8, 6.5), active = FALSE, manager = 101L)),
    links = list(self = "/users?page=1", "next" = NULL))
  expect_identical(from_toon(to_toon(api, format = "native")), native_expected(api))
  expect_identical(from_toon(to_toon(api)), standard_expected(api))
})

test_that("generated values read back through the native layout, and auto agrees", {
  set.seed(20261215)
  for (i in 1:300) {
    x <- gen_value()
    text <- to_toon(x, strict = FALSE, format = "native")
    got <- from_toon(text, format = "native")
    expect_identical(got, native_expected(x), label = paste("value", i))
    expect_identical(from_toon(format_toon(text, to = "native"), format = "native"), got,
                     label = paste("format_toon", i))
    # The same data the two layouts map apart (a one-column table, an array
    # of nulls alone) is where "auto" may differ; see ?"toon-formats".
    maps_apart <- (is.data.frame(x) && ncol(x) == 1L) || grepl("^\\[[0-9]+\\]:\n(  - null\n)*$", text)
    if (!maps_apart) expect_identical(from_toon(text), got, label = paste("auto vs native", i))
  }
})

test_that("generated values read back through TOON 4.0 as its mapping says", {
  set.seed(17)
  for (i in 1:300) {
    x <- gen_value()
    want <- standard_expected(x)
    for (d in c(",", "\t", "|")) {
      text <- to_toon(x, format = "standard", delimiter = d)
      expect_identical(from_toon(text, format = "standard"), want, label = paste("value", i, d))
    }
    # The TOON 4.0 writer writes no native form: auto reads its text so.
    expect_identical(from_toon(to_toon(x)), want, label = paste("auto", i))
  }
})

test_that("TOON 4.0 round trips keep dates, factors, nested frames and the edges of numbers", {
  nested <- data.frame(id = 1:2)
  nested$who <- data.frame(name = c("a", "b"), age = c(30, NA))
  nested$tags <- list(c("x", "y"), character())
  cases <- list(
    dates = data.frame(d = as.Date(c("2024-02-29", NA)),
                       t = as.POSIXct(c(0.5, 86400), origin = "1970-01-01", tz = "UTC")),
    factors = list(f = factor(c("lo", "hi", NA)), one = factor("x")),
    nested = nested,
    numbers = list(c(-0, 1e-7, 123456789012, 2^53, 1e21, -2147483647, 2147483647, 0.1 + 0.2)),
    int_edges = c(-2147483648, 2147483648, -2147483647),
    empty = list(a = list(), b = integer(), c = structure(list(), names = character()))
  )
  for (name in names(cases)) {
    x <- cases[[name]]
    got <- from_toon(to_toon(x, format = "standard"), format = "standard")
    expect_identical(got, standard_expected(x), label = name)
  }
})

test_that("generated data frames read back through both writers", {
  set.seed(4242)
  f <- withr_tempfile()
  g <- withr_tempfile()
  for (i in 1:100) {
    df <- gen_frame(sample(1:6, 1))
    layout <- if (i %% 2L == 0L) "native" else "standard"
    write_toon_df(df, f, strict = FALSE, format = layout)
    w <- toon_stream_writer(g, names(df), format = layout)
    toon_stream_write(w, df)
    close(w)
    expect_identical(sub("^\\[\\d+\\]", "", readLines(f)), sub("^\\[\\d+\\]", "", readLines(g)),
                     label = paste("same rows", i))
    got <- suppressWarnings(read_toon_df(f))
    # Doubles that are whole numbers throughout come back as integers; a
    # column of NA only comes back logical.
    want <- df
    for (j in seq_along(want)) {
      col <- want[[j]]
      if (all(is.na(col))) {
        want[[j]] <- rep(NA, length(col))
      } else if (is.double(col) && all(col[!is.na(col)] == trunc(col[!is.na(col)])) &&
                 all(abs(col[!is.na(col)]) <= 2147483647)) {
        want[[j]] <- as.integer(col)
      }
    }
    expect_equal(got, want, label = paste("read_toon_df", i), ignore_attr = "row.names")
    streamed <- NULL
    toon_stream_rows(g, function(b) streamed <<- rbind(streamed, b), warn = FALSE)
    expect_equal(streamed, got, label = paste("stream", i))
  }
})

test_that("factors, odd column names and promoted cells keep their values", {
  df <- data.frame(`x,y` = c(1.5, 2), f = factor(c("lo", "hi")), `a b` = c("p", "q"),
                   check.names = FALSE, stringsAsFactors = FALSE)
  f <- withr_tempfile()
  write_toon_df(df, f)
  got <- read_toon_df(f)
  expect_identical(names(got), names(df))
  expect_identical(got$f, c("lo", "hi"))
  w <- toon_stream_writer(f, names(df))
  toon_stream_write(w, df)
  close(w)
  expect_identical(read_toon_df(f)$f, c("lo", "hi"))
  expect_identical(from_toon_df("[3]{a}:\n  1\n  true\n  \"z\"\n")$a, c("1", "true", "z"))
})

test_that("a byte-order mark is skipped by every reader", {
  bom <- as.raw(c(0xEF, 0xBB, 0xBF))
  doc <- charToRaw("name: \"x\"\nrows[2]{a}:\n  1\n  2\n")
  f <- withr_tempfile()
  writeBin(c(bom, doc), f)
  plain <- withr_tempfile()
  writeBin(doc, plain)
  expect_identical(read_toon(f), read_toon(plain))
  expect_identical(from_toon(c(bom, doc)), from_toon(doc))
  expect_identical(read_toon_df(f, key = "rows"), read_toon_df(plain, key = "rows"))
  expect_true(validate_toon(f, is_file = TRUE))
  expect_identical(toon_info(f), toon_info(plain))
  got <- NULL
  toon_stream_rows(f, function(b) got <<- b, key = "rows")
  expect_identical(got, read_toon_df(plain, key = "rows"))
})

test_that("every data frame write_toon_df() writes comes back, list columns included", {
  set.seed(2425)
  f <- withr_tempfile()
  for (i in 1:150) {
    nested <- runif(1) < 0.7
    # A frame without rows and with list columns is written `[]`, and comes
    # back without columns.
    df <- if (nested) gen_nested_frame(sample(0:5, 1)) else gen_frame(sample(1:5, 1))
    label <- paste(if (nested) "nested frame" else "frame", i)
    delimiter <- sample(c(",", "\t", "|"), 1)
    write_toon_df(df, f, format = "standard", delimiter = delimiter)
    got <- read_toon_df(f, format = "standard")
    expect_identical(got, standard_frame_expected(df), label = label)
    # A stream gives the same rows, batch by batch.
    size <- sample(1:3, 1)
    batches <- list()
    toon_stream_rows(f, function(b) {
      batches[[length(batches) + 1L]] <<- b
      NULL
    }, batch_size = size, format = "standard")
    for (k in seq_along(batches)) {
      expect_identical(batches[[k]], read_toon_df(f, skip = (k - 1) * size, n_max = size, format = "standard"),
                       label = paste(label, "batch", k))
    }
    # The native layout holds atomic columns only.
    if (!nested) {
      write_toon_df(df, f, format = "native", strict = FALSE)
      expect_equal(suppressWarnings(read_toon_df(f, format = "native")), native_frame_expected(df),
                   label = paste(label, "native"), ignore_attr = "row.names")
    }
  }
})
