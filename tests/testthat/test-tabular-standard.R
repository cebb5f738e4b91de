# TOON 4.0 tables read into data frames: header forms, delimiters, keyed
# tables, nested groups, strict errors as classed conditions, the lenient
# policies, the "auto" choice, and round trips through both writers.

test_that("a table is found by its key at any depth", {
  f <- toon_file("meta:", "  n: 2", "data:", "  users[2]{id,name}:", "    1,Alice", "    2,Bob")
  want <- data.frame(id = 1:2, name = c("Alice", "Bob"))
  for (format in c("auto", "standard")) {
    expect_identical(read_toon_df(f, key = "users", format = format), want, label = format)
  }
  # The native layout knows no key before a header.
  expect_identical(error_text(read_toon_df(f, key = "users", format = "native")),
                   paste0("Key not found: users\n  File: ", f))
  cases <- list(
    list(name = "root table", text = c("users[2]{id,name}:", "  1,Alice", "  2,Bob"), key = NULL),
    list(name = "quoted key", text = c("\"the users\"[2]{id,name}:", "  1,Alice", "  2,Bob"), key = "the users"),
    list(name = "on a list item", text = c("groups[1]:", "  - users[2]{id,name}:", "      1,Alice", "      2,Bob",
                                           "    size: 2"), key = "users"),
    list(name = "keyless at the root", text = c("[2]{id,name}:", "  1,Alice", "  2,Bob"), key = NULL)
  )
  for (case in cases) {
    expect_identical(from_toon_df(case$text, key = case$key, format = "standard"), want, label = case$name)
    expect_identical(from_toon_df(case$text, key = case$key), want, label = case$name)
  }
})

test_that("pipe and tab tables split on their own delimiter only", {
  cases <- list(
    list(name = "pipe", text = c("t[2|]{id|note}:", "  1|a, b", "  2|c\td")),
    list(name = "tab", text = c("t[2\t]{id\tnote}:", "  1\ta, b", "  2\t\"c\\td\"")),
    list(name = "quoted delimiter", text = c("t[2|]{id|note}:", "  1|\"a, b\"", "  2|\"c\\td\""))
  )
  want <- data.frame(id = 1:2, note = c("a, b", "c\td"))
  for (case in cases) {
    expect_identical(from_toon_df(case$text), want, label = case$name)
    expect_identical(from_toon_df(case$text, format = "standard"), want, label = case$name)
  }
})

test_that("keyed tables give the entry keys as a first column", {
  text <- c("users[3:]{age,city}:", "  alice: 30,Paris", "  \"bob smith\": 41,Rome", "  \"7\": null,Oslo")
  expect_identical(from_toon_df(text),
                   data.frame(.key = c("alice", "bob smith", "7"), age = c(30L, 41L, NA), city = c("Paris", "Rome", "Oslo")))
  # A field named .key keeps its name; the keys take the next free one.
  expect_identical(names(from_toon_df(c("[1:]{.key,.key.1,x}:", "  k: 1,2,3"))), c(".key.2", ".key", ".key.1", "x"))
  # A bare entry key has no cells.
  expect_identical(error_text(from_toon_df(c("t[1:]{a}:", "  k:"))),
                   at_place("Expected 1 values but found 0", 2, 5, "  k:"))
})

test_that("nested field groups become columns named by their path", {
  text <- c("[2]{id,geo{lat,lon},meta{src{name}}}:", "  1,48.85,2.35,osm", "  2,51.5,-0.12,gps")
  want <- data.frame(id = 1:2, geo.lat = c(48.85, 51.5), geo.lon = c(2.35, -0.12), meta.src.name = c("osm", "gps"))
  expect_identical(from_toon_df(text), want)
  expect_identical(from_toon_df(text, col_select = c("geo.lon", "id")), want[c("geo.lon", "id")])
})

test_that("cells are typed by TOON 4.0's rules", {
  text <- c("[3]{n,s,b,e}:", "  1.5000,05,true,\"\"", "  -1E+3,.5,null,", "  0,nan,false,\"a\\u00e9\"")
  df <- from_toon_df(text)
  expect_identical(df, data.frame(n = c(1.5, -1000, 0), s = c("05", ".5", "nan"), b = c(TRUE, NA, FALSE),
                                  e = c("", "", "a\u00e9")))
  # Natively 05 and .5 are numbers.
  expect_identical(from_toon_df(c("[2]{s}:", "  05", "  .5"), format = "native")$s, c(5, 0.5))
  # A number in a column that turns character keeps its spelling.
  expect_identical(from_toon_df(c("[3]{v}:", "  1.50", "  2", "  x"))$v, c("1.50", "2", "x"))
})

