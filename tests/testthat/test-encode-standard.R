# to_toon(format = "standard"): the mapping of R values to the JSON model,
# the TOON 4.0 text written for them, the format and delimiter arguments and
# the option that picks the format.

std <- function(x, ...) text_of(to_toon(x, format = "standard", ...))

check_texts <- function(cases, ...) {
  for (case in cases) {
    expect_identical(std(case$value, ...), case$text, label = case$name)
  }
}

test_that("the examples of the documentation give their exact text", {
  expect_identical(std(data.frame(id = 1:2, name = c("Alice", "Bob"))),
                   "[2]{id,name}:\n  1,Alice\n  2,Bob")
  expect_identical(std(list(tags = c("a", "b", "c"))), "tags[3]: a,b,c")
  expect_identical(std(5.1), "5.1")
  expect_s3_class(to_toon(5.1, format = "standard"), "toon")
})

test_that("scalars, missing values and numbers map as documented", {
  check_texts(list(
    list(name = "NULL", value = NULL, text = "null"),
    list(name = "TRUE", value = TRUE, text = "true"),
    list(name = "FALSE", value = FALSE, text = "false"),
    list(name = "logical NA", value = NA, text = "null"),
    list(name = "integer NA", value = NA_integer_, text = "null"),
    list(name = "double NA", value = NA_real_, text = "null"),
    list(name = "NaN", value = NaN, text = "null"),
    list(name = "Inf", value = Inf, text = "null"),
    list(name = "-Inf", value = -Inf, text = "null"),
    list(name = "character NA", value = NA_character_, text = "null"),
    list(name = "integer", value = 7L, text = "7"),
    list(name = "whole double", value = 5, text = "5"),
    list(name = "million", value = 1e6, text = "1000000"),
    list(name = "small", value = 1e-6, text = "0.000001"),
    list(name = "smaller", value = 1e-7, text = "1e-7"),
    list(name = "large", value = 1e20, text = "100000000000000000000"),
    list(name = "larger", value = 1e21, text = "1e+21"),
    list(name = "negative zero", value = -0, text = "0"),
    list(name = "third", value = 1 / 3, text = "0.3333333333333333"),
    list(name = "2^53", value = 2^53, text = "9007199254740992"),
    list(name = "sum off by an ulp", value = 0.1 + 0.2, text = "0.30000000000000004"),
    list(name = "17 digits", value = -1613.6743556433535, text = "-1613.6743556433535"),
    list(name = "fraction near 1e15", value = 123456789012345.67, text = "123456789012345.67"),
    list(name = "just below 1e15", value = 1e15 - 0.125, text = "999999999999999.9"),
    list(name = "whole past 2^53, shortest digits", value = 2^60, text = "1152921504606847000"),
    list(name = "small with digits", value = 1.2345e-6, text = "0.0000012345"),
    list(name = "largest double", value = .Machine$double.xmax, text = "1.7976931348623157e+308"),
    list(name = "denormal", value = 5e-324, text = "5e-324"),
    list(name = "string", value = "hello", text = "hello"),
    list(name = "empty string", value = "", text = "\"\""),
    list(name = "string true", value = "true", text = "\"true\""),
    list(name = "string number", value = "42", text = "\"42\"")
  ))
})

test_that("vectors are arrays unless of length one, and I() keeps them arrays", {
  check_texts(list(
    list(name = "integers", value = 1:3, text = "[3]: 1,2,3"),
    list(name = "logicals with NA", value = c(TRUE, NA), text = "[2]: true,null"),
    list(name = "doubles", value = c(1.5, NaN, Inf, 2), text = "[4]: 1.5,null,null,2"),
    list(name = "strings", value = c("a", NA, ""), text = "[3]: a,null,\"\""),
    list(name = "empty character", value = character(0), text = "[]"),
    list(name = "empty integer", value = integer(0), text = "[]"),
    list(name = "I() number", value = I(1), text = "[1]: 1"),
    list(name = "I() string", value = I("a"), text = "[1]: a"),
    list(name = "I() date", value = I(as.Date("2024-03-15")), text = "[1]: 2024-03-15"),
    list(name = "I() in a field", value = list(one = I("x"), two = "y"), text = "one[1]: x\ntwo: y"),
    list(name = "names dropped", value = c(a = 1, b = 2), text = "[2]: 1,2"),
    list(name = "named scalar", value = c(a = 1), text = "1")
  ))
})

