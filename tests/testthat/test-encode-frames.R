# Data frames as tabular arrays; dates, date-times and factors.
# These are the native layout's tests: its writers write it throughout.
withr::local_options(wrenfold.format = "native")

df_example <- data.frame(x = c(1L, NA), y = c("a", "b"), z = c(1.5, 2))

test_that("the data-frame example comes out byte for byte", {
  expect_identical(text_of(to_toon(df_example)), "[2]{x,y,z}:\n  1, \"a\", 1.5\n  null, \"b\", 2\n")
  expect_identical(text_of(to_toon(df_example, pretty = FALSE)), "[2]{x,y,z}:1, \"a\", 1.5null, \"b\", 2")
  expect_identical(text_of(to_toon(list(df = df_example))),
                   "df: \n[2]{x,y,z}:\n    1, \"a\", 1.5\n    null, \"b\", 2\n")
})

test_that("headers and cells follow the column types", {
  cases <- list(
    list(name = "no rows", df = data.frame(a = integer(), b = character()), want = "[0]{a,b}:\n"),
    list(name = "no columns", df = data.frame(), want = "[0]{}:\n"),
    list(name = "whole doubles without .0", df = data.frame(d = c(1, 2, 1e17)),
         want = "[3]{d}:\n  1\n  2\n  1e+17\n"),
    list(name = "logical", df = data.frame(l = c(TRUE, FALSE, NA)), want = "[3]{l}:\n  true\n  false\n  null\n"),
    list(name = "dates are day numbers in cells", df = data.frame(d = as.Date("2024-03-15")),
         want = "[1]{d}:\n  19797\n"),
    list(name = "factor levels quoted", df = data.frame(f = factor(c("lo", "hi", NA), levels = c("lo", "hi"))),
         want = "[3]{f}:\n  \"lo\"\n  \"hi\"\n  null\n"),
    list(name = "strings escaped", df = data.frame(s = c("a\"b", "t\tab", NA)),
         want = "[3]{s}:\n  \"a\\\"b\"\n  \"t\\tab\"\n  null\n"),
    list(name = "names that read back stay bare", df = setNames(data.frame(1L, 2L), c("a b", "x.y-z")),
         want = "[1]{a b,x.y-z}:\n  1, 2\n"),
    list(name = "names that would not read back are quoted",
         df = setNames(data.frame(1L, 2L, 3L, 4L, 5L), c("c,d:e", " pad", "q\"", "{b}", "l\nf")),
         want = "[1]{\"c,d:e\",\" pad\",\"q\\\"\",\"{b}\",\"l\\nf\"}:\n  1, 2, 3, 4, 5\n"),
    list(name = "an NA name is the empty name, quoted", df = setNames(data.frame(1L, 2L, 3L), c("a", NA, "c")),
         want = "[1]{a,\"\",c}:\n  1, 2, 3\n")
  )
  for (case in cases) expect_identical(text_of(to_toon(case$df)), case$want, label = case$name)
  # A list column is refused by name, not written as nulls.
  listed <- structure(list(a = 1:2, b = list(1, "x")), class = "data.frame", row.names = 1:2)
  expect_error(to_toon(listed, format = "native"), "^column \"b\" is a list", class = "wrenfold_encode_error")
})

test_that("malformed data frames never read past a column's end", {
  # A short column or a matrix column would lose cells: refused by name.
  short <- structure(list(a = 1:3, b = c("x"), c = 1.5), class = "data.frame", row.names = c(NA, -3L))
  expect_error(to_toon(short, format = "native"), "^column \"b\" has 1 value where column \"a\" has 3",
               class = "wrenfold_encode_error")
  m <- data.frame(m = I(matrix(1:4, 2)), y = c("a", "b"))
  expect_error(to_toon(m, format = "native"), "^column \"m\" is a matrix", class = "wrenfold_encode_error")
  no_names <- structure(list(1:2, c("a", "b")), class = "data.frame", row.names = c(NA, -2L))
  expect_identical(text_of(to_toon(no_names)), "[2]{\"\",\"\"}:\n  1, \"a\"\n  2, \"b\"\n")
  short_names <- structure(list(a = 1L, 2L), class = "data.frame", row.names = 1L)
  attr(short_names, "names") <- NULL
  attr(short_names, "names") <- "a"
  expect_identical(text_of(to_toon(short_names)), "[1]{a,\"\"}:\n  1, 2\n")
})

test_that("a data.frame class on something that is not a list is ignored", {
  expect_identical(text_of(to_toon(structure(1:2, class = "data.frame"))), "[2]:\n  - 1\n  - 2\n")
})