test_that("strict TOON 4.0 errors are parse errors with line and column", {
  cases <- list(
    list(name = "count", text = c("[3]{a}:", "  1", "  2"), message = "Declared [3] but observed 2 rows",
         line = 1L, column = 2L),
    list(name = "width", text = c("t[2]{a,b}:", "  1,2", "  3"), message = "Expected 2 values but found 1",
         line = 3L, column = 3L),
    list(name = "escape", text = c("t[1]{a}:", "  \"x\\q\""), message = "Invalid escape sequence: \\q",
         line = 2L, column = 5L),
    list(name = "header", text = c("t[2]{a,b}: 1,2"), message = "Unexpected values after a tabular header",
         line = 1L, column = 12L),
    list(name = "tab", text = c("t[1]{a}:", "\t1"), message = "Tab characters not allowed in indentation",
         line = 2L, column = 1L),
    list(name = "indentation", text = c("t[1]{a}:", "   1"), message = "Indentation is not a multiple of 2 spaces",
         line = 2L, column = 4L),
    list(name = "blank line", text = c("t[2]{a}:", "  1", "", "  2"), message = "Blank line inside an array",
         line = 3L, column = 1L),
    list(name = "duplicate entry", text = c("t[2:]{a}:", "  k: 1", "  k: 2"), message = "Duplicate key: k",
         line = 3L, column = 3L)
  )
  for (case in cases) {
    err <- tryCatch(from_toon_df(case$text, format = "standard"), error = identity)
    expect_s3_class(err, "wrenfold_parse_error")
    expect_identical(strsplit(conditionMessage(err), "\n", fixed = TRUE)[[1L]][1L], case$message, label = case$name)
    expect_identical(c(err$line, err$column), c(case$line, case$column), label = case$name)
  }
  # Strict errors override the policies.
  expect_error(from_toon_df(c("[2]{a,b}:", "  1,2", "  3"), ragged_rows = "expand_warn", n_mismatch = "warn"),
               "Expected 2 values but found 1", class = "wrenfold_parse_error")
  # A file's errors carry its path.
  f <- toon_file("t[2]{a}:", "  1")
  expect_identical(error_text(read_toon_df(f)),
                   at_place("Declared [2] but observed 1 rows", 1, 3, "t[2]{a}:", file = f))
})

test_that("without strict the policies apply", {
  text <- c("t[3]{a,b}:", "  1,2", "", "  3", "  4,5,6")
  expect_identical(
    warning_texts(df <- from_toon_df(text, strict = FALSE)),
    paste("Tabular rows had inconsistent field counts (min=1, max=3).",
          "Schema expanded to 3 columns; missing values filled with NA."))
  expect_identical(df, data.frame(a = c(1L, 3L, 4L), b = c(2L, NA, 5L), V3 = c(NA, NA, 6L)))
  expect_identical(warning_texts(from_toon_df(c("t[5]{a}:", "  1"), strict = FALSE)),
                   "Declared [5] but observed 1 rows; using observed.")
  expect_error(from_toon_df(c("t[5]{a}:", "  1"), strict = FALSE, n_mismatch = "error"),
               "Declared [5] but observed 1 rows", fixed = TRUE)
  expect_error(from_toon_df(text, strict = FALSE, ragged_rows = "error"), "Row has 1 fields but expected 2")
  # Repeated fields keep the last cell, at the first name's place.
  expect_identical(from_toon_df(c("[1]{a,b,a}:", "  1,2,3"), strict = FALSE), data.frame(a = 3L, b = 2L))
})