test_that("factors, dates and date-times are text", {
  check_texts(list(
    list(name = "factor", value = factor("x"), text = "x"),
    list(name = "factor vector", value = factor(c("x", "y", NA)), text = "[3]: x,y,null"),
    list(name = "factor of numbers", value = factor(c(10, 2)), text = "[2]: \"10\",\"2\""),
    list(name = "Date", value = as.Date("2024-03-15"), text = "2024-03-15"),
    list(name = "Date NA", value = as.Date(NA), text = "null"),
    list(name = "Dates", value = as.Date(c("2024-03-15", "1969-12-31")),
         text = "[2]: 2024-03-15,1969-12-31"),
    list(name = "Date stored as integer", value = structure(19797L, class = "Date"),
         text = "2024-03-15"),
    list(name = "POSIXct UTC", value = as.POSIXct("2024-03-15 12:00:00", tz = "UTC"),
         text = "\"2024-03-15T12:00:00Z\""),
    list(name = "POSIXct milliseconds", value = .POSIXct(1710504000.5, tz = "UTC"),
         text = "\"2024-03-15T12:00:00.500Z\""),
    list(name = "POSIXct rounds to the millisecond", value = .POSIXct(1710504000.123, tz = "UTC"),
         text = "\"2024-03-15T12:00:00.123Z\""),
    list(name = "POSIXct rounding up to a whole second",
         value = .POSIXct(1710504000.9996, tz = "UTC"), text = "\"2024-03-15T12:00:01Z\""),
    list(name = "POSIXct before 1970", value = .POSIXct(-0.5, tz = "UTC"),
         text = "\"1969-12-31T23:59:59.500Z\""),
    list(name = "POSIXct NA", value = .POSIXct(NA_real_, tz = "UTC"), text = "null"),
    list(name = "POSIXct past year 9999", value = .POSIXct(c(1e300, 3e11, -Inf), tz = "UTC"),
         text = "[3]: null,null,null"),
    list(name = "Date past year 9999", value = structure(c(1e300, 3e6), class = "Date"),
         text = "[2]: null,null"),
    list(name = "POSIXlt", value = as.POSIXlt("2024-03-15 12:00:00", tz = "UTC"),
         text = "\"2024-03-15T12:00:00Z\""),
    list(name = "POSIXlt in a list", value = list(t = as.POSIXlt("2024-03-15 12:00:00", tz = "UTC")),
         text = "t: \"2024-03-15T12:00:00Z\"")
  ))
  skip_if_not("America/New_York" %in% OlsonNames())
  expect_identical(std(as.POSIXct("2024-03-15 08:00:00", tz = "America/New_York")),
                   "\"2024-03-15T12:00:00Z\"")
})

test_that("a table's dates and date-times are each spelled as their own value, in any order", {
  # Thousands of values in a random order, repeats and NAs among them, so
  # that texts kept from earlier rows are tried and replaced many times.
  set.seed(7)
  days <- sample(c(-300000:-299000, 0:3000, 2932000:2932896, NA), 20000, replace = TRUE)
  secs <- c(sample(c(0:5000, NA), 10000, replace = TRUE) * 3600.5, -0.25, 1710504000.123)
  secs <- c(secs, rep(NA, length(days) - length(secs)))
  df <- data.frame(d = structure(as.numeric(days), class = "Date"), i = structure(days, class = "Date"),
                   t = .POSIXct(secs, tz = "UTC"))
  rows <- strsplit(strsplit(to_toon(df, format = "standard"), "\n")[[1]][-1], ",")
  got <- do.call(rbind, lapply(rows, trimws))
  day_text <- ifelse(is.na(days), "null", format(structure(days, class = "Date"), "%Y-%m-%d"))
  expect_identical(got[, 1], day_text)
  expect_identical(got[, 2], day_text)
  ms <- round(secs * 1000)
  time_text <- format(.POSIXct(floor(ms / 1000), tz = "UTC"), "%Y-%m-%dT%H:%M:%S")
  frac <- ms - floor(ms / 1000) * 1000
  time_text <- paste0("\"", time_text, ifelse(frac == 0, "", sprintf(".%03d", as.integer(frac))), "Z\"")
  expect_identical(got[, 3], ifelse(is.na(secs), "null", time_text))
})

