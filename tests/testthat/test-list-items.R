# TOON 4.0 lists of objects read as data frames: the frames write_toon_df()
# writes as list items (list, matrix and data-frame columns) come back, and
# any list array of objects reads by the same rules as a table's columns.

std_df <- function(...) from_toon_df(..., format = "standard")

test_that("a data frame with a list column comes back (the issue's example)", {
  d <- data.frame(a = 1:2)
  d$l <- list(1:2, "z")
  f <- withr_tempfile()
  write_toon_df(d, f, format = "standard")
  # The text as written, a final line feed aside.
  text <- function(path) sub("\n$", "", rawToChar(readBin(path, "raw", file.size(path))))
  expect_identical(text(f), text(fixture("list-items-list-column.toon")))
  for (format in c("standard", "auto")) {
    expect_identical(read_toon_df(f, format = format), d, label = format)
    expect_identical(from_toon_df(text(f), format = format), d, label = format)
    got <- toon_stream_rows(f, function(b) b, format = format)
    expect_identical(got, d, label = paste(format, "stream"))
  }
  # The native rules read tables only.
  expect_error(read_toon_df(f, format = "native"), "No tabular array found", class = "wrenfold_parse_error")
})

test_that("an empty list where the frame is wanted is a frame without rows", {
  d <- data.frame(a = 1:2)
  d$l <- list(1:2, "z")
  f <- withr_tempfile()
  # TOON 4.0 writes a frame without rows and with a list column as [].
  write_toon_df(d[0, ], f, format = "standard")
  empty <- structure(list(), names = character(), row.names = integer(), class = "data.frame")
  cases <- list(
    list(name = "the frame written", text = NULL, args = list()),
    list(name = "[0]:", text = "[0]:", args = list()),
    list(name = "key: []", text = c("a: 1", "users: []"), args = list(key = "users")),
    list(name = "key[0]:", text = c("users[0]:", "n: 1"), args = list(key = "users")),
    list(name = "key[0]: at the end", text = c("x:", "  users[0]:"), args = list(key = "users"))
  )
  for (case in cases) {
    got <- if (is.null(case$text)) read_toon_df(f, format = "standard") else do.call(std_df, c(list(case$text), case$args))
    expect_identical(dim(got), c(0L, 0L), label = case$name)
    expect_s3_class(got, "data.frame")
  }
  # Without a key, empty arrays inside a document are passed over.
  expect_identical(std_df(c("a: []", "b[0]:", "t[1]{x}:", "  1")), data.frame(x = 1L))
  # An empty list that goes on with items is counted as any list is.
  expect_error(std_df(c("[0]:", "  - a: 1")), "Declared [0] but observed 1 items", fixed = TRUE)
})

test_that("fields become typed columns, list columns or NA by what the items hold", {
  cases <- list(
    list(name = "missing fields are NA, columns in the order met",
         text = c("[3]:", "  - a: 1", "  - b: x", "  - a: 2", "    c: true"),
         want = data.frame(a = c(1L, NA, 2L), b = c(NA, "x", NA), c = c(NA, NA, TRUE))),
    list(name = "numbers widen as in a table",
         text = c("[2]:", "  - n: 1", "  - n: 2.5"),
         want = data.frame(n = c(1, 2.5))),
    list(name = "a string makes the column character, numbers keep their TOON 4.0 text",
         text = c("[4]:", "  - v: 1", "  - v: 1.50", "  - v: true", "  - v: x"),
         want = data.frame(v = c("1", "1.5", "true", "x"))),
    list(name = "booleans in a numeric column are 1 and 0",
         text = c("[2]:", "  - v: true", "  - v: 3"),
         want = data.frame(v = c(1L, 3L))),
    list(name = "quoted numbers are strings",
         text = c("[2]:", "  - v: \"1\"", "  - v: \"true\""),
         want = data.frame(v = c("1", "true"))),
    list(name = "a bare hyphen is an item without fields",
         text = c("[3]:", "  - id: 1", "  -", "  - id: 3"),
         want = data.frame(id = c(1L, NA, 3L))),
    list(name = "null is NA",
         text = c("[2]:", "  - v: null", "  - v: null"),
         want = data.frame(v = c(NA, NA))),
    list(name = "an array anywhere makes a list column; earlier values keep their kind",
         text = c("[5]:", "  - v: 1", "  - v: x", "  - v: true", "  - v[2]: 1,2", "  - w: 0"),
         want = structure(list(v = list(1L, "x", TRUE, 1:2, NULL), w = c(NA, NA, NA, NA, 0L)),
                          row.names = c(NA, -5L), class = "data.frame")),
    list(name = "so do numbers and booleans stored in a wider column",
         text = c("[4]:", "  - v: true", "  - v: 2", "  - v: 2.5", "  - v:"),
         want = structure(list(v = list(TRUE, 2L, 2.5, setNames(list(), character()))),
                          row.names = c(NA, -4L), class = "data.frame")),
    list(name = "an object makes a list column of named lists",
         text = c("[2]:", "  - geo:", "      lat: 1.5", "      lon: 2", "  - geo: null"),
         want = structure(list(geo = list(list(lat = 1.5, lon = 2L), NULL)),
                          row.names = c(NA, -2L), class = "data.frame")),
    list(name = "a table inside an item is a data frame in its cell",
         text = c("[1]:", "  - id: 1", "    rows[2]{x,y}:", "      1,a", "      2,b"),
         want = structure(list(id = 1L, rows = list(data.frame(x = 1:2, y = c("a", "b")))),
                          row.names = c(NA, -1L), class = "data.frame"))
  )
  for (case in cases) {
    expect_identical(std_df(case$text), case$want, label = case$name)
    expect_identical(from_toon_df(case$text), case$want, label = paste(case$name, "(auto)"))
  }
})

