# The readr-style options of the data-frame readers and the row streamer:
# n_max, skip, col_select, and the col_types that convert in R (factor,
# Date, POSIXct) or come as one letter per column.

native_rows <- c("[5]{id,name,score}:", "  1, \"a\", 1.5", "  2, \"b\", 2.5", "  3, \"c\", 3.5",
                 "  4, \"d\", 4.5", "  5, \"e\", 5.5")
standard_rows <- c("t[5:|]{name|score}:", "  k1: a|1.5", "  k2: b|2.5", "  k3: c|3.5", "  k4: d|4.5",
                   "  k5: e|5.5")

# Every batch of a stream of `lines`, as one data frame.
streamed <- function(lines, ..., batch_size = 2L) {
  batches <- list()
  toon_stream_rows(toon_file(lines, env = parent.frame()), function(df) batches[[length(batches) + 1L]] <<- df,
                   batch_size = batch_size, ...)
  if (length(batches) == 0L) return(NULL)
  out <- do.call(rbind, batches)
  rownames(out) <- NULL
  out
}

test_that("n_max and skip pick rows, in whole reads and streams alike", {
  full <- from_toon_df(native_rows)
  keyed <- from_toon_df(standard_rows)
  cases <- list(
    list(name = "n_max", args = list(n_max = 2), rows = 1:2),
    list(name = "skip", args = list(skip = 3), rows = 4:5),
    list(name = "skip then n_max", args = list(skip = 1, n_max = 3), rows = 2:4),
    list(name = "n_max past the end", args = list(n_max = 99), rows = 1:5),
    list(name = "skip past the end", args = list(skip = 9), rows = integer())
  )
  for (case in cases) {
    for (table in list(list(lines = native_rows, want = full), list(lines = standard_rows, want = keyed))) {
      want <- table$want[case$rows, , drop = FALSE]
      rownames(want) <- NULL
      got <- do.call(from_toon_df, c(list(table$lines), case$args))
      if (length(case$rows) == 0L) {
        # No rows stored: the columns are there, as logical NA columns.
        expect_identical(dim(got), c(0L, ncol(want)), label = case$name)
        expect_null(do.call(streamed, c(list(table$lines), case$args)), label = case$name)
        next
      }
      expect_identical(got, want, label = case$name)
      got <- do.call(streamed, c(list(table$lines), case$args))
      expect_identical(got, want, label = paste(case$name, "(stream)"))
    }
  }
  # n_max = 0 gives the columns without rows.
  expect_identical(names(from_toon_df(native_rows, n_max = 0)), c("id", "name", "score"))
  expect_identical(nrow(from_toon_df(native_rows, n_max = 0)), 0L)
})

test_that("n_max reads no further into the input", {
  # Whatever follows the last row wanted is never read: here a row that
  # would fail every format.
  lines <- c(native_rows[1:3], "\t\"broken\\q", native_rows[4:6])
  f <- toon_file(lines)
  for (format in c("auto", "native", "standard")) {
    expect_identical(nrow(read_toon_df(f, n_max = 2, format = format)), 2L, label = format)
    expect_identical(nrow(streamed(lines, n_max = 2, format = format)), 2L, label = format)
    expect_error(read_toon_df(f, format = format), class = "wrenfold_parse_error")
  }
  # The declared count is not checked when n_max stops the read.
  expect_identical(warning_texts(from_toon_df(c("[9]{a}:", "  1", "  2"), n_max = 1, format = "native")),
                   character())
})

test_that("skipped rows are checked, not kept", {
  expect_error(from_toon_df(c("t[2]{a,b}:", "  1", "  2,3"), skip = 1), "Expected 2 values but found 1")
  expect_error(from_toon_df(c("[2]{a,b}:", "  1", "  2, 3"), skip = 1, ragged_rows = "error", format = "native"),
               "Row has 1 fields but expected 2")
  # They count for the declared length.
  expect_identical(from_toon_df(c("t[2]{a}:", "  1", "  2"), skip = 1), data.frame(a = 2L))
})