test_that("64-bit integers are whole numbers", {
  skip_if(.Platform$endian != "little")
  bits <- function(bytes) structure(readBin(as.raw(bytes), "double", n = length(bytes) / 8),
                                    class = "integer64")
  expect_identical(std(bits(c(5, 0, 0, 0, 0, 0, 0, 0))), "5")
  expect_identical(std(bits(c(0, 0, 0, 0, 0, 0, 0, 0x80, 255, 255, 255, 255, 255, 255, 255, 255))),
                   "[2]: null,-1")
})

test_that("lists are objects or arrays by their names", {
  check_texts(list(
    list(name = "named", value = list(a = 1, b = "x"), text = "a: 1\nb: x"),
    list(name = "unnamed", value = list(1, "x"), text = "[2]: 1,x"),
    list(name = "unnamed of one", value = list(1), text = "[1]: 1"),
    list(name = "empty", value = list(), text = "[]"),
    list(name = "empty with names", value = setNames(list(), character()), text = ""),
    list(name = "empty list field", value = list(a = list()), text = "a: []"),
    list(name = "empty object field", value = list(a = setNames(list(), character())), text = "a:"),
    list(name = "NULL field", value = list(a = NULL), text = "a: null"),
    list(name = "empty and NA names", value = setNames(list(1, 2, 3), c("a", "", NA)),
         text = "a: 1\n\"\": 2\n\"\": 3"),
    list(name = "only empty names", value = setNames(list(1), ""), text = "\"\": 1"),
    list(name = "repeated names", value = list(a = 1, a = 2), text = "a: 1\na: 2"),
    list(name = "nested", value = list(user = list(id = 123L, name = "Ada")),
         text = "user:\n  id: 123\n  name: Ada"),
    list(name = "mixed list", value = list(1, list(a = 1), "text"),
         text = "[3]:\n  - 1\n  - a: 1\n  - text"),
    list(name = "list of vectors", value = list(1:2, 3:4), text = "[2]:\n  - [2]: 1,2\n  - [2]: 3,4"),
    list(name = "records", value = list(list(id = 1L, x = "a"), list(id = 2L, x = "b")),
         text = "[2]{id,x}:\n  1,a\n  2,b"),
    list(name = "records with other keys", value = list(list(id = 1L), list(id = 2L, x = TRUE)),
         text = "[2]:\n  - id: 1\n  - id: 2\n    x: true"),
    list(name = "keyed table",
         value = list(users = list(alice = list(age = 30, city = "Berlin"),
                                   bob = list(age = 25, city = "Oslo"))),
         text = "users[2:]{age,city}:\n  alice: 30,Berlin\n  bob: 25,Oslo"),
    list(name = "quoted keys",
         value = list(`a b` = 1, `my-key` = 2, x.y = 3, `_ok` = 4, `1st` = 5, "\u00e9" = 6, `a:b` = 7),
         text = "\"a b\": 1\n\"my-key\": 2\nx.y: 3\n_ok: 4\n\"1st\": 5\n\"\u00e9\": 6\n\"a:b\": 7")
  ))
})

test_that("matrices are arrays of rows", {
  check_texts(list(
    list(name = "matrix", value = matrix(1:6, 2), text = "[2]:\n  - [3]: 1,3,5\n  - [3]: 2,4,6"),
    list(name = "one row", value = matrix(1:2, 1), text = "[1]:\n  - [2]: 1,2"),
    list(name = "one cell", value = matrix("a"), text = "[1]:\n  - [1]: a"),
    list(name = "no rows", value = matrix(integer(0), 0, 3), text = "[]"),
    list(name = "three dimensions", value = array(1:8, c(2, 2, 2)),
         text = paste0("[2]:\n  - [2]:\n    - [2]: 1,5\n    - [2]: 3,7\n",
                       "  - [2]:\n    - [2]: 2,6\n    - [2]: 4,8"))
  ))
})