test_that("the first array of objects is read, a list or a table, or the one named by key", {
  doc <- c("meta:", "  tags[2]:", "    - a", "    - b", "  users[2]:", "    - id: 1", "    - id: 2",
           "groups[1]{g}:", "  x", "items:", "  - first[1]:", "      - k: v")
  cases <- list(
    list(name = "lists of primitives are passed over", args = list(), want = data.frame(id = 1:2)),
    list(name = "by key", args = list(key = "users"), want = data.frame(id = 1:2)),
    list(name = "a table by key", args = list(key = "groups"), want = data.frame(g = "x")),
    list(name = "after a list item's hyphen", args = list(key = "first"), want = data.frame(k = "v"))
  )
  for (case in cases) {
    expect_identical(do.call(std_df, c(list(doc), case$args)), case$want, label = case$name)
  }
  # A table first is read first.
  expect_identical(std_df(c("t[1]{a}:", "  1", "l[1]:", "  - b: 2")), data.frame(a = 1L))
  expect_error(std_df(doc, key = "tags"), "No tabular array found")
  expect_error(std_df(doc, key = "nope"), "Key not found: nope")
  # Reading stops at the end of the array: what follows is not read.
  expect_identical(std_df(c("l[1]:", "  - b: 2", "after: \"unterminated")), data.frame(b = 2L))
})

test_that("list items are read with TOON 4.0's errors", {
  cases <- list(
    list(name = "an item that is not an object", text = c("[2]:", "  - a: 1", "  - 5"),
         error = "Item 2 of the list array is not an object"),
    list(name = "count", text = c("[3]:", "  - a: 1"), error = "Declared [3] but observed 1 items"),
    list(name = "indentation", text = c("[1]:", "  - a: 1", "     b: 2"),
         error = "Indentation is not a multiple of 2 spaces"),
    list(name = "duplicate key", text = c("[1]:", "  - a: 1", "    a: 2"), error = "Duplicate key: a"),
    list(name = "bad escape", text = c("[1]:", "  - a: \"x\\qy\""), error = "Invalid escape")
  )
  for (case in cases) {
    expect_error(std_df(case$text), case$error, fixed = TRUE, class = "wrenfold_parse_error", label = case$name)
  }
  err <- tryCatch(std_df(c("x: 1", "l[2]:", "  - a: 1", "  - a: 1", "    a: 2")), error = identity)
  expect_identical(c(err$line, err$column), c(5L, 5L))
  # Without strict reading the count is a warning, or an error when asked.
  text <- c("[3]:", "  - a: 1")
  expect_identical(warning_texts(got <- std_df(text, strict = FALSE)), "Declared [3] but observed 1 items; using observed.")
  expect_identical(got, data.frame(a = 1L))
  expect_error(std_df(text, strict = FALSE, n_mismatch = "error"), "^Declared \\[3\\] but observed 1 items$")
  expect_identical(std_df(text, strict = FALSE, warn = FALSE), data.frame(a = 1L))
})