test_that("col_select keeps columns by name or position, in the order given", {
  cases <- list(
    list(name = "names", select = c("score", "id"), want = c("score", "id")),
    list(name = "positions", select = c(3, 1), want = c("score", "id")),
    list(name = "repeats dropped", select = c("name", "name", "id"), want = c("name", "id")),
    list(name = "integer positions", select = 2L, want = "name")
  )
  full <- from_toon_df(native_rows)
  for (case in cases) {
    expect_identical(from_toon_df(native_rows, col_select = case$select), full[case$want], label = case$name)
    expect_identical(streamed(native_rows, col_select = case$select), full[case$want], label = case$name)
  }
  # The key column of a keyed table is the first.
  expect_identical(names(from_toon_df(standard_rows, col_select = c(3, 1))), c("score", ".key"))
  # Columns ragged rows would add are not kept.
  expect_identical(suppressWarnings(from_toon_df(c("[]{a,b}:", " 1,2,3"), col_select = "b", format = "native")), data.frame(b = 2L))
  err <- tryCatch(from_toon_df(native_rows, col_select = c("id", "zz", "yy")), error = identity)
  expect_s3_class(err, "wrenfold_argument_error")
  expect_identical(conditionMessage(err), "`col_select` names columns the table does not have: \"zz\", \"yy\"")
  expect_error(from_toon_df(native_rows, col_select = 4), "`col_select` holds position 4 but the table has 3 columns",
               class = "wrenfold_argument_error")
  for (bad in list(0, NA, c("a", NA), "", 1.5, list("a"), TRUE)) {
    expect_error(from_toon_df(native_rows, col_select = bad), "`col_select` must be column names or positions",
                 class = "wrenfold_argument_error", label = deparse(bad))
  }
})

test_that("factor, Date and POSIXct columns convert from their text", {
  lines <- c("[4]{f,d,t}:",
             "  \"lo\", \"2024-01-02\", \"2024-01-02T03:04:05Z\"",
             "  \"hi\", \"2024-02-29\", \"2024-01-02 03:04:05.25+01:00\"",
             "  null, null, \"2024-01-02\"",
             "  \"lo\", \"\", \"2024-01-02T03:04\"")
  df <- from_toon_df(lines, col_types = c(f = "factor", d = "Date", t = "POSIXct"))
  expect_identical(df$f, factor(c("lo", "hi", NA, "lo"), levels = c("lo", "hi")))
  expect_identical(df$d, as.Date(c("2024-01-02", "2024-02-29", NA, NA)))
  expect_identical(df$t, .POSIXct(c(1704164645, 1704161045.25, 1704153600, 1704164640), tz = "UTC"))
  # Times without offset are wall-clock times in tz; with one, instants.
  df <- from_toon_df(lines, col_types = c(t = "POSIXct"), tz = "America/New_York")
  expect_identical(attr(df$t, "tzone"), "America/New_York")
  expect_identical(as.numeric(df$t), c(1704164645, 1704161045.25, 1704171600, 1704182640))
  # Texts that do not convert are NA, with one warning per column.
  bad <- c("[3]{d,t}:", "  \"2024-02-30\", \"noon\"", "  \"2024-1-2\", \"2024-01-02T25:00\"", "  \"2024-01-02\", null")
  expect_identical(
    warning_texts(df <- from_toon_df(bad, col_types = c(d = "Date", t = "POSIXct"))),
    c("2 values of column `d` are not dates (YYYY-MM-DD or days since 1970-01-01) and became NA",
      "2 values of column `t` are not ISO 8601 date-times or seconds since 1970-01-01 and became NA"))
  expect_identical(df$d, as.Date(c(NA, NA, "2024-01-02")))
  # Conversions apply to every batch of a stream.
  got <- streamed(lines, col_types = c(d = "Date"), batch_size = 1L)
  expect_identical(got$d, as.Date(c("2024-01-02", "2024-02-29", NA, NA)))
})

test_that("Date and POSIXct columns the native writers wrote as numbers come back as they were", {
  df <- data.frame(id = 1:4, d = as.Date(c("2024-02-29", NA, "1969-12-31", "1900-01-01")),
                   t = .POSIXct(c(1704164645.25, -1.5, NA, 0), tz = "UTC"), f = factor(c("b", "a", "b", NA)))
  f <- tempfile(fileext = ".toon")
  on.exit(unlink(f))
  types <- c(d = "Date", t = "POSIXct", f = "factor")
  write_toon_df(df, f, strict = FALSE)
  expect_identical(read_toon_df(f, col_types = types)[names(types)],
                   transform(df, f = factor(f, levels = c("b", "a")))[names(types)])
  w <- toon_stream_writer(f, names(df))
  toon_stream_write(w, df)
  close(w)
  got <- NULL
  toon_stream_rows(f, function(batch) got <<- rbind(got, batch), batch_size = 2L, col_types = types)
  expect_identical(got$d, df$d)
  expect_identical(got$t, df$t)
  # tz only sets how the instants print.
  expect_identical(as.numeric(read_toon_df(f, col_types = c(t = "POSIXct"), tz = "Asia/Tokyo")$t), as.numeric(df$t))
})