test_that("auto reads a table natively when the lines up to its first row show a native form", {
  cases <- list(
    list(name = "the native writer's rows", text = c("[2]{a,b}:", "  1, \"x\"", "  2, 0.10000000000000001"),
         layout = "native"),
    list(name = "TOON 4.0 rows", text = c("[2]{a,b}:", "  1,x", "  2,0.1"), layout = "standard"),
    list(name = "spaces after commas, bare words", text = c("[2]{a,b}:", "  1, x", "  2, y"), layout = "standard"),
    list(name = "one column", text = c("[3]{v}:", "  1", "  2", "  05"), layout = "standard"),
    list(name = "padded count", text = c("[000000000002]{a}:", "  1", "  2"), layout = "native"),
    list(name = "rows two levels deep", text = c("[2]{a,b}:", "    1, \"x\"", "    2, \"y\""), layout = "native"),
    list(name = "header after a key's trailing space", text = c("t: ", "[2]{a,b}:", "    1, \"x\"", "    2, \"y\""),
         key = "t", layout = "native"),
    list(name = "keyed header", text = c("t[2]{a,b}:", "  1,x", "  2,y"), key = "t", layout = "standard"),
    list(name = "names TOON 4.0 refuses, native row", text = c("[1]{a,a}:", "  1, 2"), layout = "native"),
    list(name = "pipe in a bare name, deep rows", text = c("[1]{p|q}:", "    1"), layout = "native")
  )
  for (case in cases) {
    read <- function(format) from_toon_df(case$text, key = case$key, format = format)
    expect_identical(read("auto"), read(case$layout), label = case$name)
    f <- toon_file(case$text)
    got <- list()
    toon_stream_rows(f, function(df) {
      got[[length(got) + 1L]] <<- df
      NULL
    }, key = case$key, batch_size = 1L)
    want <- list()
    toon_stream_rows(f, function(df) {
      want[[length(want) + 1L]] <<- df
      NULL
    }, key = case$key, batch_size = 1L, format = case$layout)
    expect_identical(got, want, label = paste(case$name, "(stream)"))
  }
  # Without a native form, TOON 4.0's errors stand.
  errors <- list(
    list(text = c("[2]{a,b}:", " 1,05", " 2,x"), error = "Indentation is not a multiple of 2 spaces"),
    list(text = c("data:", "[2]{a,b}:", "  1, \"x\""), error = "Tabular header without a key is only valid at the root"),
    list(text = c("[1]{a,a}:", "  1"), error = "Duplicate field: a"),
    list(text = c("[3]{id,name}:", "  1,Ada"), error = "Declared [3] but observed 1 rows")
  )
  for (case in errors) {
    expect_match(error_text(from_toon_df(case$text)), case$error, fixed = TRUE, label = case$error)
    expect_match(error_text(toon_stream_rows(toon_file(case$text), function(df) NULL)), case$error, fixed = TRUE,
                 label = case$error)
  }
  # A `#` line above the first row is passed over by the TOON 4.0 rules the
  # read follows until that row turns it native; without comments, the
  # native rules would end the table there. A column that turns to text
  # later has its first rows read again, and they must be the same rows.
  text <- c("[3]{a,b}:", "#k: 1", "    2,3", "    4,5", "    x,y")
  numbers <- c("[3]{a,b}:", "#k: 1", "    2,3", "    4,5", "    6,7")
  for (strict in c(TRUE, FALSE)) {
    expect_identical(from_toon_df(numbers, allow_comments = FALSE, strict = strict),
                     data.frame(a = c(2L, 4L, 6L), b = c(3L, 5L, 7L)))
    want <- data.frame(a = c("2", "4", "x"), b = c("3", "5", "y"))
    expect_identical(from_toon_df(text, allow_comments = FALSE, strict = strict), want)
    expect_identical(read_toon_df(toon_file(text), allow_comments = FALSE, strict = strict), want)
  }
})

test_that("write_toon_df output reads back the same under every format", {
  df <- data.frame(
    int = c(1L, NA, -3L, 2147483647L),
    dbl = c(0.1, 1e-300, 123456.789, -0.5),
    lgl = c(TRUE, NA, FALSE, TRUE),
    chr = c("plain", "with, comma", "quote \" and \\ backslash", "caf\u00e9"),
    stringsAsFactors = FALSE
  )
  f <- withr_tempfile()
  for (layout in c("native", "standard")) {
    write_toon_df(df, f, format = layout)
    for (format in c("auto", "native", "standard")) {
      expect_identical(read_toon_df(f, format = format), df, label = paste(layout, format))
    }
  }
  # A to_toon frame under a key is native; one written as TOON 4.0 is
  # TOON 4.0's, and both read back.
  x <- list(meta = list(n = 4L), rows = df)
  expect_identical(from_toon_df(text_of(to_toon(x, format = "native")), key = "rows"), df)
  standard <- text_of(to_toon(x, format = "standard"))
  expect_identical(from_toon_df(standard, key = "rows"), df)
  expect_identical(from_toon_df(standard, key = "rows", format = "standard"), df)
  for (delimiter in c("|", "\t")) {
    text <- text_of(to_toon(df[c("int", "chr")], format = "standard", delimiter = delimiter))
    expect_identical(from_toon_df(text), df[c("int", "chr")], label = delimiter)
  }
})