test_that("data frames are arrays of row objects", {
  with_list <- data.frame(id = 1:2)
  with_list$l <- list(1:2, "a")
  nested <- data.frame(id = 1:2)
  nested$n <- data.frame(p = c(1.5, NA), q = c("u", "v"))
  with_matrix <- data.frame(id = 1:2)
  with_matrix$m <- matrix(1:4, 2)
  check_texts(list(
    list(name = "missing cells", value = data.frame(x = c(1, NA), s = c(NA, "b")),
         text = "[2]{x,s}:\n  1,null\n  null,b"),
    list(name = "factor and date columns",
         value = data.frame(f = factor(c("a", "b")), d = as.Date(c("2024-01-01", NA))),
         text = "[2]{f,d}:\n  a,2024-01-01\n  b,null"),
    list(name = "no rows", value = data.frame(x = integer()), text = "[]"),
    list(name = "row names dropped", value = data.frame(x = 1, row.names = "r1"), text = "[1]{x}:\n  1"),
    list(name = "no columns", value = data.frame(x = 1:2)[, FALSE], text = "[2]:\n  -\n  -"),
    list(name = "list column", value = with_list,
         text = "[2]:\n  - id: 1\n    l[2]: 1,2\n  - id: 2\n    l: a"),
    list(name = "nested data frame", value = nested, text = "[2]{id,n{p,q}}:\n  1,1.5,u\n  2,null,v"),
    list(name = "matrix column", value = with_matrix,
         text = "[2]:\n  - id: 1\n    m[2]: 1,3\n  - id: 2\n    m[2]: 2,4"),
    list(name = "in a field", value = list(rows = data.frame(a = 1:2)), text = "rows[2]{a}:\n  1\n  2"),
    list(name = "in a list item", value = list(list(rows = data.frame(a = 1:2), n = 1L)),
         text = "[1]:\n  - rows[2]{a}:\n      1\n      2\n    n: 1")
  ))
})

test_that("values without a JSON counterpart are null", {
  check_texts(list(
    list(name = "raw", value = as.raw(1:3), text = "null"),
    list(name = "complex", value = 1i, text = "null"),
    list(name = "function", value = sum, text = "null"),
    list(name = "environment", value = globalenv(), text = "null"),
    list(name = "symbol", value = quote(x), text = "null"),
    list(name = "in a list", value = list(r = as.raw(1), f = function() 1), text = "r: null\nf: null")
  ))
})

test_that("hostile strings are quoted and escaped wherever they stand", {
  cases <- list(
    list(s = "a,b", comma = "\"a,b\"", pipe = "a,b"),
    list(s = "a|b", comma = "a|b", pipe = "\"a|b\""),
    list(s = "a:b", comma = "\"a:b\"", pipe = "\"a:b\""),
    list(s = "say \"hi\"", comma = "\"say \\\"hi\\\"\"", pipe = "\"say \\\"hi\\\"\""),
    list(s = "back\\slash", comma = "\"back\\\\slash\"", pipe = "\"back\\\\slash\""),
    list(s = "line\nbreak", comma = "\"line\\nbreak\"", pipe = "\"line\\nbreak\""),
    list(s = "cr\r", comma = "\"cr\\r\"", pipe = "\"cr\\r\""),
    list(s = "tab\there", comma = "\"tab\\there\"", pipe = "\"tab\\there\""),
    list(s = "bell\a", comma = "\"bell\\u0007\"", pipe = "\"bell\\u0007\""),
    list(s = "\033[31m", comma = "\"\\u001b[31m\"", pipe = "\"\\u001b[31m\""),
    list(s = "- x", comma = "\"- x\"", pipe = "\"- x\""),
    list(s = "#x", comma = "\"#x\"", pipe = "\"#x\""),
    list(s = " pad", comma = "\" pad\"", pipe = "\" pad\""),
    list(s = "[x]", comma = "\"[x]\"", pipe = "\"[x]\""),
    list(s = "{x}", comma = "\"{x}\"", pipe = "\"{x}\""),
    list(s = "null", comma = "\"null\"", pipe = "\"null\""),
    list(s = "1e5", comma = "\"1e5\"", pipe = "\"1e5\""),
    list(s = "05", comma = "\"05\"", pipe = "\"05\""),
    list(s = "h\u00e9llo \u4e16\u754c", comma = "h\u00e9llo \u4e16\u754c", pipe = "h\u00e9llo \u4e16\u754c"),
    list(s = "a b", comma = "a b", pipe = "a b")
  )
  for (case in cases) {
    for (d in c(",", "|", "\t")) {
      # Under a tab only the tab itself needs quotes, and it always does.
      form <- switch(d, "," = case$comma, "|" = case$pipe,
                     if (case$s %in% c("a,b", "a|b")) case$s else case$pipe)
      sym <- if (d == ",") "" else d
      label <- sprintf("%s with %s", encodeString(case$s, quote = "'"), d)
      expect_identical(std(list(k = case$s), delimiter = d), paste0("k: ", form), label = label)
      expect_identical(std(list(k = c(case$s, "z")), delimiter = d),
                       paste0("k[2", sym, "]: ", form, d, "z"), label = label)
      expect_identical(std(data.frame(k = case$s, n = 1L), delimiter = d),
                       paste0("[1", sym, "]{k", d, "n}:\n  ", form, d, "1"), label = label)
      expect_identical(std(list(case$s, list(1L)), delimiter = d),
                       paste0("[2", sym, "]:\n  - ", form, "\n  - [1", sym, "]: 1"), label = label)
    }
  }
})