test_that("n_max, skip, col_select, col_types and na count items and fields", {
  text <- c("[4]:", "  - id: 1", "    name: a", "    when: 2024-01-02",
            "  - id: 2", "    name: NA", "    tags[1]: x",
            "  - id: 3", "    name: \"NA\"",
            "  - id: 4", "    when: 2024-01-05")
  full <- std_df(text)
  expect_identical(names(full), c("id", "name", "when", "tags"))
  rows <- function(df, i) {
    df <- df[i, , drop = FALSE]
    rownames(df) <- NULL
    df
  }
  with_col <- function(df, name, value) {
    df[[name]] <- value
    df
  }
  cases <- list(
    list(name = "n_max", args = list(n_max = 2), want = rows(full, 1:2)),
    list(name = "n_max = -1", args = list(n_max = -1), want = full),
    list(name = "skip", args = list(skip = 2), want = rows(full[c("id", "name", "when")], 3:4)),
    list(name = "names", args = list(col_select = c("when", "id")), want = full[c("when", "id")]),
    list(name = "positions", args = list(col_select = c(2, 1)), want = full[c("name", "id")]),
    list(name = "left out", args = list(col_select = c(-2, -4)), want = full[c("id", "when")]),
    list(name = "left out by name", args = list(col_select = quote(-tags)), want = full[1:3]),
    list(name = "types", args = list(col_types = c(id = "double", when = "Date")),
         want = with_col(with_col(full, "id", as.double(full$id)), "when", as.Date(full$when))),
    list(name = "skip by type", args = list(col_types = c(tags = "skip")), want = full[1:3]),
    list(name = "letters", args = list(col_types = "ic?_"), want = full[1:3]),
    list(name = "na", args = list(na = "NA"), want = with_col(full, "name", c("a", NA, "NA", NA)))
  )
  for (case in cases) {
    expect_identical(do.call(std_df, c(list(text), case$args)), case$want, label = case$name)
  }
  expect_identical(dim(std_df(text, n_max = 0)), c(0L, 0L))
  expect_identical(std_df(text, col_select = -tags), full[1:3])
  expect_identical(read_toon_df(toon_file(text), col_select = c(-name, -when), format = "standard"), full[c(1, 4)])
  # Mistakes in the call name what is wrong once the items are known.
  mistakes <- list(
    list(args = list(col_select = c("id", "zz")), error = "`col_select` names columns the items do not have: \"zz\""),
    list(args = list(col_select = 9), error = "`col_select` holds position 9 but the items have 4 fields"),
    list(args = list(col_types = "ic"), error = "`col_types` gives 2 column types but the items have 4 fields"),
    list(args = list(col_types = c(tags = "character")),
         error = "`col_types` gives a type to column \"tags\", whose values include arrays or objects")
  )
  for (case in mistakes) {
    expect_error(do.call(std_df, c(list(text), case$args)), case$error, fixed = TRUE,
                 class = "wrenfold_argument_error", label = case$error)
  }
  expect_identical(warning_texts(std_df(text, col_types = c(zz = "integer"))),
                   "`col_types` names columns the items do not have: \"zz\"")
})

test_that("items stream in batches, each with the fields met so far", {
  f <- toon_file("l[5]:", "  - a: 1", "  - a: 2", "  - a: 3", "    b[1]: x", "  - a: 4", "  - a: 5")
  batches <- list()
  toon_stream_rows(f, function(b) {
    batches[[length(batches) + 1L]] <<- b
    NULL
  }, batch_size = 2L, format = "standard")
  expect_identical(lapply(batches, names), list("a", c("a", "b"), c("a", "b")))
  expect_identical(batches[[2]]$b, list("x", NULL))
  expect_identical(batches[[3]]$b, NA)
  expect_identical(vapply(batches, nrow, 1L), c(2L, 2L, 1L))
  # n_max and skip over the whole stream.
  got <- toon_stream_rows(f, function(b) b["a"], batch_size = 2L, skip = 1, n_max = 3, format = "standard")
  expect_identical(got, data.frame(a = 2:4))
  # A callback error stops the stream with the callback's message shown.
  err <- tryCatch(toon_stream_rows(f, function(b) stop("boom"), format = "standard"), error = identity)
  expect_s3_class(err, "wrenfold_callback_error")
  expect_identical(conditionMessage(err$parent), "boom")
  # A connection is read once, as a file is.
  con <- rawConnection(readBin(f, "raw", file.size(f)))
  on.exit(close(con), add = TRUE)
  expect_identical(read_toon_df(con, format = "standard")$a, 1:5)
})

test_that("items with ever new fields are bounded", {
  n <- 3000L
  text <- c(sprintf("[%d]:", n), sprintf("  - k%d: 1", seq_len(n)))
  err <- tryCatch(std_df(text), error = identity)
  expect_s3_class(err, "wrenfold_parse_error")
  expect_match(conditionMessage(err), "would make a frame of .* cells from .* values, mostly NA. Give `max_extra_cols`")
  expect_identical(dim(std_df(text, max_extra_cols = n)), c(n, n))
  expect_error(std_df(c("[2]:", "  - a: 1", "  - b: 1"), max_extra_cols = 0),
               "max_extra_cols exceeded: item 2 adds the field \"b\"")
})

test_that("auto leaves the native writer's list items to the native rules", {
  # The native writer indents an item's first key past the hyphen.
  native_items <- c("[2]:", "  -   a: 1", "  b: \"x\"", "  -   a: 2", "  b: \"y\"")
  expect_error(from_toon_df(native_items), "No tabular array found")
  expect_identical(from_toon_df(c("[2]:", "  - a: 1", "    b: x", "  - a: 2", "    b: y")),
                   data.frame(a = 1:2, b = c("x", "y")))
})
