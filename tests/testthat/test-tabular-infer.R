# Column types inferred from cells, promotion with its re-spellings, quoted
# cells and starting types given by name.

# The native layout's rules: pinned, whatever "auto" would make of the text.
from_toon_df <- native_reader(wrenfold::from_toon_df)
read_toon_df <- native_reader(wrenfold::read_toon_df)
toon_stream_rows <- native_reader(wrenfold::toon_stream_rows)

one_column <- function(cells, ...) {
  from_toon_df(c("[]{x}:", paste0("  ", cells)), ...)$x
}

test_that("cells infer the narrowest type that holds the column", {
  cases <- list(
    list(name = "all null", cells = c("null", "null"), want = c(NA, NA)),
    list(name = "integers", cells = c("1", "2"), want = 1:2),
    list(name = "integer and double", cells = c("1", "2.5"), want = c(1, 2.5)),
    list(name = "bool then integer", cells = c("true", "1"), want = c(1L, 1L)),
    list(name = "integer then bool", cells = c("1", "true"), want = c(1L, 1L)),
    list(name = "bool then double", cells = c("true", "1.5"), want = c(1, 1.5)),
    list(name = "double then bool", cells = c("2.5", "false"), want = c(2.5, 0)),
    list(name = "logicals", cells = c("true", "null", "false"), want = c(TRUE, NA, FALSE)),
    list(name = "double then text keeps its text", cells = c("1.5", "abc"), want = c("1.5", "abc")),
    list(name = "text then double keeps text", cells = c("abc", "1.5"), want = c("abc", "1.5")),
    list(name = "leading zeros", cells = c("007", "-0"), want = c(7L, 0L)),
    list(name = "leading zeros kept when promoted", cells = c("007", "x"), want = c("007", "x")),
    list(name = "leading zeros kept in text", cells = c("x", "007"), want = c("x", "007")),
    list(name = "bools kept when promoted", cells = c("true", "false", "x"), want = c("true", "false", "x")),
    list(name = "numbers kept as written", cells = c("1", "true", "\"z\""), want = c("1", "true", "z")),
    list(name = "doubles kept as written", cells = c("1.5", "1e-10", "2.50", "x"), want = c("1.5", "1e-10", "2.50", "x")),
    list(name = "NA rows survive promotion", cells = c("null", "1", "null", "z"), want = c(NA, "1", NA, "z")),
    list(name = "integer bounds", cells = c("2147483647", "-2147483647"), want = c(2147483647L, -2147483647L)),
    list(name = "past the bounds", cells = c("2147483648", "-2147483648"), want = c(2147483648, -2147483648)),
    list(name = "blanks around", cells = c(" 12 ", "3"), want = c(12L, 3L)),
    list(name = "special doubles", cells = c("inf", "-Infinity", "NaN"), want = c(Inf, -Inf, NaN)),
    list(name = "out of range is text", cells = c("1e500", "1"), want = c("1e500", "1")),
    list(name = "words that are text", cells = c("NA", "TRUE", "+5", "1_000", "12abc", "NULL"),
         want = c("NA", "TRUE", "+5", "1_000", "12abc", "NULL")),
    list(name = "exponents", cells = c("1e5", ".5", "1."), want = c(1e5, 0.5, 1)),
    list(name = "huge integer form is double", cells = c("99999999999999999999"), want = 1e20),
    # A column's values are reserved when its first value comes, after any
    # number of NA rows.
    list(name = "many nulls then a bool", cells = c(rep("null", 40), "true"), want = c(rep(NA, 40), TRUE)),
    list(name = "many nulls then an integer", cells = c(rep("null", 40), "3"), want = c(rep(NA, 40), 3L)),
    list(name = "many nulls then a double", cells = c(rep("null", 40), "0.5"), want = c(rep(NA, 40), 0.5)),
    list(name = "many nulls then text", cells = c(rep("null", 40), "x"), want = c(rep(NA, 40), "x")),
    list(name = "many nulls", cells = rep("null", 3000), want = rep(NA, 3000))
  )
  for (case in cases) {
    expect_identical(one_column(case$cells, warn = FALSE), case$want, label = case$name)
  }
})

test_that("an empty cell is text, not NA", {
  df <- from_toon_df(c("[2]{x,y}:", "  7, 1", "  , 2"))
  expect_identical(df$x, c("7", ""))
  # A row of one empty cell is a blank line, and blank lines are no rows.
  expect_identical(nrow(from_toon_df(c("[]{x}:", "  1", "   ", "  2"))), 2L)
})

test_that("doubles become text with a point in a comma-decimal locale", {
  with_comma_locale({
    expect_identical(one_column(c("2.5", "x")), c("2.500000", "x"))
    expect_identical(one_column(c("2.5", "1e3")), c(2.5, 1000))
  })
})