test_that("fixtures read under auto as the layout their forms say", {
  # The fixtures that hold a table, and how "auto" reads each: the native
  # writer's own ones natively, the rest by TOON 4.0's rules.
  read_as <- function(name, format) {
    tryCatch(suppressWarnings(read_toon_df(fixture(name), format = format,
                                           key = if (name == "array-of-objects.toon") "users")),
             error = conditionMessage)
  }
  native_writer <- c("escaped-quote-before-hash.toon", "unicode-escape-in-cell.toon", "unfinished-stream-count.toon")
  for (name in list.files(test_path("fixtures"), pattern = "[.]toon$")) {
    auto <- read_as(name, "auto")
    if (name %in% native_writer) {
      expect_identical(auto, read_as(name, "native"), label = name)
    } else if (name == "list-items-list-column.toon") {
      # TOON 4.0 list items, which the native rules do not read as a table.
      expect_true(is.data.frame(auto), label = name)
      expect_identical(auto, read_as(name, "standard"), label = name)
    } else {
      expect_identical(auto, read_as(name, "standard"), label = name)
    }
  }
  # A hand-made count no writer writes is TOON 4.0's error.
  expect_match(read_as("huge-declared-count.toon", "auto"), "Declared [99999999999999] but observed 1 rows",
               fixed = TRUE)
  expect_match(read_as("count-mismatch.toon", "auto"), "Declared [3] but observed 1 rows", fixed = TRUE)
})

test_that("a TOON 4.0 column widened mid-table reads every later row by its new type", {
  # Each column is read by the type it has when its row starts; a cell
  # that widens it must change how the next rows are read, whether the
  # type was inferred or asked for, in one read or in batches.
  cases <- list(
    list(cells = c("1", "2", "2.5", "3", "4"), type = "integer", want = c(1, 2, 2.5, 3, 4)),
    list(cells = c("1", "2", "x", "3", "4"), type = "integer", want = c("1", "2", "x", "3", "4")),
    list(cells = c("true", "false", "7", "true", "8"), type = "logical", want = c(1L, 0L, 7L, 1L, 8L)),
    list(cells = c("true", "false", "x", "true"), type = "logical", want = c("true", "false", "x", "true")),
    list(cells = c("true", "null", "2", "3"), type = "logical", want = c(1L, NA, 2L, 3L)),
    list(cells = c("1.5", "2", "\"a\"", "3.25", "b"), type = "double", want = c("1.5", "2", "a", "3.25", "b")),
    list(cells = c("1", "2.5", "3", "x", "4"), type = NULL, want = c("1", "2.5", "3", "x", "4")))
  for (case in cases) {
    n <- length(case$cells)
    text <- c(sprintf("[%d]{id,v,w}:", n), sprintf("  %d,%s,%d", seq_len(n), case$cells, seq_len(n)))
    want <- data.frame(id = seq_len(n), v = case$want, w = seq_len(n))
    for (types in list(NULL, if (!is.null(case$type)) c(v = case$type))) {
      expect_identical(from_toon_df(text, col_types = types), want, info = paste(case$cells, collapse = " "))
    }
    path <- withr::local_tempfile(fileext = ".toon")
    writeLines(text, path)
    batches <- list()
    toon_stream_rows(path, function(df) batches[[length(batches) + 1L]] <<- df, batch_size = 3L,
                     col_types = c(v = case$type))
    first <- batches[[1]]
    expect_identical(first$w, 1:3, info = paste(case$cells, collapse = " "))
    expect_identical(as.character(first$v), as.character(want$v[1:3]), info = paste(case$cells, collapse = " "))
  }
})

test_that("without strict, TOON 4.0 rows short or long among typed rows read as the general way reads them", {
  # A row's numbers and booleans go into their columns as they are read;
  # a row found too short or too long at its end must leave no trace of
  # them before it is read again the general way.
  for (seed in 1:20) {
    set.seed(seed)
    n <- 40L
    widths <- sample(c(4L, 4L, 4L, 1L, 2L, 3L, 5L, 6L), n, replace = TRUE)
    i <- seq_len(n)
    d <- i + 0.5
    b <- rep(c(TRUE, FALSE), length.out = n)
    s <- sample(letters, n, replace = TRUE)
    extra <- 100L + i
    cells <- cbind(as.character(i), format(d, nsmall = 1, trim = TRUE), tolower(b), s, extra, extra + 1000L)
    rows <- vapply(seq_len(n), function(r) paste(cells[r, seq_len(widths[r])], collapse = ","), "")
    text <- c(sprintf("[%d]{i,d,b,s}:", n), paste0("  ", rows))
    keep <- function(v, k) replace(v, widths < k, NA)
    want <- data.frame(i = i, d = keep(d, 2), b = keep(b, 3), s = keep(s, 4))
    if (max(widths) >= 5) want$V5 <- keep(extra, 5)
    if (max(widths) >= 6) want$V6 <- keep(extra + 1000L, 6)
    got <- suppressWarnings(from_toon_df(text, strict = FALSE))
    expect_identical(got, want, info = paste("seed", seed))
  }
})