test_that("col_types as one letter per column", {
  lines <- c("t[2:]{a,b,c,d}:", "  k1: 1,2,2024-01-02,x", "  k2: 3,4,2024-01-03,y")
  df <- from_toon_df(lines, col_types = "cd_Df")
  expect_identical(df, data.frame(.key = c("k1", "k2"), a = c(1, 3), c = as.Date(c("2024-01-02", "2024-01-03")),
                                  d = factor(c("x", "y"))))
  expect_identical(from_toon_df(lines, col_types = "??-??")$a, c(1L, 3L))
  expect_error(from_toon_df(lines, col_types = "cd"), "`col_types` gives 2 column types but the table has 5 columns",
               class = "wrenfold_argument_error")
  expect_error(from_toon_df(lines, col_types = "cdxDf"), "unknown letter \"x\" at position 3",
               class = "wrenfold_argument_error")
  # Types by name may leave a column out too.
  expect_identical(names(from_toon_df(lines, col_types = c(b = "skip", .key = "skip"))), c("a", "c", "d"))
})

test_that("the new arguments are checked in R", {
  cases <- list(
    list(args = list(n_max = -2), error = "`n_max` must be a single non-negative number"),
    list(args = list(n_max = NA), error = "`n_max` must be a single non-negative number"),
    list(args = list(skip = 1.5), error = "`skip` must be a single non-negative whole number"),
    list(args = list(skip = Inf), error = "`skip` must be a single non-negative whole number"),
    list(args = list(indent = 0), error = "`indent` must be at least 1"),
    list(args = list(tz = NA_character_), error = "`tz` must be a single string"),
    list(args = list(format = "json"), error = "`format` must be one of \"auto\", \"native\", \"standard\"")
  )
  for (case in cases) {
    expect_error(do.call(from_toon_df, c(list(native_rows), case$args)), case$error, fixed = TRUE,
                 class = "wrenfold_argument_error", label = deparse(case$args))
  }
})

test_that("na reads unquoted text cells as NA, in every layout and in streams", {
  cases <- list(
    list(name = "native", format = "native", na = c("", "NA"),
         text = c("[4]{a,b}:", "  1, NA", "  2, \"NA\"", "  3, ", "  4, \"\""),
         want = data.frame(a = 1:4, b = c(NA, "NA", NA, ""))),
    list(name = "TOON 4.0", format = "standard", na = c("", "NA"),
         text = c("t[4]{a,b}:", "  1,NA", "  2,\"NA\"", "  3,", "  4,\"\""),
         want = data.frame(a = 1:4, b = c(NA, "NA", NA, ""))),
    list(name = "a column stays numeric", format = "standard", na = c("-", "n/a"),
         text = c("t[3]{n}:", "  1", "  n/a", "  -"),
         want = data.frame(n = c(1L, NA, NA))),
    list(name = "numbers and booleans are never NA", format = "standard", na = c("1", "true"),
         text = c("t[2]{n,b}:", "  1,true", "  2,false"),
         want = data.frame(n = 1:2, b = c(TRUE, FALSE))),
    list(name = "the default takes no text for NA", format = "standard", na = character(),
         text = c("t[3]{s,n}:", "  NA,1", "  ,2", "  null,3"),
         want = data.frame(s = c("NA", "", NA), n = 1:3)),
    list(name = "entry keys stay keys", format = "standard", na = "NA",
         text = c("t[2:]{v}:", "  NA: NA", "  b: 2"),
         want = data.frame(.key = c("NA", "b"), v = c(NA, 2L))),
    list(name = "list items", format = "standard", na = "NA",
         text = c("[2]:", "  - s: NA", "  - s: \"NA\""),
         want = data.frame(s = c(NA, "NA")))
  )
  for (case in cases) {
    got <- from_toon_df(case$text, na = case$na, format = case$format)
    expect_identical(got, case$want, label = case$name)
    expect_identical(streamed(case$text, na = case$na, format = case$format, batch_size = 1L), case$want,
                     label = paste(case$name, "(stream)"))
  }
  # Columns converted in R see the NA, not the text.
  lines <- c("[2]{d}:", "  \"2024-01-02\"", "  n/a")
  expect_identical(warning_texts(df <- from_toon_df(lines, na = "n/a", col_types = c(d = "Date"), format = "native")),
                   character())
  expect_identical(df$d, as.Date(c("2024-01-02", NA)))
  for (bad in list(NA_character_, 1, NULL, list("NA"))) {
    expect_error(from_toon_df(native_rows, na = bad), "`na` must be a character vector without NA",
                 class = "wrenfold_argument_error", label = deparse(bad))
  }
})