test_that("keys and field names are bare only as identifiers, whatever the delimiter", {
  quoted <- function(s) {
    s <- gsub("\\", "\\\\", s, fixed = TRUE)
    s <- gsub("\"", "\\\"", s, fixed = TRUE)
    s <- gsub("\n", "\\n", s, fixed = TRUE)
    s <- gsub("\r", "\\r", s, fixed = TRUE)
    s <- gsub("\t", "\\t", s, fixed = TRUE)
    paste0("\"", gsub("\001", "\\u0001", s, fixed = TRUE), "\"")
  }
  keys <- c(hostile_strings, "id", "_x", "a.b", "A1", "1a", "a-b", "a b", "a,b", "a|b", "a\tb")
  for (k in unique(keys)) {
    form <- if (grepl("^[A-Za-z_][A-Za-z0-9_.]*$", k)) k else quoted(enc2utf8(k))
    for (d in c(",", "|", "\t")) {
      sym <- if (d == ",") "" else d
      label <- sprintf("key %s with %s", encodeString(k, quote = "'"), encodeString(d))
      expect_identical(std(setNames(list(1L), k), delimiter = d), paste0(form, ": 1"), label = label)
      expect_identical(std(setNames(list(1:2), k), delimiter = d), paste0(form, "[2", sym, "]: 1", d, "2"),
                       label = label)
      df <- data.frame(1L, 2L)
      names(df) <- c(k, "z")
      expect_identical(std(df, delimiter = d), paste0("[1", sym, "]{", form, d, "z}:\n  1", d, "2"),
                       label = label)
    }
  }
})

test_that("latin1 strings and names are written as UTF-8", {
  s <- "caf\xe9"
  Encoding(s) <- "latin1"
  x <- list(1)
  names(x) <- s
  expect_identical(std(list(k = s)), "k: caf\u00e9")
  expect_identical(std(x), "\"caf\u00e9\": 1")
  expect_identical(std(data.frame(k = c(s, "x"))), "[2]{k}:\n  caf\u00e9\n  x")
  expect_identical(Encoding(std(s)), "UTF-8")
})

test_that("the delimiter is declared in every header and splits rows", {
  df <- data.frame(id = 1:2, name = c("A", "B"))
  expect_identical(std(list(tags = c("a", "b", "c")), delimiter = "|"), "tags[3|]: a|b|c")
  expect_identical(std(list(tags = c("a", "b", "c")), delimiter = "\t"), "tags[3\t]: a\tb\tc")
  expect_identical(std(df, delimiter = "\t"), "[2\t]{id\tname}:\n  1\tA\n  2\tB")
  expect_identical(std(df, delimiter = "|"), "[2|]{id|name}:\n  1|A\n  2|B")
  expect_identical(std(list(a = list(1:2, integer(0))), delimiter = "|"),
                   "a[2|]:\n  - [2|]: 1|2\n  - [0|]:")
  expect_identical(std(list(v = "a\tb", w = "a,b"), delimiter = "\t"), "v: \"a\\tb\"\nw: a,b")
})