test_that("column names with line breaks are written escaped and read back", {
  df <- setNames(data.frame(1L), "a\nb")
  expect_identical(text_of(to_toon(df)), "[1]{\"a\\nb\"}:\n  1\n")
  expect_identical(from_toon_df(to_toon(df)), df)
})

test_that("strict mode refuses non-finite cells; otherwise they are null", {
  df <- data.frame(a = c(1, NaN, Inf))
  expect_error(to_toon(df), "^NaN values not allowed in strict mode\n  Location: column \"a\", row 2$")
  expect_error(to_toon(list(k = list(df))),
               "^NaN values not allowed in strict mode\n  Location: \\$k\\[\\[1\\]\\]: column \"a\", row 2$")
  expect_identical(text_of(to_toon(df, strict = FALSE)), "[3]{a}:\n  1\n  null\n  null\n")
})

test_that("dates are quoted ISO dates within 0000-01-01 and 9999-12-31", {
  cases <- list(
    list(-719528, "\"0000-01-01\""), list(2932896, "\"9999-12-31\""), list(2932897, "null"),
    list(-719529, "null"), list(0.9, "\"1970-01-01\""), list(-0.5, "\"1970-01-01\""),
    list(-1.5, "\"1969-12-31\""), list(11016, "\"2000-02-29\""), list(19797, "\"2024-03-15\""),
    list(1e300, "null"), list(-1e300, "null"), list(Inf, "null"), list(NA_real_, "null"),
    list(NaN, "null"), list(-719162, "\"0001-01-01\"")
  )
  for (case in cases) {
    expect_identical(text_of(to_toon(structure(case[[1]], class = "Date"))), case[[2]],
                     label = format(case[[1]]))
  }
  expect_identical(text_of(to_toon(structure(19797L, class = "Date"))), "\"2024-03-15\"")
  expect_identical(text_of(to_toon(structure(NA_integer_, class = "Date"))), "null")
  expect_identical(text_of(to_toon(list(d = as.Date(c("2024-03-15", NA))))),
                   "d: \n[2]:\n    - \"2024-03-15\"\n    - null\n")
})

test_that("date-times are quoted UTC times within the four-digit years", {
  cases <- list(
    list(0, "\"1970-01-01T00:00:00Z\""), list(86400, "\"1970-01-02T00:00:00Z\""),
    list(1.9, "\"1970-01-01T00:00:01Z\""), list(-0.5, "\"1970-01-01T00:00:00Z\""),
    list(-1, "\"1969-12-31T23:59:59Z\""),
    list(253402300799, "\"9999-12-31T23:59:59Z\""), list(253402300800, "null"),
    list(-62167219200, "\"0000-01-01T00:00:00Z\""), list(-62167219201, "null"),
    list(-50000000000, "\"0385-07-25T07:06:40Z\""),
    list(1e300, "null"), list(-1e300, "null"), list(NA_real_, "null")
  )
  for (case in cases) {
    x <- structure(case[[1]], class = c("POSIXct", "POSIXt"), tzone = "America/New_York")
    expect_identical(text_of(to_toon(x)), case[[2]], label = format(case[[1]], digits = 15))
  }
  expect_identical(text_of(to_toon(structure(0L, class = c("POSIXct", "POSIXt")))), "\"1970-01-01T00:00:00Z\"")
})

test_that("factors are their levels, out-of-range codes null", {
  f <- factor(c("hi", NA), levels = c("lo", "hi"))
  expect_identical(text_of(to_toon(f)), "[2]:\n  - \"hi\"\n  - null\n")
  bad <- structure(c(0L, 3L, 1L), levels = c("a", "b"), class = "factor")
  expect_identical(text_of(to_toon(bad)), "[3]:\n  - null\n  - null\n  - \"a\"\n")
  numeric_levels <- structure(1:2, levels = c(10, 20.5), class = "factor")
  expect_identical(text_of(to_toon(numeric_levels)), "[2]:\n  - \"10\"\n  - \"20.5\"\n")
  list_levels <- structure(1:2, levels = list("a", "b"))
  expect_identical(text_of(to_toon(list_levels)), "[2]:\n  - null\n  - null\n")
  expect_identical(text_of(to_toon(factor("x"))), "\"x\"")
  df <- data.frame(f = 1:2)
  df$f <- numeric_levels
  expect_identical(text_of(to_toon(df)), "[2]{f}:\n  \"10\"\n  \"20.5\"\n")
})