test_that("what the writers write reads back with na set, strings quoted as written", {
  df <- data.frame(s = c("NA", "", "x", NA))
  f <- withr_tempfile()
  for (format in c("native", "standard")) {
    write_toon_df(df, f, format = format)
    expect_identical(read_toon_df(f, format = format), df, label = format)
    # TOON 4.0 writes "NA" bare, as a text: that one is taken for NA when
    # asked; the empty string is written quoted and stays.
    want <- if (format == "native") df else data.frame(s = c(NA, "", "x", NA))
    expect_identical(read_toon_df(f, na = c("", "NA"), format = format), want, label = format)
  }
})

test_that("n_max = Inf and n_max = -1 read every row", {
  for (n_max in list(Inf, -1, -1L)) {
    expect_identical(from_toon_df(native_rows, n_max = n_max), from_toon_df(native_rows), label = deparse(n_max))
    expect_identical(streamed(native_rows, n_max = n_max), from_toon_df(native_rows), label = deparse(n_max))
  }
  for (bad in list(-2, -Inf, NA, "all", c(1, 2))) {
    expect_error(from_toon_df(native_rows, n_max = bad), "`n_max` must be a single non-negative number, or Inf or -1",
                 fixed = TRUE, class = "wrenfold_argument_error", label = deparse(bad))
  }
})

test_that("col_select leaves columns out with negative positions and -name", {
  full <- from_toon_df(native_rows)
  k <- 2
  drop <- c(-1, -3)
  cases <- list(
    list(name = "one position", select = quote(-1), want = c("name", "score")),
    list(name = "positions", select = quote(c(-1, -3)), want = "name"),
    list(name = "positions in a variable", select = quote(drop), want = "name"),
    list(name = "a position held in a variable", select = quote(-(k)), want = c("id", "score")),
    list(name = "a name", select = quote(-name), want = c("id", "score")),
    list(name = "a quoted name", select = quote(-"score"), want = c("id", "name")),
    list(name = "names", select = quote(c(-id, -score)), want = "name"),
    list(name = "names and positions", select = quote(c(-id, -3)), want = "name"),
    list(name = "repeats", select = quote(c(-1, -1)), want = c("name", "score")),
    list(name = "every column", select = quote(c(-1, -2, -3)), want = character())
  )
  for (case in cases) {
    got <- eval(bquote(from_toon_df(native_rows, col_select = .(case$select))))
    expect_identical(got, full[case$want], label = case$name)
    got <- eval(bquote(streamed(native_rows, col_select = .(case$select))))
    if (length(case$want)) expect_identical(got, full[case$want], label = paste(case$name, "(stream)"))
    got <- eval(bquote(read_toon_df(toon_file(native_rows), col_select = .(case$select))))
    expect_identical(got, full[case$want], label = paste(case$name, "(file)"))
  }
  # TOON 4.0 tables, keyed ones included, and ragged rows beside them.
  expect_identical(names(from_toon_df(standard_rows, col_select = -.key)), c("name", "score"))
  # Columns ragged rows add are kept too (named by their place in the frame).
  expect_identical(names(suppressWarnings(from_toon_df(c("[]{a,b}:", " 1,2,3"), col_select = -a, format = "native"))), c("b", "V2"))
  mistakes <- list(
    list(select = quote(c(1, -2)), error = "`col_select` cannot both keep columns and leave columns out"),
    list(select = quote(c(-id, name)), error = "`col_select` cannot both keep columns and leave columns out"),
    list(select = quote(c(-id, "name")), error = "`col_select` cannot both keep columns and leave columns out"),
    list(select = quote(-zz), error = "`col_select` names columns the table does not have: \"zz\""),
    list(select = quote(-4), error = "`col_select` holds position 4 but the table has 3 columns"),
    list(select = quote(-""), error = "`col_select` must be column names or positions"),
    list(select = quote(c(-id, -1.5)), error = "`col_select` must be column names or positions"),
    list(select = quote(c(-1, 0)), error = "`col_select` must be column names or positions")
  )
  for (case in mistakes) {
    expect_error(eval(bquote(from_toon_df(native_rows, col_select = .(case$select)))), case$error, fixed = TRUE,
                 class = "wrenfold_argument_error", label = deparse(case$select))
  }
})