test_that("indent sets the step; pretty and strict do not apply", {
  expect_identical(std(list(a = list(b = 1)), indent = 4), "a:\n    b: 1")
  expect_identical(std(list(a = list(b = 1)), indent = 1L), "a:\n b: 1")
  expect_identical(std(list(a = 1, b = 2), pretty = FALSE), "a: 1\nb: 2")
  expect_identical(std(NaN, strict = TRUE), "null")
  expect_identical(std(list(x = c(1, NA)), strict = TRUE), "x[2]: 1,null")
})

test_that("the wrenfold.format option picks the format of every writer", {
  x <- list(tags = c("a", "b", "c"))
  native <- text_of(to_toon(x, format = "native"))
  expect_identical(text_of(to_toon(x)), "tags[3]: a,b,c")
  old <- options(wrenfold.format = "native")
  on.exit(options(old), add = TRUE)
  expect_identical(text_of(to_toon(x)), native)
  expect_identical(text_of(to_toon(x, format = "standard")), "tags[3]: a,b,c")
  expect_identical(format_toon("tags[3]: a,b,c"), format_toon("tags[3]: a,b,c", to = "native"))
  f <- withr_tempfile()
  write_toon(x, f)
  expect_identical(rawToChar(readBin(f, "raw", 100)), native)
  write_toon_df(data.frame(a = 1:2), f)
  expect_identical(readLines(f)[1:2], c("[2]{a}:", "  1"))
  w <- toon_stream_writer(f, "a")
  toon_stream_write(w, data.frame(a = 1:2))
  close(w)
  expect_identical(readLines(f)[1], "[000000000002]{a}:")
  options(wrenfold.format = NULL)
  expect_identical(text_of(to_toon(x)), "tags[3]: a,b,c")
  write_toon(x, f, delimiter = "|")
  expect_identical(readLines(f, warn = FALSE), "tags[3|]: a|b|c")
  expect_identical(text_of(format_toon(native)), "tags[3]: a,b,c")
})

test_that("bad format, delimiter and indent are refused with clear messages", {
  expect_error(to_toon(1, format = "json"), '`format` must be "native" or "standard", not "json"',
               fixed = TRUE)
  expect_error(to_toon(1, format = c("native", "standard")), "`format` must be", fixed = TRUE)
  expect_error(to_toon(1, delimiter = ";"), '`delimiter` must be one of ",", "\\t" or "|", not ";"',
               fixed = TRUE)
  expect_error(to_toon(1, format = "standard", delimiter = ", "), "`delimiter` must be", fixed = TRUE)
  expect_error(to_toon(1, format = "standard", delimiter = NA_character_), "`delimiter` must be",
               fixed = TRUE)
  expect_error(to_toon(1, indent = 0), "`indent` must be at least 1", fixed = TRUE)
  expect_no_error(to_toon(list(a = 1L), indent = 0, format = "native"))
  old <- options(wrenfold.format = "yaml")
  on.exit(options(old), add = TRUE)
  expect_error(to_toon(1), 'not "yaml" (from option "wrenfold.format")', fixed = TRUE)
  expect_error(write_toon(1, withr_tempfile()), 'from option "wrenfold.format"', fixed = TRUE)
})

test_that("the routine checks its own arguments", {
  expect_error(routine("C_to_toon_standard", 1, 2L, ";"), "delimiter must be")
  expect_error(routine("C_to_toon_standard", 1, 0L, ","), "indent must be")
  expect_error(routine("C_to_toon_standard", 1, NA_integer_, ","), "indent must be")
})

test_that("nesting deeper than 1000 levels is refused", {
  deep <- function(levels) {
    x <- 1L
    for (i in seq_len(levels)) x <- list(x)
    x
  }
  expect_no_error(to_toon(deep(1000), format = "standard"))
  expect_error(to_toon(deep(1002), format = "standard"), "Maximum nesting depth exceeded", fixed = TRUE)
})