test_that("quoted cells are always text and decode their escapes", {
  cases <- list(
    list(name = "number in quotes", cells = "\"42\"", want = "42"),
    list(name = "five escapes", cells = "\"q\\\" b\\\\ n\\n r\\r t\\t\"", want = "q\" b\\ n\n r\r t\t"),
    list(name = "unknown escape kept", cells = "\"a\\qb\"", want = "a\\qb"),
    list(name = "control byte", cells = "\"a\\u001bb\"", want = "a\033b"),
    list(name = "two-byte", cells = "\"caf\\u00e9\"", want = "caf\u00e9"),
    list(name = "three-byte", cells = "\"\\u20ac\"", want = "\u20ac"),
    list(name = "malformed keeps backslash", cells = "\"\\uzz12\"", want = "\\uzz12"),
    list(name = "short keeps backslash", cells = "\"\\u12\"", want = "\\u12"),
    list(name = "empty", cells = "\"\"", want = ""),
    list(name = "comma and hash inside", cells = "\"a, # b\"", want = "a, # b"),
    list(name = "lone quote is text", cells = "\"", want = "\"")
  )
  for (case in cases) {
    got <- one_column(case$cells)
    expect_identical(got, case$want, label = case$name)
    expect_true(Encoding(got) %in% c("UTF-8", "unknown"), label = case$name)
  }
  expect_identical(Encoding(one_column("\"caf\\u00e9\"")), "UTF-8")
})

test_that("a cell escaping NUL is refused, or loses the NUL when not strict", {
  expect_error(one_column("\"ab\\u0000cd\""), "NUL or lone surrogate", class = "wrenfold_parse_error")
  expect_warning(got <- one_column("\"ab\\u0000cd\"", strict = FALSE), "Line 2: NUL characters dropped")
  expect_identical(got, "abcd")
})

test_that("repeated texts of a column come back as written, dropped NULs included", {
  # Repeats reuse the R string made for their first occurrence; texts that
  # differ only past a dropped NUL, or in length, are told apart.
  values <- c("", "a", "ab", "abcdefgh", "abcdefghi", "caf\u00e9", "\u20ac\u20ac", "x, y", "null", "1")
  cells <- c(paste0("\"", enc2utf8(values), "\""), "\"ab\\u0000cd\"", "\"abcdefghij\\u0000k\"", "\"\\u0000\"")
  want <- c(values, "abcd", "abcdefghijk", "")
  picks <- rep_len(c(seq_along(cells), rev(seq_along(cells)), 3L, 3L, 11L, 1L), 3000L)
  expect_warning(got <- one_column(cells[picks], strict = FALSE), "NUL characters dropped")
  expect_identical(got, want[picks])
  expect_identical(Encoding(got[picks == 6L]), rep("UTF-8", sum(picks == 6L)))
  # Many distinct texts share the cache's slots.
  distinct <- sprintf("name-%05d", 1:5000)
  expect_identical(one_column(paste0("\"", distinct[c(1:5000, 5000:1)], "\"")), distinct[c(1:5000, 5000:1)])
})

test_that("writer output with an escaped quote before a hash reads back whole", {
  df <- read_toon_df(fixture("escaped-quote-before-hash.toon"))
  expect_identical(df, data.frame(x = "5\" #2", y = 1L))
  # The text the encoder writes for it is exactly the fixture's.
  expect_identical(text_of(to_toon(data.frame(x = "5\" #2", y = 1L), format = "native")),
                   rawToChar(readBin(fixture("escaped-quote-before-hash.toon"), "raw", 100)))
})

test_that("\\u escapes written by the encoder come back as their bytes", {
  df <- read_toon_df(fixture("unicode-escape-in-cell.toon"))
  expect_identical(df$x, c("esc\033", "caf\u00e9 \u20ac"))
  x <- c("bell\a", "esc\033[0m", "del\177", "nl\n", "tab\t")
  expect_identical(from_toon_df(text_of(to_toon(data.frame(x = x))))$x, x)
})

test_that("col_types set starting types by name", {
  text <- c("[2]{id,score,flag,name}:", "  1, 2, 1, 7", "  2, 3, 0, 8")
  df <- from_toon_df(text, col_types = c(id = "integer", score = "double", flag = "logical",
                                         name = "character"))
  expect_identical(lapply(df, typeof),
                   list(id = "integer", score = "double", flag = "integer", name = "character"))
  expect_identical(df$name, c("7", "8"))
  # A starting type is a floor: cells that do not fit still widen it.
  expect_identical(from_toon_df(c("[1]{a}:", "  2.5"), col_types = c(a = "integer"))$a, 2.5)
  # Unknown names change nothing and are named in one warning (a warning
  # added with the options record: the first routine stays silent about
  # them); NULL and character(0) are alike.
  plain <- from_toon_df(text)
  expect_identical(
    warning_texts(unknown <- from_toon_df(text, col_types = c(zz = "double", id = "integer", yy = "logical"))),
    "`col_types` names columns the table does not have: \"zz\", \"yy\"")
  expect_identical(unknown, plain)
  expect_identical(warning_texts(df_routine(paste(text, collapse = "\n"), col_types = c(zz = "double"))),
                   character())
  expect_identical(from_toon_df(text, col_types = character()), plain)
})

test_that("the routine maps type names exactly and anything else to character", {
  text <- c("[1]{a,b,c,d}:", "  1, 2, 3, 4")
  df <- df_routine(paste(text, collapse = "\n"),
                   col_types = c(a = "Integer", b = "numeric", c = "", d = "double"))
  expect_identical(lapply(df, typeof),
                   list(a = "character", b = "character", c = "character", d = "double"))
  # Two types for one name apply in turn to its first column.
  df <- df_routine(paste(text, collapse = "\n"), col_types = c(a = "double", a = "integer"))
  expect_identical(typeof(df$a), "integer")
})
